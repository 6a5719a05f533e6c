#!/usr/bin/env python3
"""quarx-engine --arena: a couple of short games between contenders, and the
tally's arithmetic (every game is a win for one side and a loss for the
other, or unfinished for both; a win is 1 point, an unfinished game 1/2).

  test_engine_arena.py QUARX_ENGINE"""
import os
import re
import subprocess
import sys
import unittest

ENGINE = sys.argv[1]
SIDE = re.compile(r"^(A|B) (\S+) wins (\d+) losses (\d+) unfinished (\d+) points (\d+\.\d) "
                  r"median-ms (-|\d+\.\d{3}) max-ms (-|\d+\.\d{3})$")


def arena(*args):
    return subprocess.run([ENGINE, "--arena"] + list(args), capture_output=True, text=True,
                          timeout=300, env=dict(os.environ, DISPLAY=""))


class Arena(unittest.TestCase):
    def check_tally(self, r, a, b, games):
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        lines = r.stdout.splitlines()
        self.assertTrue(lines[-3].startswith("arena %s vs %s: %d games" % (a, b, games)), lines)
        sides = [SIDE.match(line) for line in lines[-2:]]
        self.assertTrue(all(sides), lines)
        (_, na, wa, la, ua, pa, *_), (_, nb, wb, lb, ub, pb, *_) = (m.groups() for m in sides)
        self.assertEqual((na, nb), (a, b))
        wa, la, ua, wb, lb, ub = map(int, (wa, la, ua, wb, lb, ub))
        self.assertEqual((wa, la, ua), (lb, wb, ub))
        self.assertEqual(wa + la + ua, games)
        self.assertEqual(float(pa), wa + ua / 2)
        self.assertEqual(float(pa) + float(pb), games)
        return lines, sides

    def test_random_against_random(self):
        r = arena("random", "random", "--games", "2", "--max-moves", "40", "--verbose")
        lines, sides = self.check_tally(r, "random", "random", 2)
        # Random players do not think: no move times.
        self.assertEqual([m.group(7, 8) for m in sides], [("-", "-")] * 2)
        self.assertEqual(lines[-5:-3], ["cpu A random median-ms - max-ms -",
                                        "cpu B random median-ms - max-ms -"])
        # Game 1 starts with player 0, game 2 with player 1.
        self.assertRegex(lines[0], r"^game 1 first 0 seed 1 moves \d+ winner (A|B|none)$")
        self.assertRegex(lines[1], r"^game 2 first 1 seed 2 moves \d+ winner (A|B|none)$")

    def test_one_against_three_with_a_tiny_budget(self):
        r = arena("easy", "random", "--games", "2", "--players", "4", "--system", "extended",
                  "--weapons", "off", "--movetime", "5", "--max-moves", "15", "--seed", "9")
        self.check_tally(r, "easy", "random", 2)
        self.assertIn("4 players, extended, weapons off, seed 9", r.stdout)

    def test_node_budget_repeats_the_games(self):
        # Only the node budget ends each search (the clock is far away), so
        # the same seed plays the same games whatever the machine's load.
        args = ("hard", "medium", "--games", "2", "--players", "3", "--weapons", "off",
                "--nodes", "400", "--movetime", "600000", "--max-moves", "25", "--verbose")
        first, again = arena(*args), arena(*args)
        self.check_tally(first, "hard", "medium", 2)
        # Before the settings, each side's processor time per move: both think.
        lines = first.stdout.splitlines()
        for line, side in zip(lines[-5:-3], ("A hard", "B medium")):
            m = re.match(r"^cpu %s median-ms (\d+\.\d{3}) max-ms (\d+\.\d{3})$" % side, line)
            self.assertTrue(m, lines)
            self.assertLessEqual(float(m.group(1)), float(m.group(2)))
        games = [line for line in first.stdout.splitlines() if line.startswith("game ")]
        self.assertEqual(len(games), 2)
        self.assertEqual(games, [line for line in again.stdout.splitlines()
                                 if line.startswith("game ")])

    def test_bad_arguments(self):
        for args in (["random"], ["random", "genius"], ["random", "random", "--games", "0"],
                     ["random", "random", "--players", "5"], ["random", "random", "--system"],
                     ["random", "random", "--weapons", "yes"], ["random", "random", "--frob", "1"],
                     ["random", "random", "--games", "99999999999999999999"],
                     ["hard", "random", "--nodes", "-1"], ["hard", "random", "--nodes", "many"]):
            with self.subTest(args=args):
                r = arena(*args)
                self.assertEqual((r.returncode, r.stdout), (2, ""))
                self.assertTrue(r.stderr.startswith("quarx-engine: "), r.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
