"""Computer seats as a player meets them, in the real game under Xvfb.

1. The real `quarx` from the title: a single game set up with real clicks (a
   left click makes seat 1 human, a right click takes seat 2 from inactive back
   to "computer (hard)"), played to its end: the human clicks cells the rules
   allow, the computer's moves come in the log ("computer: seat 2 thinks",
   "... drop C R" / "... use W C R") and on the board; the podium, and the
   hiscore file holds the human's name, never the computer's. Then a demo of
   two computers (hard against hard) set up from the same screen, abandoned
   from the menu a click on a panel opens: back at the title, the game still
   answers (Alt+F4 ends it in order). This run plays without weapons: with
   them, the second mover's Disintegrator on the first mover's only ball can
   end a demo at its second move, before the click reaches the panel; two
   hard computers without weapons trade balls for many moves.
2. `quarx-screens match 1 1c3 2c3 3c3 4c3` with ten minutes a thought: the menu
   opened during a thought and "abandon" end the match at once.
3. `quarx-screens match 1 1c3 2c1`: a demo of the computer hard against the
   computer easy plays to its end, and neither result enters the hiscores.
   (Computers of one strength often play on for hundreds of moves, four of
   them even more, so the demo that must end pits two strengths.)

The computers' thinking time is capped with QUARX_COMPUTER_MS (milliseconds;
Hard then thinks for that time whatever its own position count), so the runs
stay short. Screenshots in the build folder: the set-up with a
computer seat (e2e-setup-computer.png) and the play screen during the
computer's turn (e2e-play-computer.png).

Usage: test_computer_seats.py <path to quarx>"""
import os
import re
import sys
import time
import unittest

from quarx_run import PATIENCE, QuarxRun, latest_layout, loopback_probes

BINARY = None

# 640 x 480: the title's single-game button, the set-up's rows and buttons,
# the board's cells (42 pixels, cell (0, 0) centred at 110, 114), the panels.
SINGLE_BUTTON = (271, 268)
SEAT_ROW = {1: (160, 88), 2: (160, 187), 3: (160, 286), 4: (160, 385)}
START_BUTTON = (480, 460)
COLUMNS, ROWS = 11, 7
PANEL = {1: (20, 10), 2: (340, 10)}
ASIDE = (620, 300)
NAMES = {1: "Hanna", 2: "Robo"}


def cell(column, row):
    return (110 + 42 * column, 114 + 42 * row)


def prepare(home, weapons=True):
    folder = os.path.join(home, ".vexel", "quarx")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "OPTIONS.INI"), "wb") as f:
        f.write(b"[DISPLAY]\r\nUSESYSTEMPOINTER=0\r\n[NAMES]\r\nNAME1=%s\r\nNAME2=%s\r\n"
                % (NAMES[1].encode(), NAMES[2].encode()))
        if not weapons:
            f.write(b"[EXTRA]\r\nALLOWWEAPONARY=0\r\n")
    loopback_probes(home)


def hiscore_file(home):
    path = os.path.join(home, ".vexel", "quarx", "HISCORE.INI")
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read().decode("latin-1")


COMPUTER_MOVE = re.compile(r"computer: seat (\d) (drop (\d+) (\d+)|use (\d) (\d+) (\d+)|skip)")


class ComputerSeatsTest(unittest.TestCase):
    def start(self, binary, args=(), computer_ms=150, weapons=True):
        run = QuarxRun(binary, args=args, prepare=lambda home: prepare(home, weapons),
                       env_extra={"PEBBL_TRACE_LAYOUT": "1",
                                  "QUARX_COMPUTER_MS": str(computer_ms)})
        self.addCleanup(run.close)
        self.run_ = run
        return run

    def count(self, prefix):
        return self.run_.count(prefix)

    def wait_until(self, predicate, what, timeout=PATIENCE):
        if not self.run_.poll(predicate, timeout):
            self.fail("no %s:\n%s" % (what, self.run_.output()[-3000:]))

    def screenshot(self, name):
        return self.run_.screenshot(name)

    def click_widget(self, widget, after):
        """A widget of a dialog laid out after the first `after` layouts."""
        def found():
            lines = self.run_.lines()
            return (lines.count("pebbl layout end") > after
                    and widget in latest_layout(lines)[1])
        self.wait_until(found, "layout with %r" % widget)
        x, y, w, h, _ = latest_layout(self.run_.lines())[1][widget]
        self.run_.click((x + w // 2, y + h // 2))

    def abandon_from_menu(self, panel):
        """A click on a panel during a computer's turn opens the menu; then
        "abandon" and "yes"."""
        mark = self.run_.lines().count("pebbl layout end")
        self.run_.click(panel)
        self.click_widget("abandonGame", mark)
        # The question is laid out as the click is released, before the
        # click's settling time is over: the menu's layout is the mark.
        self.click_widget("yesB", mark + 1)

    # ---- a human against the computer ------------------------------------------------------

    def play_against_the_computer(self):
        """Seat 1 (the human) plays until the game is over: it tries its own
        cells first, then the empty cells farthest from the computer's; a
        click the rules refuse starts no new turn, so the next cell is tried."""
        run = self.run_
        mine, refused = [], set()
        computer_moves = 0
        shot = False
        self.wait_until(lambda: self.count("turn: ") > 0, "the first turn")
        while not self.count("game over: "):
            turns = self.count("turn: ")
            last = [l for l in run.lines() if l.startswith("turn: ")][-1]
            if last == "turn: seat 2":
                if not shot:
                    self.wait_until(lambda: self.count("computer: seat 2 thinks") > computer_moves,
                                    "the computer's thought")
                    self.screenshot("play-computer")
                    shot = True
                self.wait_until(lambda: self.count("turn: ") > turns or self.count("game over: "),
                                "the computer's move")
                computer_moves += 1
                continue
            taken = set()
            for line in run.lines():
                m = COMPUTER_MOVE.fullmatch(line)
                if m and m.group(3):
                    taken.add((int(m.group(3)), int(m.group(4))))

            def distance(c):
                return min((abs(c[0] - t[0]) + abs(c[1] - t[1]) for t in taken), default=0)
            empty = sorted(((c, r) for c in range(COLUMNS) for r in range(ROWS)
                            if (c, r) not in taken and (c, r) not in mine),
                           key=lambda c: -distance(c))
            candidates = [c for c in reversed(mine) if c not in taken] + empty
            for target in candidates:
                if target in refused:
                    continue
                if run.try_cell(cell(*target)):
                    if target not in mine:
                        mine.append(target)
                    break
                refused.add(target)
            else:
                self.fail("no cell was taken:\n" + run.output()[-3000:])
            refused.clear()
        return computer_moves

    def test_the_real_game_against_the_computer_and_a_demo_abandoned(self):
        run = self.start(BINARY, weapons=False)
        self.assertTrue(run.wait_for_count("title: menu open", 1), run.output())
        run.find_window()
        time.sleep(0.5)
        run.click(SINGLE_BUTTON)
        run.wait_for_setup()
        run.click_seat(SEAT_ROW[1], 1, "human")
        run.click_seat(SEAT_ROW[2], 2, "computer3", button=3)  # backwards from inactive
        time.sleep(0.5)
        self.screenshot("setup-computer")
        run.click(START_BUTTON)

        computer_moves = self.play_against_the_computer()
        self.assertGreater(computer_moves, 0)
        lines = run.lines()
        moves = [COMPUTER_MOVE.fullmatch(l) for l in lines]
        moves = [m for m in moves if m]
        self.assertTrue(moves, "no computer move in the log")
        self.assertTrue(all(m.group(1) == "2" for m in moves), moves)
        self.assertEqual(self.count("computer: seat 1"), 0, "seat 1 is the human")
        # Every move the computer made followed a thought of its own.
        self.assertGreaterEqual(self.count("computer: seat 2 thinks"), len(moves))
        winner = [l for l in lines if l.startswith("game over: ")][-1]
        run.end_of_game(ASIDE)
        run.click_podium(ASIDE)
        self.assertTrue(run.wait_for_count("title: menu open", 2), run.output()[-3000:])
        table = hiscore_file(run.home)
        self.assertIsNotNone(table, "the human's result is entered")
        self.assertNotIn(NAMES[2], table, "the computer's result entered the hiscores")
        self.assertIn(NAMES[1], table, winner)

        # A demo: seat 1 moves on from human through easy and medium to the
        # computer (hard); seat 2 stays the computer (hard). A click on a
        # panel during a computer's turn opens the menu; "abandon" goes back
        # to the title.
        run.click(SINGLE_BUTTON)
        run.wait_for_setup()
        for kind in ("computer1", "computer2", "computer3"):
            run.click_seat(SEAT_ROW[1], 1, kind)
        run.click(START_BUTTON)
        thoughts = self.count("computer: seat ")
        self.wait_until(lambda: self.count("computer: seat ") > thoughts + 2, "the demo's moves")
        self.abandon_from_menu(PANEL[1])
        self.assertTrue(run.wait_for_count("title: menu open", 3), run.output()[-3000:])
        self.assertEqual(run.quit_with_alt_f4(), 0)
        self.assertNotIn("Robo", hiscore_file(run.home) or "")

    # ---- demos through quarx-screens -------------------------------------------------------

    def screens_binary(self):
        return os.path.join(os.path.dirname(os.path.abspath(BINARY)), "quarx-screens")

    def test_abandoning_a_long_thought_and_a_demo_that_ends(self):
        # Ten minutes a thought: the menu stops it, "abandon" ends the match.
        run = self.start(self.screens_binary(), ["match", "1", "1c3", "2c3", "3c3", "4c3",
                                                 "seed=4"], computer_ms=600000)
        self.assertTrue(run.wait_for_line("start match"), run.output())
        run.find_window()
        self.wait_until(lambda: self.count("computer: seat ") > 0, "a thought")
        self.assertIsNone(run.proc.poll())
        began = time.time()
        self.abandon_from_menu(PANEL[1])
        self.assertTrue(run.wait_for_line("PlayMatch 11"), run.output()[-3000:])
        self.assertLess(time.time() - began, 120, "the thought held the game")
        self.assertEqual(run.wait(), 0)
        self.assertEqual(self.count("computer: seat "), 1, "one thought, never answered")
        run.close()

        # The computer hard against the computer easy, to the end.
        run = self.start(self.screens_binary(), ["match", "1", "1c3", "2c1", "seed=9"],
                         computer_ms=30)
        self.assertTrue(run.wait_for_line("start match"), run.output())
        run.find_window()
        run.wait_for_screen("podium: open")
        run.click(ASIDE)
        self.assertTrue(run.wait_for_line("PlayMatch 10"), run.output()[-3000:])
        self.assertEqual(run.wait(), 0)
        results = [l.split() for l in run.lines() if l.startswith("result ")]
        self.assertEqual(sorted(int(r[1]) for r in results), [1, 2])
        self.assertTrue(all(r[-1] == "-1" for r in results), results)
        # The podium (its entries in order, best first) crowns the game's
        # winner, whatever the points.
        over = [l for l in run.lines() if l.startswith("game over: seat ")]
        self.assertEqual(len(over), 1, over)
        self.assertEqual(results[0][1], over[0].split()[3], (over, results))
        self.assertIsNone(hiscore_file(run.home), "a demo writes no hiscores")
        self.assertGreaterEqual(len([l for l in run.lines() if COMPUTER_MOVE.fullmatch(l)]), 2)


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()
