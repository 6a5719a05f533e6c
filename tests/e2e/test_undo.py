"""Undo in the in-game menu as a player meets it, in the real game under Xvfb.

1. The real `quarx` from the title, with the real hiscore service on loopback
   and uploads allowed: a single game of Hanna (human) against the computer
   (hard), without weapons. At her first turn the menu offers no undo. She drops a ball, the
   computer answers; her menu now offers "Undo last move" (shot as
   e2e-menu-undo.png); taken, it takes back both moves
   ("undo: 2 moves taken back, seat 1 to move"), and the board reads back
   cell for cell as it was before her ball (the centre pixel of each of the
   77 cells, the mouse kept off the board). The menu offers undo no more;
   "continue", and she plays the game to its end. Her result enters the local
   table but the service never hears of it. Then the hiscore screen's
   Replays button: the match's record played back a step at a time, the
   take-back one step captioned "Move taken back" (shot as
   e2e-replays-undo-640x480.png) that puts back the position before her ball,
   the counter not counting it, and a step back over it exact.
2. `quarx-screens match 0 1 2`: a league of two humans with the options as
   a new player has them (undo in a league off): after a move the menu offers
   continue, skip and abandon but no undo; the league is abandoned.

Usage: test_undo.py <path to quarx>"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from quarx_run import PATIENCE, QuarxRun, latest_layout, loopback_probes

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "service"))
import hiscored_harness  # noqa: E402  (the service tests' own harness)

BINARY = None

# 640 x 480: the title's single-game button, the set-up's rows and start
# button, the board (11 x 7 cells of 42 pixels from 89, 93), the panels.
SINGLE_BUTTON = (271, 268)
HISCORES_BUTTON = (320, 366)
SEAT_ROW = {1: (160, 88), 2: (160, 187)}
START_BUTTON = (480, 460)
COLUMNS, ROWS = 11, 7
PANEL = {1: (20, 10), 2: (340, 10)}
ASIDE = (620, 300)
WIDTH, HEIGHT = 640, 480

COMPUTER_MOVE = re.compile(r"computer: seat 2 (drop (\d+) (\d+)|use (\d) (\d+) (\d+)|skip)")


def cell(column, row):
    return (110 + 42 * column, 114 + 42 * row)


def prepare(home, service_port=None):
    folder = os.path.join(home, ".vexel", "quarx")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "OPTIONS.INI"), "wb") as f:
        # No weapons: the computer's Disintegrator on her only ball would end
        # the game before there is anything to take back.
        f.write(b"[DISPLAY]\r\nUSESYSTEMPOINTER=0\r\n[NAMES]\r\nNAME1=Hanna\r\nNAME2=Robo\r\n"
                b"[EXTRA]\r\nALLOWWEAPONARY=0\r\n")
        if service_port:
            f.write(b"[INTERNET]\r\nWEBUPLOAD=1\r\n")
    loopback_probes(home)
    if service_port:
        # In the read-only section the probe keys opened.
        with open(os.path.join(folder, "OPTIONS.INI"), "ab") as f:
            f.write(b"host=127.0.0.1:%d\r\n" % service_port)


def cell_colours(path):
    """The colour at the centre of every cell of a 640 x 480 window shot."""
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                         check=True).stdout
    assert len(raw) == WIDTH * HEIGHT * 3, len(raw)
    colours = {}
    for c in range(COLUMNS):
        for r in range(ROWS):
            x, y = cell(c, r)
            i = (y * WIDTH + x) * 3
            colours[(c, r)] = tuple(raw[i:i + 3])
    return colours


def alike(a, b, tolerance=24):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


class UndoTest(unittest.TestCase):
    def start(self, binary, args=(), service_port=None):
        run = QuarxRun(binary, args=args, prepare=lambda home: prepare(home, service_port),
                       env_extra={"PEBBL_TRACE_LAYOUT": "1", "QUARX_COMPUTER_MS": "150"})
        self.addCleanup(run.close)
        self.run_ = run
        return run

    def count(self, prefix):
        return self.run_.count(prefix)

    def wait_until(self, predicate, what, timeout=PATIENCE):
        if not self.run_.poll(predicate, timeout):
            self.fail("no %s:\n%s" % (what, self.run_.output()[-3000:]))

    def shot(self, name):
        """The window as it is now, in the build folder."""
        return self.run_.screenshot(name)

    def open_menu(self, panel):
        """A click on the own panel; the menu's widgets once it is laid out."""
        mark = self.run_.lines().count("pebbl layout end")

        def laid_out():
            lines = self.run_.lines()
            return (lines.count("pebbl layout end") > mark
                    and "contGame" in latest_layout(lines)[1])
        self.run_.click(panel)
        self.wait_until(laid_out, "the menu")
        return latest_layout(self.run_.lines())[1]

    def press(self, widgets, widget):
        x, y, w, h, _ = widgets[widget]
        self.run_.click((x + w // 2, y + h // 2))

    def mouse_aside(self):
        """The mouse off the board, so no cell is highlighted under it."""
        o = self.run_.origin
        self.run_.xdotool("mousemove", str(o[0] + ASIDE[0]), str(o[1] + ASIDE[1]))

    def wait_for_own_turn(self, n):
        """Until seat 1's n-th turn has begun (or the game is over)."""
        self.wait_until(lambda: self.count("turn: seat 1") >= n or self.count("game over: "),
                        "seat 1's turn %d" % n)

    def last_turn(self):
        turns = [l for l in self.run_.lines() if l.startswith("turn: ")]
        return turns[-1] if turns else ""

    def settled_cells(self, name):
        """The cells' colours once two shots in a row agree: the menu gone,
        the mouse moved off the board and drawn there."""
        self.mouse_aside()
        last = None
        deadline = time.time() + PATIENCE
        while time.time() < deadline:
            colours = cell_colours(self.shot(name))
            if last is not None and all(alike(last[c], colours[c], 8) for c in colours):
                return colours
            last = colours
        self.fail("the board never settled")

    def taken_by_computer(self):
        taken = set()
        for line in self.run_.lines():
            m = COMPUTER_MOVE.fullmatch(line)
            if m and m.group(2):
                taken.add((int(m.group(2)), int(m.group(3))))
        return taken

    def play_to_the_end(self):
        """Seat 1 plays its own cells first, then empty ones; a click the
        rules refuse starts no new turn, so the next cell is tried."""
        run = self.run_
        mine = []
        while True:
            self.wait_until(lambda: self.count("game over: ") or self.last_turn() == "turn: seat 1",
                            "seat 1's turn")
            if self.count("game over: "):
                return
            taken = self.taken_by_computer()
            empty = [(c, r) for r in range(ROWS) for c in range(COLUMNS)
                     if (c, r) not in taken and (c, r) not in mine]
            for target in [c for c in reversed(mine) if c not in taken] + empty:
                if run.try_cell(cell(*target)):
                    if target not in mine:
                        mine.append(target)
                    break
            else:
                self.fail("no cell was taken:\n" + run.output()[-3000:])

    def test_undo_against_the_computer_keeps_the_result_off_the_internet(self):
        build = os.path.dirname(os.path.abspath(BINARY))
        hiscored_harness.Paths.service = os.path.join(build, "quarx-hiscored")
        hiscored_harness.Paths.config = os.path.join(build, "quarx-hiscored.conf")
        folder = tempfile.mkdtemp(prefix="quarx-e2e-undo-")
        self.addCleanup(shutil.rmtree, folder, True)
        service = hiscored_harness.Hiscored("sqlite:" + os.path.join(folder, "hiscores.db"),
                                            workdir=folder).start()
        self.addCleanup(service.stop)

        run = self.start(BINARY, service_port=service.port)
        self.assertTrue(run.wait_for_count("title: menu open", 1), run.output())
        run.find_window()
        time.sleep(0.5)
        run.click(SINGLE_BUTTON)
        run.wait_for_setup()
        run.click_seat(SEAT_ROW[1], 1, "human")
        run.click_seat(SEAT_ROW[2], 2, "computer3", button=3)  # backwards from inactive
        run.click(START_BUTTON)

        # Hanna's first turn (after the computer's first move if it began):
        # nothing of hers to take back.
        self.wait_for_own_turn(1)
        widgets = self.open_menu(PANEL[1])
        self.assertNotIn("undoMove", widgets)
        self.assertIn("abandonGame", widgets)
        self.press(widgets, "contGame")
        before = self.settled_cells("undo-before")

        # Her ball, and the computer's answer.
        target = next((c, r) for r in (3, 2, 4) for c in (5, 4, 6, 3, 7)
                      if (c, r) not in self.taken_by_computer())
        run.click(cell(*target))
        self.wait_for_own_turn(2)
        self.assertEqual(self.count("game over: "), 0, run.output()[-3000:])
        after = self.settled_cells("undo-after")
        self.assertFalse(alike(after[target], before[target]), "her ball is on the board")

        widgets = self.open_menu(PANEL[1])
        self.assertIn("undoMove", widgets)
        self.shot("menu-undo")
        self.press(widgets, "undoMove")
        self.assertTrue(run.wait_for_line("undo: 2 moves taken back, seat 1 to move"),
                        run.output()[-3000:])
        self.wait_for_own_turn(3)
        restored = self.settled_cells("undo-restored")
        differing = [c for c in before if not alike(before[c], restored[c])]
        self.assertEqual(differing, [], "cells not as before her move")

        # Back at the start: undo is offered no more. Then the game to its end.
        widgets = self.open_menu(PANEL[1])
        self.assertNotIn("undoMove", widgets)
        self.press(widgets, "contGame")
        self.play_to_the_end()
        self.assertTrue(run.end_of_game(ASIDE), run.output()[-3000:])
        self.assertTrue(run.wait_for_line("results: local only, 2 moves were taken back"),
                        run.output()[-3000:])
        run.click_podium(ASIDE)
        self.assertTrue(run.wait_for_count("title: menu open", 2), run.output()[-3000:])
        with open(os.path.join(run.home, ".vexel", "quarx", "HISCORE.INI"), "rb") as f:
            self.assertIn(b"Hanna", f.read(), "the local table counts the game")
        status, _, body = hiscored_harness.get(service.port, hiscored_harness.fetch_path(1))
        self.assertEqual(status, 200, service.log())
        self.assertNotIn(b"Hanna", body, "uploaded after an undo")
        self.assertNotIn("message: ", run.output(), "no upload was tried, so none failed")
        first_undo = self.check_record_replays(run)
        self.watch_the_take_back(first_undo)
        self.assertEqual(run.quit_with_alt_f4(), 0)

    def click_widget(self, widget, after):
        """A click on a widget of the first layout after `after` layouts that has it."""
        run = self.run_
        self.wait_until(lambda: run.lines().count("pebbl layout end") > after
                        and widget in latest_layout(run.lines())[1], "widget " + widget)
        self.press(latest_layout(run.lines())[1], widget)

    def positions(self):
        return [l for l in self.run_.lines() if l.startswith("replays: position ")]

    def next_position(self, seen):
        """The first position line after the `seen` ones."""
        self.wait_until(lambda: len(self.positions()) > seen, "position %d" % (seen + 1))
        return self.positions()[seen]

    def watch_the_take_back(self, first_undo):
        """The record in the viewer: step by step up to and over the take-back
        (her ball and the reply were moves first_undo - 2 and - 1)."""
        run = self.run_
        mark = run.lines().count("pebbl layout end")
        run.click(HISCORES_BUTTON)
        self.click_widget("replays", mark)
        self.wait_until(lambda: run.count("replays: rows "), "the list")
        rows = [l for l in run.lines() if l.startswith("replays: rows ")][-1].split()
        list_y, row_h = int(rows[2]), int(rows[3])
        seen = len(self.positions())
        time.sleep(0.5)
        run.click((WIDTH // 2, list_y + row_h // 2))
        shown = [self.next_position(seen)]
        seen += 1
        total = len(self.record_moves)
        self.assertIn("move 0/%d played 0/%d takenback 0 " % (total, total - 2), shown[0])
        mark = run.lines().count("pebbl layout end")
        # Up to the take-back: one step a move, then one for both undo lines.
        for k in range(1, first_undo + 2):
            self.click_widget("rpStep", mark - 1)
            shown.append(self.next_position(seen))
            seen += 1
        cells = lambda line: line.split(" cells ")[1]
        undone = shown[-1]
        self.assertIn("move %d/%d played %d/%d takenback 2 " %
                      (first_undo + 2, total, first_undo, total - 2), undone)
        self.assertTrue(run.wait_for_line("replays: taken back 2"), run.output()[-3000:])
        self.assertEqual(cells(undone), cells(shown[first_undo - 2]))
        self.assertNotEqual(cells(undone), cells(shown[first_undo]))
        time.sleep(0.5)
        self.shot("replays-undo-640x480")
        # Back over it: the position with her ball and the reply, exactly.
        self.click_widget("rpBack", mark - 1)
        back = self.next_position(seen)
        self.assertIn("move %d/%d played %d/%d takenback 0 " %
                      (first_undo, total, first_undo, total - 2), back)
        self.assertEqual(cells(back), cells(shown[first_undo]))

    def check_record_replays(self, run):
        """The match's record holds the two moves, then one undo line for each
        move taken back, and quarx-replay ends it as the game printed."""
        folder = os.path.join(run.home, ".vexel", "quarx", "records")
        names = [n for n in os.listdir(folder) if n.endswith(".qrec")]
        self.assertEqual(len(names), 1, names)
        path = os.path.join(folder, names[0])
        with open(path, "rb") as f:
            moves = f.read().decode("latin-1").split("\ngame ", 1)[1].splitlines()[1:]
        first_undo = moves.index("undo")
        self.assertEqual(moves[first_undo:first_undo + 3][:2], ["undo", "undo"], moves[:8])
        self.assertEqual(moves.count("undo"), 2, moves[:8])
        self.assertLessEqual(first_undo, 3, "the undo follows her ball and the reply")
        self.record_moves = moves
        tool = os.path.join(os.path.dirname(os.path.abspath(BINARY)), "quarx-replay")
        with open(path, "rb") as f:
            out = subprocess.run([tool], stdin=f, capture_output=True, timeout=60)
        self.assertEqual(out.returncode, 0, out.stderr)
        replayed = out.stdout.decode("latin-1").splitlines()
        last_move = max(i for i, line in enumerate(replayed) if line.startswith("move "))
        printed = [line[len("final: "):] for line in run.output().splitlines()
                   if line.startswith("final: ")]
        self.assertEqual(replayed[last_move + 1:], printed)
        return first_undo

    def test_a_league_offers_no_undo_with_the_option_off(self):
        screens = os.path.join(os.path.dirname(os.path.abspath(BINARY)), "quarx-screens")
        run = self.start(screens, ["match", "0", "1", "2", "seed=3"])
        self.assertTrue(run.wait_for_line("start match"), run.output())
        run.find_window()
        run.click_standings(ASIDE)
        run.play(cell(0, 0))
        run.wait_for_new_turn()
        seat = int([l for l in run.lines() if l.startswith("turn: ")][-1].split()[-1])
        widgets = self.open_menu(PANEL[seat])
        self.assertNotIn("undoMove", widgets)
        self.assertIn("skipTurn", widgets)
        mark = run.lines().count("pebbl layout end")
        self.press(widgets, "abandonGame")
        self.wait_until(lambda: run.lines().count("pebbl layout end") > mark
                        and "yesB" in latest_layout(run.lines())[1], "the question")
        self.press(latest_layout(run.lines())[1], "yesB")
        self.assertTrue(run.wait_for_line("PlayMatch 11"), run.output()[-3000:])
        self.assertEqual(run.wait(), 0)
        self.assertEqual(self.count("undo: "), 0)


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()
