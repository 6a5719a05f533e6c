"""Match records and the replay viewer, in the real game under Xvfb.

1. A first-to-three series of two humans from the title at 640 x 480: game 1
   with a ball each, the Disintegrator on the other's only ball, a skip from
   the in-game menu, and the corner that explodes and wins; game 2 the
   three-click win; the third game abandoned from the menu. The record in
   ~/.vexel/quarx/records/ run through quarx-replay gives the final boards,
   scores and winners the game printed ("final: ..." and "game over: ...").
   Then the hiscore screen's Replays button: the list (newest first, a broken
   file with its message), the series played back: play, pause, the end of
   game 1, a step back over its chain (the board as quarx-replay has it four
   moves in), a step forward, the speed, the next game, back to the list;
   the end of a game shows its winner; the broken record chosen shows its
   message, wrapped to the screen. Screenshots of the list and of
   a board mid-replay. Then a single game of the same two from the title,
   killed (kill -9) after three moves: its record, written after every move,
   holds the three and quarx-replay reads it.
2. The same list and a board mid-replay at 1440 x 900 in German, with the
   killed game's record among them: listed, played back to its third move.
3. A demo of the computer hard against the computer easy from the title: its
   record through quarx-replay gives the final board the game printed.

Usage: test_match_records.py <path to quarx>"""
import os
import re
import subprocess
import sys
import time
import unittest

from quarx_run import PATIENCE, QuarxRun, latest_layout, loopback_probes, store_language_choice

BINARY = None

ASIDE = (620, 300)
SEAT_ROW = {1: (160, 88), 2: (160, 187)}
START_BUTTON = (480, 460)
PANEL = {1: (20, 10), 2: (340, 10)}
# The weapons' column at the left edge: 48-pixel icons, 4 apart, centred.
DISINTEGRATOR = (28, 188)
TITLE = {(640, 480): {"single": (271, 268), "series": (369, 268), "hiscores": (320, 366)},
         (1440, 900): {"hiscores": (720, 724)}}
BROKEN = b"version 1\ndate 2001-01-01 00:00:00\nmode single\nseat 1 human \"A\"\nscreen 640 480\n"


def cell(column, row):
    return (110 + 42 * column, 114 + 42 * row)


def records_folder(home):
    return os.path.join(home, ".vexel", "quarx", "records")


def replay(record_path):
    """quarx-replay's blocks of the record: per move (header, state lines)."""
    tool = os.path.join(os.path.dirname(os.path.abspath(BINARY)), "quarx-replay")
    with open(record_path, "rb") as f:
        out = subprocess.run([tool], stdin=f, capture_output=True, timeout=60)
    if out.returncode != 0:
        raise AssertionError("quarx-replay failed: %r" % out.stderr)
    blocks = []
    for line in out.stdout.decode("latin-1").splitlines():
        if line.startswith("move "):
            blocks.append((line, []))
        else:
            blocks[-1][1].append(line)
    return blocks


def game_ends(blocks):
    """The state lines of every move that ended a game."""
    return [state for _, state in blocks if state and state[-1].startswith("over ")]


def printed_ends(lines):
    """The game's own "final: " lines, one list per ended game."""
    ends, current = [], []
    for line in lines:
        if line.startswith("final: "):
            current.append(line[len("final: "):])
            if line.startswith("final: over "):
                ends.append(current)
                current = []
    return ends


def position_line(state_lines):
    """quarx-replay's rows as the viewer's "cells ..." part."""
    cells = []
    for line in state_lines:
        if line.startswith("row "):
            cells += line.split(":", 1)[1].split()
    return " ".join(cells)


class MatchRecordsTest(unittest.TestCase):
    def start(self, size=(640, 480), language="en", home=None, extra=b""):
        width, height = size

        def prepare(h):
            folder = os.path.join(h, ".vexel", "quarx")
            os.makedirs(records_folder(h), exist_ok=True)
            with open(os.path.join(folder, "OPTIONS.INI"), "wb") as f:
                f.write(b"[DISPLAY]\r\nUSESYSTEMPOINTER=0\r\nSCREENWIDTH=%d\r\nSCREENHEIGHT=%d\r\n"
                        % (width, height) + extra)
            loopback_probes(h)
            store_language_choice(h, language)
            with open(os.path.join(records_folder(h), "2001-01-01_00-00-00_single.qrec"), "wb") as f:
                f.write(BROKEN)

        run = QuarxRun(BINARY, prepare=prepare, language=None, home=home,
                       env_extra={"PEBBL_TRACE_LAYOUT": "1", "QUARX_COMPUTER_MS": "100",
                                  "SDL_VIDEO_WINDOW_POS": "0,0"})
        self.addCleanup(run.close)
        self.run_ = run
        self.size = size
        self.assertTrue(run.wait_for_count("title: menu open", 1), run.output())
        run.find_window()
        time.sleep(0.5)
        return run

    # ---- helpers ---------------------------------------------------------------------------------

    def line(self, text, count=1):
        if not self.run_.wait_for_count(text, count):
            self.fail("no %r (%d):\n%s" % (text, count, self.run_.output()[-3000:]))

    def prefix(self, text, count=1):
        if not self.run_.wait_for_prefix_count(text, count):
            self.fail("no %r (%d):\n%s" % (text, count, self.run_.output()[-3000:]))

    def layouts(self):
        return self.run_.lines().count("pebbl layout end")

    def click_widget(self, widget, after=0):
        deadline = time.time() + PATIENCE
        while time.time() < deadline:
            lines = self.run_.lines()
            if lines.count("pebbl layout end") > after:
                _, widgets = latest_layout(lines)
                if widget in widgets:
                    x, y, w, h, _ = widgets[widget]
                    self.run_.click((x + w // 2, y + h // 2))
                    return
            time.sleep(0.05)
        self.fail("no widget %r:\n%s" % (widget, self.run_.output()[-3000:]))

    def turn_seat(self):
        self.run_.wait_for_new_turn()
        return int([l for l in self.run_.lines() if l.startswith("turn: ")][-1].split()[-1])

    def screenshot(self, name):
        path = os.path.join(os.path.dirname(os.path.abspath(BINARY)), name)
        subprocess.run(["import", "-window", "root", path], check=True, timeout=60)

    def positions(self):
        return [l for l in self.run_.lines() if l.startswith("replays: position ")]

    def wait_position(self, pattern, after):
        deadline = time.time() + PATIENCE
        while time.time() < deadline:
            for l in self.positions()[after:]:
                if re.match(pattern, l):
                    return l
            time.sleep(0.05)
        self.fail("no position %r:\n%s\n%s" % (pattern, "\n".join(self.positions()[-5:]),
                                                 self.run_.output()[-4000:]))

    def open_replays(self):
        mark = self.layouts()
        self.run_.click(TITLE[self.size]["hiscores"])
        self.click_widget("replays", after=mark)
        self.prefix("replays: rows ")
        rows = [l for l in self.run_.lines() if l.startswith("replays: rows ")][-1].split()
        return int(rows[2]), int(rows[3])

    def entries(self):
        return [l for l in self.run_.lines() if l.startswith("replays: entry ")]

    # ---- 1. the series, its record, the viewer --------------------------------------------------

    def test_series_record_replays_and_viewer(self):
        run = self.start()
        run.click(TITLE[self.size]["series"])
        run.wait_for_setup()
        run.click_seat(SEAT_ROW[1], 1, "human")
        run.click_seat(SEAT_ROW[2], 2, "human")
        run.click(START_BUTTON)
        run.click_standings(ASIDE)

        # Game 1: X drops in the corner, Y in the middle; X skips from the
        # menu; Y drops on its own ball; X's Disintegrator empties it, and Y,
        # without a ball, is out.
        x = self.turn_seat()
        run.click(cell(0, 0))
        y = self.turn_seat()
        run.click(cell(5, 3))
        self.assertEqual(self.turn_seat(), x)
        mark = self.layouts()
        run.click(PANEL[x])
        self.click_widget("skipTurn", after=mark)
        self.assertEqual(self.turn_seat(), y)
        run.click(cell(5, 3))
        self.assertEqual(self.turn_seat(), x)
        run.click(DISINTEGRATOR)
        run.click(cell(5, 3))
        run.end_of_game(ASIDE)
        run.click_standings(ASIDE)
        # Game 2: whoever starts wins with three clicks.
        for c in (cell(0, 0), cell(1, 0), cell(0, 0)):
            run.play(c)
        run.end_of_game(ASIDE)
        run.click_standings(ASIDE)
        # Game 3 abandoned at once.
        first = self.turn_seat()
        mark = self.layouts()
        run.click(PANEL[first])
        self.click_widget("abandonGame", after=mark)
        self.click_widget("yesB", after=mark)
        self.line("title: menu open", 2)

        names = [n for n in os.listdir(records_folder(run.home)) if not n.startswith("2001")]
        self.assertEqual(len(names), 1, names)
        self.assertRegex(names[0], r"^\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d_series\.qrec$")
        path = os.path.join(records_folder(run.home), names[0])
        with open(path, "rb") as f:
            text = f.read().decode("latin-1")
        games = text.split("\ngame ")
        self.assertEqual(len(games), 4, text)
        self.assertEqual(games[1].split("\n")[1:6],
                         ["drop 0 0", "drop 5 3", "skip", "drop 5 3", "use 0 5 3"], text)
        self.assertIn("seat 1 human \"Plyr1\"\nseat 2 human \"Plyr2\"\n", text)
        blocks = replay(path)
        printed = printed_ends(run.lines())
        self.assertEqual(len(printed), 2)
        self.assertEqual(game_ends(blocks), printed)
        winners = [l for l in run.lines() if l.startswith("game over: seat ")]
        self.assertEqual(["over %s" % w.split()[3] for w in winners], [p[-1] for p in printed])
        self.assertEqual(printed[0][-1], "over %d" % x)

        # The viewer: the list, newest first, the broken file last.
        list_y, row_h = self.open_replays()
        small_rows = int([l for l in run.lines() if l.startswith("replays: rows ")][-1].split()[4])
        entries = self.entries()
        self.assertEqual(len(entries), 2, entries)
        self.assertRegex(entries[0], r"^replays: entry 0 \d{4}-\d\d-\d\d \d\d:\d\d:\d\d  First to three  "
                                     r"Plyr1, Plyr2  > (Plyr1|Plyr2|-)$")
        self.assertIn("This record cannot be read", entries[1])
        self.assertIn("fewer than two seats", entries[1])
        time.sleep(0.5)
        self.screenshot("e2e-replays-list-640x480.png")

        # The series: play, pause.
        seen = len(self.positions())
        run.click((320, list_y + row_h // 2))
        self.wait_position(r"replays: position game 1/3 move 0/5 ", seen)
        mark = self.layouts()
        self.click_widget("rpPlay", after=mark - 1)
        self.line("replays: playing")
        self.wait_position(r"replays: position game 1/3 move 2/5 ", seen)
        self.click_widget("rpPlay", after=mark - 1)
        self.line("replays: paused")
        self.click_widget("rpSpeed", after=mark - 1)
        self.line("replays: speed x2")
        # Game 2 ends with a chain: its end, one step back over the chain
        # (the board quarx-replay has two moves in), and forward again.
        seen = len(self.positions())
        self.click_widget("rpNextGame", after=mark - 1)
        self.wait_position(r"replays: position game 2/3 move 0/3 ", seen)
        self.click_widget("rpEnd", after=mark - 1)
        end = self.wait_position(r"replays: position game 2/3 move 3/3 ", seen)
        # Its end shows the game's winner, as the game itself did.
        self.prefix("replays: winner seat %s " % winners[1].split()[3])
        seen = len(self.positions())
        self.click_widget("rpBack", after=mark - 1)
        back = self.wait_position(r"replays: position game 2/3 move 2/3 ", seen)
        self.assertIn("cells " + position_line(blocks[6][1]) + " scores", back)
        self.assertIn("cells " + position_line(blocks[7][1]) + " scores", end)
        self.assertNotEqual(back, end)
        seen = len(self.positions())
        self.click_widget("rpStep", after=mark - 1)
        again = self.wait_position(r"replays: position game 2/3 move 3/3 ", seen)
        self.assertEqual(again.split(" cells ")[1], end.split(" cells ")[1])
        # Back to game 1, two moves in.
        self.click_widget("rpPrevGame", after=mark - 1)
        self.wait_position(r"replays: position game 1/3 move 0/5 ", seen)
        self.click_widget("rpStep", after=mark - 1)
        self.wait_position(r"replays: position game 1/3 move 1/5 ", seen)
        self.click_widget("rpStep", after=mark - 1)
        self.wait_position(r"replays: position game 1/3 move 2/5 ", seen)
        time.sleep(0.5)
        self.screenshot("e2e-replays-board-640x480.png")
        self.click_widget("rpList", after=mark - 1)
        self.line("replays: list 2", 2)
        # The broken record, chosen: its message.
        time.sleep(0.5)
        run.click((320, list_y + row_h + row_h // 2))
        self.prefix("replays: broken 1 ")
        status = " ".join(l[len("replays: status "):] for l in run.lines()
                          if l.startswith("replays: status "))
        self.assertIn("2001-01-01_00-00-00_single.qrec: This record cannot be read (", status)
        self.assertIn("fewer than two seats", status)

        # A single game of the two (the set-up keeps their seats), killed in
        # the middle: the record holds every move played to its end.
        mark = self.layouts()
        self.click_widget("rpLeave", after=mark - 1)
        self.click_widget("back", after=mark)
        self.line("title: menu back")
        run.click(TITLE[self.size]["single"])
        run.wait_for_setup()
        run.click(START_BUTTON)
        for c in (cell(0, 0), cell(10, 6), cell(5, 3)):
            run.play(c)
        run.wait_for_new_turn()
        folder = records_folder(run.home)

        def killed_record():
            found = [n for n in os.listdir(folder)
                     if n.endswith("_single.qrec") and not n.startswith("2001")]
            return os.path.join(folder, found[0]) if found else None

        self.assertTrue(run.poll(lambda: killed_record() is not None), run.output()[-3000:])
        killed = killed_record()
        with open(killed, "rb") as f:
            self.assertTrue(f.read().endswith(b"\ndrop 5 3\n"), "the third move is written")
        run.proc.kill()
        run.proc.wait()
        with open(killed, "rb") as f:
            kept = f.read()
        self.assertEqual(kept.decode("latin-1").split("\ngame ")[1].split("\n")[1:],
                         ["drop 0 0", "drop 10 6", "drop 5 3", ""])
        killed_blocks = replay(killed)
        self.assertEqual(len(killed_blocks), 3)
        self.assertTrue(all(b[0].endswith(" ok served 0") for b in killed_blocks), killed_blocks)
        self.assertTrue(killed_blocks[-1][1][-1].startswith("next "), killed_blocks[-1])

        # 2. The same record at 1440 x 900 in German: list and a board.
        with open(path, "rb") as f:
            record = f.read()

        # Forty more copies of it from earlier days: the list scrolls a page
        # at a time.
        big = self.start(size=(1440, 900), language="de")
        for day in range(1, 41):
            name = "2026-11-%02d_10-00-00_series.qrec" % (day % 30 + 1) if day <= 30 else \
                "2026-10-%02d_10-00-00_series.qrec" % (day - 30)
            with open(os.path.join(records_folder(big.home), name), "wb") as f:
                f.write(record)
        with open(os.path.join(records_folder(big.home), names[0]), "wb") as f:
            f.write(record)
        with open(os.path.join(records_folder(big.home), os.path.basename(killed)), "wb") as f:
            f.write(kept)
        list_y, row_h = self.open_replays()
        entries = self.entries()
        self.assertEqual(len(entries), 43)
        self.assertIn("  Einzelspiel  Plyr1, Plyr2  > -", entries[0])
        self.assertIn("  Wer zuerst drei hat  ", entries[1])
        self.assertIn("2001-01-01_00-00-00_single.qrec", entries[-1])
        rows = [l for l in big.lines() if l.startswith("replays: rows ")][-1].split()
        shown = int(rows[4])
        self.assertLess(shown, 43)
        # Laid out for the big screen: the bigger font, a centred column, more
        # rows than the small screen had.
        x, width, font = int(rows[5]), int(rows[6]), int(rows[7])
        self.assertEqual(font, 1)
        self.assertLessEqual(abs(2 * x + width - 1440), 1)
        self.assertGreater(shown, small_rows)

        # The killed game, played back to where it stopped: the board
        # quarx-replay has after its third move.
        seen = len(self.positions())
        big.click((720, list_y + row_h // 2))
        self.wait_position(r"replays: position game 1/1 move 0/3 ", seen)
        mark = self.layouts()
        self.click_widget("rpEnd", after=mark - 1)
        end = self.wait_position(r"replays: position game 1/1 move 3/3 ", seen)
        self.assertIn("cells " + position_line(killed_blocks[2][1]) + " scores", end)
        self.click_widget("rpList", after=mark - 1)
        self.line("replays: list 43", 2)
        list_y += row_h  # the series, one row down
        mark = self.layouts()
        self.click_widget("rpDown", after=mark - 1)
        self.line("replays: top %d" % shown)
        self.click_widget("rpUp", after=mark - 1)
        self.line("replays: top 0")
        time.sleep(0.5)
        self.screenshot("e2e-replays-list-1440x900.png")
        seen = len(self.positions())
        big.click((720, list_y + row_h // 2))
        self.wait_position(r"replays: position game 1/3 move 0/5 ", seen)
        mark = self.layouts()
        for k in (1, 2, 3):
            self.click_widget("rpStep", after=mark - 1)
            self.wait_position(r"replays: position game 1/3 move %d/5 " % k, seen)
        time.sleep(0.5)
        self.screenshot("e2e-replays-board-1440x900.png")
        self.assertEqual(big.quit_with_alt_f4(), 0)

    # ---- 3. a demo of two computers ---------------------------------------------------------------

    def test_computer_demo_record_replays(self):
        run = self.start()
        run.click(TITLE[self.size]["single"])
        run.wait_for_setup()
        for kind in ("human", "computer1", "computer2", "computer3"):
            run.click_seat(SEAT_ROW[1], 1, kind)
        for kind in ("human", "computer1"):
            run.click_seat(SEAT_ROW[2], 2, kind)
        run.click(START_BUTTON)
        if not run.wait_for_prefix_count("game over: ", 1, timeout=600):
            self.fail("the demo did not end:\n" + run.output()[-3000:])
        printed = printed_ends(run.lines())
        names = [n for n in os.listdir(records_folder(run.home)) if n.endswith("_single.qrec")
                 and not n.startswith("2001")]
        self.assertEqual(len(names), 1, names)
        path = os.path.join(records_folder(run.home), names[0])
        with open(path, "rb") as f:
            text = f.read().decode("latin-1")
        self.assertIn("seat 1 computer3 ", text)
        self.assertIn("seat 2 computer1 ", text)
        self.assertEqual(game_ends(replay(path)), printed)
        moves = [l for l in run.lines() if re.match(r"computer: seat \d (drop|use|skip)", l)]
        self.assertEqual(len(moves), len(text.split("\ngame ")[1].strip().split("\n")) - 1)


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()
