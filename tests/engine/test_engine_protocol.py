#!/usr/bin/env python3
"""quarx-engine's line protocol, driven through pipes like a front-end drives
it: one answer line per command, flushed before the next command is sent.
The expected answers are worked out by hand from the rules on the 11 x 7
board of a landscape screen (columns 0-10, rows 0-6; a corner holds 1 ball,
a border cell 2, an inner cell 3; one ball more explodes the cell).

  test_engine_protocol.py QUARX_ENGINE"""
import os
import re
import selectors
import subprocess
import sys
import unittest

ENGINE = sys.argv[1]
ANSWER_WAIT = 60  # seconds; an answer that takes longer is a hang


class Engine:
    """The engine as a child process; ask() sends one line and waits (bounded)
    for its one answer line."""

    def __init__(self):
        self.proc = subprocess.Popen([ENGINE], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=dict(os.environ, DISPLAY=""))
        self.sel = selectors.DefaultSelector()
        self.sel.register(self.proc.stdout, selectors.EVENT_READ)
        self.pending = b""

    def send(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def answer(self):
        while b"\n" not in self.pending:
            if not self.sel.select(ANSWER_WAIT):
                raise AssertionError("no answer within %d s" % ANSWER_WAIT)
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                raise AssertionError("the engine ended without an answer")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode("ascii")

    def ask(self, line):
        self.send(line.encode() + b"\n" if isinstance(line, str) else line + b"\n")
        return self.answer()

    def close(self):
        """Ends the input; returns (status, what else came out, stderr)."""
        self.proc.stdin.close()
        rest = self.pending + self.proc.stdout.read()
        err = self.proc.stderr.read()
        status = self.proc.wait(timeout=ANSWER_WAIT)
        return status, rest, err


class EngineCase(unittest.TestCase):
    def setUp(self):
        self.engine = Engine()

    def tearDown(self):
        proc = self.engine.proc
        if proc.poll() is None:
            proc.kill()
        proc.wait()
        for f in (proc.stdin, proc.stdout, proc.stderr):
            try:
                f.close()
            except BrokenPipeError:
                pass

    def restart(self):
        self.tearDown()
        self.engine = Engine()

    def play(self, script):
        """script: (line, expected answer) pairs; each answer is read before
        the next line is sent."""
        for number, (line, want) in enumerate(script, 1):
            self.assertEqual(self.engine.ask(line), want, "line %d: %r" % (number, line))


# Games worked by hand: the line and the answer the rules give.
GAMES = {
    # Settings and a game each answer ok; the board follows the screen.
    "portrait_screen_gives_7_by_11": [
        ("screen 480 640", "ok"), ("players 2", "ok"), ("system original", "ok"),
        ("weapons on", "ok"), ("game 1", "ok"),
        ("drop 6 10", "ok next 0"),  # player 1 first; the far corner exists
        ("drop 7 0", 'error the column "7" is out of range (0 to 6)'),
        ("drop 0 10", "ok next 1"),
    ],
    # A corner holds one ball: the second explodes it into its two
    # neighbours, which become the mover's; the emptied corner is free again.
    "corner_explodes_into_its_two_neighbours": [
        ("players 3", "ok"), ("game 0", "ok"),
        ("drop 0 0", "ok next 1"), ("drop 10 6", "ok next 2"), ("drop 10 0", "ok next 0"),
        ("drop 0 0", "ok next 1"),  # nobody without balls: all three stay in
        ("drop 1 0", "illegal"),    # now player 0's
        ("drop 0 0", "ok next 2"),  # empty again
        ("drop 0 1", "illegal"),    # player 0's
        ("drop 2 0", "ok next 0"),
    ],
    # The explosion takes the other player's last cell: with a chain, a
    # player without balls is out and the game is over.
    "explosion_takes_the_last_cell": [
        ("game 0", "ok"), ("drop 0 0", "ok next 1"), ("drop 1 0", "ok next 0"),
        ("drop 0 0", "ok over 1"),
        ("drop 5 5", "illegal"), ("skip", "illegal"),  # nothing after the end
    ],
    # Player 1 has no ball, but no move had a chain: still in.
    "no_elimination_without_a_chain": [
        ("game 0", "ok"), ("drop 5 3", "ok next 1"), ("skip", "ok next 0"),
        ("drop 5 3", "ok next 1"),
        ("skip", "ok next 0"),
        # The second ball into the corner explodes it into both neighbours:
        # two arrivals are a chain, and player 1 (no balls) drops out.
        ("drop 0 0", "ok next 1"), ("skip", "ok next 0"), ("drop 0 0", "ok over 1"),
    ],
    # Under "diagonal" a corner has one neighbour on the board: its explosion
    # is a single arrival, no chain, and the ball-less player stays in.
    "single_arrival_is_no_chain": [
        ("system diagonal", "ok"), ("game 0", "ok"),
        ("drop 0 0", "ok next 1"), ("skip", "ok next 0"), ("drop 0 0", "ok next 1"),
        ("drop 1 1", "illegal"),  # the diagonal neighbour is player 0's
        ("drop 0 0", "ok next 0"),
    ],
    # Player 0's border cell (1,0) explodes into (2,0), (1,1) and player 1's
    # full corner (0,0): the corner is captured and explodes again for player
    # 0, back into (1,0) and into (0,1). Player 1 lost its only ball in a
    # chain and is out; player 2 moves next.
    "captured_cell_explodes_for_the_mover": [
        ("players 3", "ok"), ("game 0", "ok"),
        ("drop 1 0", "ok next 1"), ("drop 0 0", "ok next 2"), ("drop 10 6", "ok next 0"),
        ("drop 1 0", "ok next 1"), ("skip", "ok next 2"), ("skip", "ok next 0"),
        ("drop 1 0", "ok next 2"),
        ("drop 0 1", "illegal"), ("drop 1 0", "illegal"), ("drop 2 0", "illegal"),
        ("drop 1 1", "illegal"),
        ("drop 0 0", "ok next 0"),  # the corner was emptied by its explosion
    ],
    # Disintegrator: player 0's only cell is emptied; player 0 is out at
    # once (no chain needed) and player 1, still without a ball, wins.
    "disintegrator_empties_the_last_cell": [
        ("game 0", "ok"), ("drop 5 3", "ok next 1"), ("use 0 5 3", "ok over 2"),
    ],
    # Exploder: a ball to each neighbour; an empty one gets the user's ball,
    # an owned one a ball of its owner. Each weapon serves once a game.
    "exploder_keeps_the_owners": [
        ("game 0", "ok"), ("drop 5 3", "ok next 1"),
        ("use 1 5 3", "ok next 0"),  # (5,2) (6,3) (5,4) (4,3) become player 1's
        ("drop 5 2", "illegal"), ("drop 4 3", "illegal"),
        ("drop 5 3", "ok next 1"),   # untouched: still player 0's
        ("use 1 5 3", "illegal"),    # used up
        ("drop 6 3", "ok next 0"),
        ("use 1 5 4", "ok next 1"),  # (5,3) keeps player 0; (6,4) (5,5) (4,4) player 0's
        ("drop 5 3", "illegal"), ("drop 6 4", "illegal"),
        ("drop 5 4", "ok next 0"),   # the exploded cell stays player 1's
    ],
    # Protector: the four neighbours are closed to every player until the
    # end of the user's next move.
    "protector_closes_the_neighbours_for_a_round": [
        ("game 0", "ok"), ("drop 5 3", "ok next 1"),
        ("use 2 5 3", "ok next 0"),
        ("drop 5 2", "illegal"), ("drop 5 3", "ok next 1"),
        ("drop 6 3", "illegal"),   # the user too
        ("drop 10 6", "ok next 0"),  # the protection lapses at this move's end
        ("drop 5 2", "ok next 1"), ("drop 6 3", "ok next 0"),
    ],
    # With the weapons off no weapon is taken; a weapon needs an occupied cell.
    "weapons_off_and_weapon_on_an_empty_cell": [
        ("weapons off", "ok"), ("game 0", "ok"), ("drop 5 3", "ok next 1"),
        ("use 0 5 3", "illegal"), ("use 1 5 3", "illegal"), ("use 2 5 3", "illegal"),
        ("drop 6 3", "ok next 0"),
        ("weapons on", "ok"), ("game 0", "ok"),
        ("use 0 0 0", "illegal"), ("drop 0 0", "ok next 1"), ("use 0 0 0", "ok over 2"),
    ],
    # A refused move changes nothing: the same player keeps the turn.
    "illegal_move_keeps_the_turn": [
        ("game 0", "ok"), ("drop 5 3", "ok next 1"),
        ("drop 5 3", "illegal"),
        ("drop 6 3", "ok next 0"),  # player 1 moved: player 0 is next
        ("drop 6 3", "illegal"), ("drop 5 3", "ok next 1"),
    ],
    # A seat gone for good leaves between moves: its balls go, it is out,
    # and the turn stays where it was unless the leaver was to move. Of two
    # players the other one wins at once.
    "leave_of_two_players_ends_the_game": [
        ("game 0", "ok"), ("drop 0 0", "ok next 1"), ("drop 10 6", "ok next 0"),
        ("leave 2", "ok over 1"),
        ("leave 1", "illegal"), ("drop 5 3", "illegal"),  # nothing after the end
        ("game 1", "ok"), ("leave 2", "ok over 1"),       # before any move, on its own turn
    ],
    # Three players, the leaver to move: the turn passes to the next living
    # player, and the leaver's cell (5,3) is free for anyone.
    "leave_on_the_leavers_turn": [
        ("players 3", "ok"), ("game 0", "ok"),
        ("drop 0 0", "ok next 1"), ("drop 5 3", "ok next 2"), ("drop 10 6", "ok next 0"),
        ("drop 0 6", "ok next 1"),
        ("leave 2", "ok next 2"),
        ("drop 5 3", "ok next 0"),   # player 2 takes the emptied cell
        ("drop 6 3", "ok next 2"),   # player 1 is passed over from now on
        ("leave 2", "illegal"),      # out already: nothing changes
        ("drop 4 3", "ok next 0"),
    ],
    # Three players, another one to move: the turn stays with it; when only
    # one is left the game is over with that one the winner.
    "leave_on_another_players_turn": [
        ("players 3", "ok"), ("game 0", "ok"),
        ("drop 0 0", "ok next 1"), ("drop 5 3", "ok next 2"),
        ("leave 2", "ok next 2"),
        ("drop 10 6", "ok next 0"),
        ("drop 5 3", "ok next 2"),   # empty again; player 1 no longer moves
        ("leave 3", "ok over 1"),    # the player to move leaves: player 0 alone
    ],
    # A setting ends the game in progress; the next game is built with it.
    "settings_between_games": [
        ("game 0", "ok"), ("drop 5 3", "ok next 1"),
        ("players 3", "ok"),
        ("drop 6 3", "error no game: send game F first"),
        ("game 2", "ok"), ("drop 6 3", "ok next 0"), ("drop 5 3", "ok next 1"),
        ("drop 4 3", "ok next 2"),
    ],
}


class Commands(EngineCase):
    def test_worked_games(self):
        for name, script in GAMES.items():
            with self.subTest(name):
                self.restart()
                self.play(script)
                self.assertEqual(self.engine.close(), (0, b"", b""))

    def test_malformed_lines_answer_an_error_and_change_nothing(self):
        self.play([("game 0", "ok"), ("drop 5 3", "ok next 1")])
        bad = [b"", b"   ", b"jump 1 2", b"drop", b"drop 1", b"drop a b", b"drop 1 2 3",
               b"drop 99999999999999999999 0", b"drop -1 0", b"drop 11 0", b"drop 0 7",
               b"drop 0x1 0", b"use 3 0 0", b"use 1 0", b"skip now", b"players 5",
               b"players 1", b"players", b"system hexagonal", b"weapons maybe",
               b"screen 0 480", b"screen 640", b"game 2", b"game -1", b"game", b"go level 0",
               b"go level", b"go movetime -5", b"go movetime 0", b"go depth 3",
               b"go level 1 level 2", b"quit now", b"DROP 6 3", b"\x00\xff\xfe\x01",
               b"drop \x00 3", b"x" * 10000, b"drop " + b"9" * 5000 + b" 0",
               b"leave", b"leave 0", b"leave 3", b"leave -1", b"leave x", b"leave 1 2",
               b"LEAVE 1"]
        for line in bad:
            with self.subTest(line=line[:40]):
                answer = self.engine.ask(line)
                self.assertTrue(answer.startswith("error "), answer)
                self.assertLessEqual(len(answer), 200)
                self.assertTrue(all(32 <= ord(c) < 127 for c in answer), answer)
        # Still player 1's move on the same board.
        self.play([("drop 5 3", "illegal"), ("drop 6 3", "ok next 0")])

    def test_go_at_each_level_answers_a_legal_move(self):
        # Positions: the start, a few moves in, the weapons off, four players.
        setups = [["game 0"], ["game 1", "drop 5 3", "drop 6 3", "drop 0 0"],
                  ["weapons off", "game 0", "drop 5 3"],
                  ["players 4", "system extended", "game 3", "drop 0 0", "drop 10 6"]]
        move = re.compile(r"^move (drop \d+ \d+|use [0-2] \d+ \d+|skip)$")
        for setup in setups:
            # Without a level the hard one thinks; the move time keeps the test short.
            for go in ("go movetime 200", "go level 1", "go level 2 movetime 200",
                       "go movetime 200 level 3"):
                with self.subTest(setup=setup, go=go):
                    self.restart()
                    for line in setup:
                        self.assertTrue(self.engine.ask(line).startswith("ok"), line)
                    answer = self.engine.ask(go)
                    self.assertRegex(answer, move)
                    # Asking changes nothing: a move again, then the first
                    # move is taken by the rules.
                    self.assertRegex(self.engine.ask(go), move)
                    self.assertRegex(self.engine.ask(answer[len("move "):]),
                                     r"^ok (next [0-3]|over [1-4])$")

    def test_go_does_not_make_the_move(self):
        # Still player 0 to move after asking, at every level.
        self.play([("game 0", "ok")])
        for go in ("go level 1", "go level 2 movetime 100", "go level 3 movetime 100"):
            self.assertTrue(self.engine.ask(go).startswith("move "), go)
        self.play([("drop 10 6", "ok next 1")])

    def test_leave_needs_a_game(self):
        # The seat's range is the game's own player count.
        self.play([("leave 1", "error no game: send game F first"), ("players 4", "ok"),
                   ("game 0", "ok"), ("leave 5", 'error the seat "5" is out of range (1 to 4)'),
                   ("leave 4", "ok next 0"), ("drop 0 0", "ok next 1")])

    def test_go_needs_a_game_in_progress(self):
        self.play([("go", "error no game in progress"), ("game 0", "ok"),
                   ("drop 0 0", "ok next 1"), ("drop 1 0", "ok next 0"),
                   ("drop 0 0", "ok over 1"), ("go level 1", "error no game in progress")])


class Ending(EngineCase):
    def test_end_of_input_ends_with_status_0(self):
        self.play([("game 0", "ok")])
        # A last line without its newline is still answered.
        self.engine.send(b"drop 5 3")
        self.assertEqual(self.engine.close(), (0, b"ok next 1\n", b""))

    def test_quit_answers_ok_and_ends(self):
        self.play([("game 0", "ok")])
        # Lines after quit are not read.
        self.engine.send(b"quit\ndrop 5 3\n")
        self.assertEqual(self.engine.answer(), "ok")
        self.assertEqual(self.engine.proc.wait(timeout=ANSWER_WAIT), 0)
        self.assertEqual(self.engine.proc.stdout.read(), b"")

    def test_output_that_cannot_be_written(self):
        for args, stdin in (([], b"game 0\n"), (["--version"], b""), (["--help"], b"")):
            with open("/dev/full", "wb") as full:
                r = subprocess.run([ENGINE] + args, input=stdin, stdout=full,
                                   stderr=subprocess.PIPE, timeout=ANSWER_WAIT)
            self.assertEqual(r.returncode, 1, args)
            self.assertIn(b"cannot write the output", r.stderr, args)

    def test_input_that_cannot_be_read(self):
        # A folder opens, but every read of it fails: not a quiet end of input.
        fd = os.open(os.path.dirname(os.path.abspath(__file__)), os.O_RDONLY | os.O_DIRECTORY)
        try:
            r = subprocess.run([ENGINE], stdin=fd, capture_output=True, text=True,
                               timeout=ANSWER_WAIT)
        finally:
            os.close(fd)
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (1, "", "quarx-engine: cannot read the input\n"))

    def test_version_help_and_unknown_arguments(self):
        r = subprocess.run([ENGINE, "--version"], capture_output=True, text=True, timeout=30)
        self.assertEqual(r.returncode, 0)
        self.assertRegex(r.stdout, r"^quarx-engine \d+\.\d+(\.\d+)*\n$")
        r = subprocess.run([ENGINE, "--help"], capture_output=True, text=True, timeout=30)
        self.assertEqual(r.returncode, 0)
        self.assertTrue(r.stdout.startswith("Usage: quarx-engine"), r.stdout)
        r = subprocess.run([ENGINE, "--bogus"], capture_output=True, text=True, timeout=30)
        self.assertEqual((r.returncode, r.stdout), (2, ""))
        self.assertIn("--bogus", r.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
