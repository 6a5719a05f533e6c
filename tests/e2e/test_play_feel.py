"""The play screen as a player meets it, through the real game from the title:
the cell under the pointer lit when the click would play and left unlit when
it would be refused, a refused click changing nothing, the tooltip of the own
panel, a chain that takes its time on screen, and frames held near 60 a
second where the display's buffer swap does not wait for vertical sync (as
under this virtual X server).

On the 640 x 480 board of 11 x 7 cells of 42 pixels (origin 89, 93): the
starter drops into the corner (0, 0); the other player points at that corner
(refused: it is the starter's), clicks it all the same, then points at (1, 0)
(allowed) and drops there; the starter's second ball bursts the corner into
its two neighbours: a chain of two arrivals, which must take at least 2 / 60
seconds; it captures the other's only ball and wins.

These runs use the game's own pointer, as players see it.

Usage: test_play_feel.py <path to quarx>"""
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

from quarx_run import PATIENCE, QuarxRun, loopback_probes

BINARY = None

ORIGIN = (89, 93)
CELL = 42
SINGLE_GAME_BUTTON = (271, 268)
ASIDE = (620, 300)


def cell_centre(column, row):
    return (ORIGIN[0] + column * CELL + CELL // 2, ORIGIN[1] + row * CELL + CELL // 2)


def prepare(home):
    folder = os.path.join(home, ".vexel", "quarx")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "OPTIONS.INI"), "wb") as f:
        f.write(b"[DISPLAY]\r\nUSESYSTEMPOINTER=0\r\n")
    loopback_probes(home)


def pixels(png, x, y, width, height):
    """The (r, g, b) values of a rectangle of a picture, row by row."""
    out = subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (width, height, x, y),
                          "+repage", "-depth", "8", "rgb:-"],
                         capture_output=True, check=True).stdout
    return [tuple(out[i:i + 3]) for i in range(0, len(out), 3)]


def seat_coloured(rgb):
    """A seat colour: a strong channel well above a weak one (the board's
    tiles are a dull blue-grey)."""
    return max(rgb) - min(rgb) >= 90 and max(rgb) >= 150


class PlayFeelTest(unittest.TestCase):
    def setUp(self):
        self.run_ = QuarxRun(BINARY, prepare=prepare)
        self.addCleanup(self.run_.close)
        self.build = os.path.dirname(os.path.abspath(BINARY))

    def shot(self, name):
        """The game's window as a picture in the build folder."""
        path = os.path.join(self.build, name)
        x, y = self.run_.origin
        subprocess.run(["import", "-window", "root", "-crop", "640x480+%d+%d" % (x, y),
                        "+repage", path], check=True)
        return path

    def shot_until(self, name, condition, what):
        """The window's picture, taken again until `condition` holds of it."""
        deadline = time.time() + PATIENCE
        while True:
            path = self.shot(name)
            if condition(path):
                return path
            if time.time() > deadline:
                self.fail(what)
            time.sleep(0.2)

    def point_at(self, point, settle=0.5):
        x, y = point
        self.run_.xdotool("mousemove", str(self.run_.origin[0] + x), str(self.run_.origin[1] + y))
        time.sleep(settle)

    def test_cells_are_judged_under_the_pointer_and_a_chain_takes_its_time(self):
        run = self.run_
        self.assertTrue(run.wait_for_count("title: menu open", 1), run.output())
        run.find_window()
        time.sleep(0.5)
        run.click(SINGLE_GAME_BUTTON)
        run.start_two_humans()
        run.play(cell_centre(0, 0))  # the starter's corner ball
        run.wait_for_new_turn()

        # The other player points at the starter's corner: no frame of the
        # seat's colour round it; then at the empty (1, 0): framed. Each
        # picture is taken again until the game has drawn the pointer there.
        # The starter's corner is full, so a ring pulses round its ball out to
        # half a cell from the centre, in the starter's colour: the frame is
        # looked for in the cell's top-left corner, beyond the ring's reach,
        # and the refusal's cross within 13 pixels of the centre, inside it.
        corner_left = (ORIGIN[0] + 1, ORIGIN[1] + 1)
        beside_left = (ORIGIN[0] + CELL + 1, ORIGIN[1] + 1)
        self.point_at((600, 460))
        plain = self.shot("e2e-play-plain.png")
        before = pixels(plain, ORIGIN[0], ORIGIN[1], CELL, CELL)
        inside_ring = [(i % CELL - CELL // 2) ** 2 + (i // CELL - CELL // 2) ** 2 < 13 ** 2
                       for i in range(CELL * CELL)]

        def marked(png):
            crossed = pixels(png, ORIGIN[0], ORIGIN[1], CELL, CELL)
            return len([c for b, c, inside in zip(before, crossed, inside_ring)
                        if inside and b != c]) > 40
        self.point_at(cell_centre(0, 0))
        refused = self.shot_until("e2e-cell-refused.png", marked, "the refused cell is not marked")
        self.assertFalse(seat_coloured(pixels(refused, *corner_left, 1, 1)[0]))
        run.click(cell_centre(0, 0), settle=0.6)  # refused: still the same turn
        self.point_at(cell_centre(1, 0))
        allowed = self.shot_until(
            "e2e-cell-allowed.png", lambda png: seat_coloured(pixels(png, *beside_left, 1, 1)[0]),
            "the allowed cell is not framed")
        self.assertFalse(seat_coloured(pixels(plain, *beside_left, 1, 1)[0]))
        # Over the own panel the tooltip "Menu" shows (its pale paper below
        # and right of the pointer); over the other player's panel none. The
        # other player is seat 1 (top left) or seat 2 (top right): the seat
        # whose turn the game said began last.
        own = int([l for l in run.lines() if l.startswith("turn: seat ")][-1].split()[2])
        panels = {1: (100, 6), 2: (420, 6)}

        def paper(png, panel):
            rgb = pixels(png, panel[0] + 16, panel[1] + 24, 1, 1)[0]
            return rgb[0] > 240 and rgb[1] > 235 and 190 < rgb[2] < 235
        self.point_at(panels[3 - own], settle=1.0)
        self.assertFalse(paper(self.shot("e2e-tooltip-seat%d.png" % (3 - own)), panels[3 - own]))
        self.point_at(panels[own])
        self.shot_until("e2e-tooltip-seat%d.png" % own, lambda png: paper(png, panels[own]),
                        "no tooltip over the own panel")
        run.click(cell_centre(1, 0))

        # The starter's second corner ball: the chain of two arrivals.
        run.play(cell_centre(0, 0))
        run.wait_for_prefix_count("game over: ", 1)
        chains = [re.fullmatch(r"chain: (\d+) arrivals in (\d+) ms", line)
                  for line in run.lines()]
        chains = [(int(m.group(1)), int(m.group(2))) for m in chains if m]
        self.assertEqual([n for n, _ in chains], [2], run.output()[-2000:])
        self.assertGreaterEqual(chains[0][1], 2 * 1000 / 60 - 1)
        # The last board stays with the winner's banner until a click (or
        # 3 s); then the podium waits for its own click.
        self.assertTrue(run.end_of_game(ASIDE), run.output()[-2000:])  # the banner
        run.click_podium(ASIDE)
        self.assertTrue(run.wait_for_count("title: menu open", 2), run.output()[-3000:])
        self.assertEqual(run.quit_with_alt_f4(), 0)

        # The swap under this X server does not wait: the limiter holds the
        # pace near 60 frames a second, never much above. How far below is the
        # machine's load, not the game's (the whole run's average, start-up
        # and loading included, fell to 1.6 a second with two dozen processes
        # beside it): the pace itself is measured in the frame unit tests.
        lines = run.lines()
        sync = [line for line in lines if line.startswith("Vertical sync:")]
        self.assertTrue(sync, "no line on vertical sync")
        frames = [re.fullmatch(r"frames shown: (\d+) in ([\d.]+) s \(([\d.]+) a second\)", line)
                  for line in lines]
        frames = [m for m in frames if m]
        self.assertEqual(len(frames), 1)
        rate = float(frames[0].group(3))
        print("%s; %s; chain %s" % (sync[-1], frames[0].group(0), chains[0]))
        if "does not wait" in sync[-1]:
            self.assertLessEqual(rate, 63.0)


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()
