"""The real game under Xvfb, played with the mouse: from the title through the
player set-up, a single game to its podium and back to the title, the results in HISCORE.INI; and a
league and a series through the screens test entry.

On the 640 x 480 board of 11 x 7 cells of 42 pixels (origin 89, 93), whoever
starts wins with three clicks: the corner (0, 0), the other player's (1, 0)
beside it, the corner again, which explodes and captures the only other ball.

The runs use the game's own pointer, as players see it; the single game from
the title is played once more with the system pointer (an option of the game),
the one run that keeps it.

Usage: test_match_flow.py <path to quarx>"""
import os
import re
import shutil
import sys
import tempfile
import time
import unittest

from quarx_run import PATIENCE, QuarxRun, latest_layout, loopback_probes

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "service"))
import hiscored_harness  # noqa: E402  (the service tests' own harness)

BINARY = None

CELL_00 = (110, 114)
CELL_10 = (152, 114)
# Off the board, the panels and the weapon icons: a click there does nothing
# during play, and goes on from the standings and the podium.
ASIDE = (620, 300)
# The title's "single game" button at 640 x 480.
SINGLE_GAME_BUTTON = (271, 268)
# The player set-up at 640 x 480: rows of 99 pixels from y 39, the start
# button on the right half of the bar at the bottom.
SEAT_ROW = {1: (160, 88), 2: (160, 187)}
START_BUTTON = (480, 460)


def read_ini(path):
    sections, current = {}, None
    with open(path, "rb") as f:
        for raw in f.read().decode("latin-1").splitlines():
            line = raw.strip()
            if line.startswith("[") and line.endswith("]"):
                current = sections.setdefault(line[1:-1], {})
            elif "=" in line and current is not None:
                key, value = line.split("=", 1)
                current[key.upper()] = value
    return sections


def prepare_options(home, service_port=None, system_pointer=False):
    folder = os.path.join(home, ".vexel", "quarx")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "OPTIONS.INI"), "wb") as f:
        f.write(b"[DISPLAY]\r\nUSESYSTEMPOINTER=%d\r\n" % (1 if system_pointer else 0))
        if service_port:
            f.write(b"[INTERNET]\r\nWEBUPLOAD=1\r\n")
    loopback_probes(home)
    if service_port:
        # Appended after the probe keys, in the same read-only section.
        with open(os.path.join(folder, "OPTIONS.INI"), "ab") as f:
            f.write(b"host=127.0.0.1:%d\r\n" % service_port)


class MatchFlowTest(unittest.TestCase):
    def start(self, binary, args=(), service_port=None, system_pointer=False, prepare=None,
              env_extra=None):
        def ready(home):
            prepare_options(home, service_port, system_pointer)
            if prepare:
                prepare(home)
        run = QuarxRun(binary, args=args, prepare=ready, env_extra=env_extra)
        self.addCleanup(run.close)
        self.run_ = run
        return run

    def play_starter_wins(self):
        for cell in (CELL_00, CELL_10, CELL_00):
            self.run_.play(cell)
        self.end_of_game()

    def end_of_game(self):
        self.run_.end_of_game(ASIDE)

    def hiscores(self):
        return read_ini(os.path.join(self.run_.home, ".vexel", "quarx", "HISCORE.INI"))

    def play_single_game(self):
        self.assertTrue(self.run_.wait_for_count("title: menu open", 1), self.run_.output())
        self.run_.find_window()
        time.sleep(0.5)
        self.run_.click(SINGLE_GAME_BUTTON)
        self.run_.wait_for_setup()
        self.run_.click_seat(SEAT_ROW[1], 1, "human")
        self.run_.click_seat(SEAT_ROW[2], 2, "human")
        self.run_.click(START_BUTTON)
        self.play_starter_wins()
        self.run_.click_podium(ASIDE)
        self.assertTrue(self.run_.wait_for_count("title: menu open", 2), self.run_.output())

    def test_a_single_game_from_the_set_up_to_the_podium_and_back(self):
        # The one run with the system pointer: it must keep working too.
        self.start(BINARY, system_pointer=True)
        self.play_single_game()
        table = self.hiscores()["1"]
        self.assertEqual(sorted(int(table["SCORE%d" % i]) for i in (0, 1)), [1, 8])
        self.assertEqual({table["NAME0"], table["NAME1"]}, {"Plyr1", "Plyr2"})
        self.assertEqual(table["PLATFORM0"], "Linux (DESKTOP)")
        self.assertEqual(table["PLATFORM1"], "Linux (DESKTOP)")
        self.assertEqual(table["NAME2"], "-----")
        self.assertEqual(self.run_.quit_with_alt_f4(), 0)

    def test_with_uploads_allowed_the_service_gets_every_result(self):
        build = os.path.dirname(os.path.abspath(BINARY))
        hiscored_harness.Paths.service = os.path.join(build, "quarx-hiscored")
        hiscored_harness.Paths.config = os.path.join(build, "quarx-hiscored.conf")
        folder = tempfile.mkdtemp(prefix="quarx-e2e-service-")
        self.addCleanup(shutil.rmtree, folder, True)
        service = hiscored_harness.Hiscored("sqlite:" + os.path.join(folder, "hiscores.db"),
                                            workdir=folder).start()
        self.addCleanup(service.stop)
        self.start(BINARY, service_port=service.port)
        self.play_single_game()
        status, _, body = hiscored_harness.get(service.port, hiscored_harness.fetch_path(1))
        self.assertEqual(status, 200, service.log())
        rows = [piece.split(b",") for piece in body.split(b"|")]
        # rank, name, score, country, platform; the winner first.
        self.assertEqual([(r[0], r[2], r[4]) for r in rows],
                         [(b"1", b"8", b"Linux (DESKTOP)"), (b"2", b"1", b"Linux (DESKTOP)")])
        self.assertEqual({r[1] for r in rows}, {b"Plyr1", b"Plyr2"})
        self.assertEqual(self.run_.quit_with_alt_f4(), 0)

    def test_results_that_cannot_be_saved_are_told_once(self):
        # HISCORE.INI is a folder: no table can be written over it.
        def block(home):
            os.makedirs(os.path.join(home, ".vexel", "quarx", "HISCORE.INI"))
        self.start(BINARY, prepare=block, env_extra={"PEBBL_TRACE_LAYOUT": "1"})
        self.assertTrue(self.run_.wait_for_count("title: menu open", 1), self.run_.output())
        self.run_.find_window()
        time.sleep(0.5)
        self.run_.click(SINGLE_GAME_BUTTON)
        self.run_.wait_for_setup()
        self.run_.click_seat(SEAT_ROW[1], 1, "human")
        self.run_.click_seat(SEAT_ROW[2], 2, "human")
        self.run_.click(START_BUTTON)
        self.play_starter_wins()
        where = os.path.join(self.run_.home, ".vexel", "quarx", "HISCORE.INI")
        told = "message: Your results could not be saved to " + where
        self.assertTrue(self.run_.wait_for_count(told, 1), self.run_.output()[-3000:])
        deadline = time.time() + PATIENCE
        while time.time() < deadline:
            title, widgets = latest_layout(self.run_.lines())
            if title == "* !!! *" and "button" in widgets:
                break
            time.sleep(0.1)
        self.assertEqual(title, "* !!! *", self.run_.output()[-3000:])
        x, y, w, h, _ = widgets["button"]
        self.run_.click((x + w // 2, y + h // 2))
        self.run_.click_podium(ASIDE)
        self.assertTrue(self.run_.wait_for_count("title: menu open", 2), self.run_.output())
        self.assertEqual(self.run_.lines().count(told), 1)
        self.assertTrue(os.path.isdir(where))
        self.assertEqual(self.run_.quit_with_alt_f4(), 0)

    def screens(self):
        return os.path.join(os.path.dirname(os.path.abspath(BINARY)), "quarx-screens")

    def results(self):
        found = []
        for line in self.run_.lines():
            m = re.fullmatch(r"result (\d) (\S+) (\d+) (-?\d+)", line)
            if m:
                found.append((int(m.group(1)), m.group(2), int(m.group(3)), int(m.group(4))))
        return found

    def test_a_league_of_three_through_the_screens_entry(self):
        self.start(self.screens(), args=("match", "0", "1", "2", "seed=3"))
        self.assertTrue(self.run_.wait_for_count("start match", 1), self.run_.output())
        self.run_.find_window()
        for _ in range(3):
            self.run_.click_standings(ASIDE)
            self.play_starter_wins()
        self.run_.click_standings(ASIDE)  # the final standings
        self.assertTrue(self.run_.wait_for_count("PlayMatch 10", 1), self.run_.output())
        self.run_.click_podium(ASIDE)
        self.assertEqual(self.run_.wait(), 0, self.run_.output())
        results = self.results()
        self.assertEqual(len(results), 2, self.run_.output())
        # Three games of 8 for the winner and 1 for the loser.
        self.assertEqual(sum(r[2] for r in results), 27)
        self.assertEqual([r[3] for r in results], [1, 2])
        table = self.hiscores()["0"]
        self.assertEqual(sorted(int(table["SCORE%d" % i]) for i in (0, 1)),
                         sorted(r[2] for r in results))

    def series_decided(self):
        """After the standings' click: True once the match has ended, False
        once the next game's first turn has begun."""
        deadline = time.time() + PATIENCE
        while time.time() < deadline:
            lines = self.run_.lines()
            if "PlayMatch 10" in lines:
                return True
            if sum(1 for l in lines if l.startswith("turn: ")) > self.run_.turns:
                return False
            time.sleep(0.05)
        self.fail("neither the match's end nor a new game:\n" + self.run_.output()[-3000:])

    def test_a_series_through_the_screens_entry(self):
        self.start(self.screens(), args=("match", "2", "1", "2", "seed=8"))
        self.assertTrue(self.run_.wait_for_count("start match", 1), self.run_.output())
        self.run_.find_window()
        for _ in range(5):  # someone has three wins after five games at the latest
            self.run_.click_standings(ASIDE)
            if self.series_decided():
                break
            self.play_starter_wins()
        else:
            self.run_.click_standings(ASIDE)
        self.assertTrue(self.run_.wait_for_count("PlayMatch 10", 1), self.run_.output())
        self.run_.click_podium(ASIDE)
        self.assertEqual(self.run_.wait(), 0, self.run_.output())
        results = self.results()
        self.assertEqual(len(results), 2, self.run_.output())
        self.assertIn("2", self.hiscores())


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main(verbosity=2)
