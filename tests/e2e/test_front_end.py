"""The whole game from its front end, under Xvfb with the real binary: the
language selection of a first start and the runs after it, the quit
question, and matches started from the title menu.

The runs use the game's own pointer, as players see it (the system pointer has
its one run in test_match_flow.py), point the start-up probe at a refused
loopback port, and set PEBBL_TRACE_LAYOUT so that the game prints where the toolkit
placed each dialog's widgets. Every click is a press, held 200 ms so that the
game sees it even when the machine is busy, then a release, with the window's
origin added.

Usage: test_front_end.py <path to quarx>"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from quarx_run import PATIENCE, QuarxRun, assert_in_order, latest_layout, loopback_probes

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "service"))
import hiscored_harness  # noqa: E402  (the service tests' own harness)

BINARY = None

# The title at 640 x 480: the centres of the buttons (league, single game,
# first to three, options; instructions, hiscores, quit).
BUTTON = {"league": (172, 268), "single": (271, 268), "series": (369, 268),
          "options": (468, 268), "instructions": (222, 366), "hiscores": (320, 366),
          "quit": (419, 366)}
SEAT_ROW = {1: (160, 88), 2: (160, 187)}
START_BUTTON = (480, 460)
BACK_BUTTON = (160, 460)
CELL_00 = (110, 114)
CELL_55 = (320, 240)  # (5, 3), the middle of the board
CELL_10 = (152, 114)
ASIDE = (620, 300)
ROW_HEIGHT = 24  # the toolkit's control height at the game's setting


def prepare_home(home):
    folder = os.path.join(home, ".vexel", "quarx")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "OPTIONS.INI")
    if not os.path.exists(path):
        with open(path, "wb") as f:
            f.write(b"[DISPLAY]\r\nUSESYSTEMPOINTER=0\r\n")
        loopback_probes(home)


def colours_in(path, x, y, width, height):
    """The colours ("#RRGGBB") of a rectangle of a screenshot."""
    out = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (width, height, x, y),
                          "+repage", "-format", "%c", "histogram:info:-"],
                         capture_output=True, text=True, check=True).stdout
    return {word[:7].upper() for line in out.splitlines() for word in line.split()
            if word.startswith("#")}


def options_file(home):
    with open(os.path.join(home, ".vexel", "quarx", "OPTIONS.INI"), "rb") as f:
        return f.read()


class FrontEndTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quarx-e2e-front-")
        self.addCleanup(shutil.rmtree, self.home, True)
        prepare_home(self.home)

    def start(self, language="en", lang="en_GB.UTF-8"):
        run = QuarxRun(BINARY, home=self.home, language=language,
                       env_extra={"PEBBL_TRACE_LAYOUT": "1", "LANG": lang})
        self.addCleanup(run.close)
        self.run_ = run
        return run

    def wait_line(self, line, count=1, timeout=PATIENCE):
        if self.run_.wait_for_count(line, count, timeout):
            return
        self.fail("no %r (%d) in:\n%s" % (line, count, self.run_.output()[-3000:]))

    def layouts(self):
        return self.run_.lines().count("pebbl layout end")

    def layout_with(self, widget, title=None, timeout=PATIENCE, after=0):
        """The latest dialog layout that holds `widget` (and has `title`),
        printed after the first `after` layouts."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            lines = self.run_.lines()
            if lines.count("pebbl layout end") <= after:
                time.sleep(0.05)
                continue
            found_title, widgets = latest_layout(lines)
            if widget in widgets and (title is None or found_title == title):
                return widgets
            time.sleep(0.05)
        self.fail("no layout with %r / %r:\n%s" % (widget, title, self.run_.output()[-3000:]))

    def click_widget(self, widget, title=None, settle=0.4, after=0):
        x, y, w, h, _ = self.layout_with(widget, title, after=after)[widget]
        self.run_.click((x + w // 2, y + h // 2), settle)

    # ---- the language selection ------------------------------------------------------------

    def test_the_first_start_asks_for_the_language_and_later_starts_do_not(self):
        # First start: the selection, in English for this machine's country.
        self.start(language=None)
        self.wait_line("language selection: dialog")
        self.run_.find_window()
        time.sleep(1.0)  # the dialog's first frames lay it out
        lists = self.layout_with("langlist", "Select your language")
        x, y, w, _, _ = lists["langlist"]
        self.run_.click((x + w // 2, y + ROW_HEIGHT + ROW_HEIGHT // 2))  # row 1: Deutsch
        widgets = self.layout_with("finished", "W\xe4hle deine Sprache")
        self.assertEqual(widgets["langlist"][4], 1)
        self.click_widget("dontShow", "W\xe4hle deine Sprache")  # ask again next time
        self.click_widget("finished", "W\xe4hle deine Sprache")
        self.wait_line("language selection: chosen de")
        self.wait_line("title: menu open")
        self.assertEqual(self.run_.quit_with_alt_f4(), 0)
        stored = options_file(self.home)
        self.assertIn(b"CONTLANG=de", stored)
        self.assertIn(b"DONTSHOW=0", stored)

        # Second start: asked again, with this machine's country's language
        # preselected; Deutsch once more, and "finished" with the box left
        # checked stores the choice for good.
        self.start(language=None)
        self.wait_line("language selection: dialog")
        self.run_.find_window()
        time.sleep(1.0)
        lists = self.layout_with("langlist", "Select your language")
        x, y, w, _, _ = lists["langlist"]
        self.run_.click((x + w // 2, y + ROW_HEIGHT + ROW_HEIGHT // 2))
        self.click_widget("finished", "W\xe4hle deine Sprache")
        self.wait_line("language selection: chosen de")
        self.wait_line("title: menu open")
        self.assertEqual(self.run_.quit_with_alt_f4(), 0)
        stored = options_file(self.home)
        self.assertIn(b"DONTSHOW=1", stored)

        # Third start: no selection, and the file is left as it was.
        self.start(language=None)
        self.wait_line("language selection: skipped")
        self.wait_line("title: menu open")
        self.run_.find_window()
        time.sleep(0.5)
        self.assertEqual(self.run_.quit_with_alt_f4(), 0)
        self.assertEqual(options_file(self.home), stored)

    def test_french_and_spanish_machines_preselect_their_language(self):
        for lang, code in (("fr_FR.UTF-8", "fr"), ("es_ES.UTF-8", "es")):
            with self.subTest(lang=lang):
                shutil.rmtree(os.path.join(self.home, ".vexel"), True)
                prepare_home(self.home)
                self.start(language=None, lang=lang)
                self.wait_line("language selection: dialog")
                self.run_.find_window()
                time.sleep(1.0)
                # The row of the machine's language is chosen.
                widgets = self.layout_with("langlist")
                self.assertEqual(widgets["langlist"][4], {"fr": 3, "es": 4}[code])
                self.click_widget("finished")
                self.wait_line("language selection: chosen " + code)
                self.wait_line("title: menu open")
                self.assertEqual(self.run_.quit_with_alt_f4(), 0)
                self.assertIn(b"CONTLANG=" + code.encode(), options_file(self.home))

    # ---- the quit question -------------------------------------------------------------------

    def test_quit_no_returns_to_the_menu_and_yes_ends_the_game(self):
        self.start()
        self.wait_line("title: menu open")
        self.run_.find_window()
        time.sleep(0.5)
        mark = self.layouts()
        self.run_.click(BUTTON["quit"])
        self.click_widget("noB", after=mark)
        # Faded back in, with the pointer reset: clicks count again.
        self.wait_line("title: menu back")
        self.assertIsNone(self.run_.proc.poll(), "'no' ended the game")
        mark = self.layouts()
        self.run_.click(BUTTON["quit"])
        self.click_widget("yesB", settle=0.1, after=mark)
        self.assertEqual(self.run_.wait(), 0)
        assert_in_order(self.run_.lines(), ["Shut down VXL", "vxl is shut down", "exit"])

    # ---- matches from the title ---------------------------------------------------------------

    def play_starter_wins(self):
        for cell in (CELL_00, CELL_10, CELL_00):
            self.run_.play(cell)
        self.end_of_game()

    def end_of_game(self):
        self.run_.end_of_game(ASIDE)

    def take_two_seats(self, click_seats=True):
        self.run_.wait_for_setup()
        if click_seats:  # the seats stay taken from one visit to the next
            self.run_.click_seat(SEAT_ROW[1], 1, "human")
            self.run_.click_seat(SEAT_ROW[2], 2, "human")
        self.run_.click(START_BUTTON)

    def test_matches_from_the_title(self):
        self.start()
        self.wait_line("title: menu open")
        self.run_.find_window()
        time.sleep(0.5)

        # "back" in the set-up returns to the menu.
        self.run_.click(BUTTON["single"])
        self.run_.wait_for_setup()
        self.run_.click(BACK_BUTTON)
        self.wait_line("title: menu open", 2)

        # A single game abandoned from the in-game menu: straight back to the
        # title, no results written.
        self.run_.click(BUTTON["single"])
        self.take_two_seats()
        self.run_.play(CELL_00)
        # Whoever's turn it is now opens the menu from the own panel, at the
        # top left (seat 1) or top right (seat 2); the other panel is no click.
        self.run_.wait_for_new_turn()
        self.run_.click((20, 10))
        self.run_.click((340, 10))
        # Asked first: "no" keeps the game, "yes" abandons it.
        mark = self.layouts()
        self.click_widget("abandonGame")
        self.click_widget("noB", after=mark)
        time.sleep(0.5)
        self.assertEqual(self.run_.lines().count("title: menu open"), 2)
        # Escape leaves the menu as "continue": the same player then plays a
        # cell, and on the next turn Escape opens the menu again.
        self.run_.xdotool("key", "Escape")
        time.sleep(0.5)
        self.run_.click(CELL_55)
        self.run_.wait_for_new_turn()
        mark = self.layouts()
        self.run_.xdotool("key", "Escape")
        self.layout_with("abandonGame", after=mark)
        time.sleep(0.5)
        mark = self.layouts()
        self.click_widget("abandonGame")
        self.click_widget("yesB", after=mark)
        self.wait_line("title: menu open", 3)
        self.assertFalse(os.path.exists(os.path.join(self.home, ".vexel", "quarx",
                                                     "HISCORE.INI")))

        # A league of three games with its standings, to the podium and back.
        self.run_.click(BUTTON["league"])
        self.take_two_seats(click_seats=False)
        for _ in range(3):
            self.run_.click_standings(ASIDE)
            self.play_starter_wins()
        self.run_.click_standings(ASIDE)  # the final standings
        self.run_.click_podium(ASIDE)
        self.wait_line("title: menu open", 4)
        with open(os.path.join(self.home, ".vexel", "quarx", "HISCORE.INI"), "rb") as f:
            hiscores = f.read()
        self.assertIn(b"[0]", hiscores)
        self.assertEqual(self.run_.quit_with_alt_f4(), 0)


    # ---- the options dialog ------------------------------------------------------------------

    def click_row(self, widget, row, title=None, after=0):
        x, y, w, _, _ = self.layout_with(widget, title, after=after)[widget]
        self.run_.click((x + w // 2, y + row * ROW_HEIGHT + ROW_HEIGHT // 2))

    def open_options(self):
        mark = self.layouts()
        self.run_.click(BUTTON["options"])
        self.layout_with("tab#3", after=mark)
        time.sleep(0.5)

    def test_options_cancel_keeps_the_file_and_a_new_size_is_saved(self):
        self.start()
        self.wait_line("title: menu open")
        self.run_.find_window()
        time.sleep(0.5)
        before = options_file(self.home)

        # A slider drag, a league count that the tab check refuses, a name
        # edit, then "exit without saving": the file is as it was.
        self.open_options()
        x, y, w, h, _ = self.layout_with("mVolVal")["mVolVal"]
        self.run_.xdotool("mousemove", str(self.run_.origin[0] + x + w // 2), str(self.run_.origin[1] + y + h // 2))
        self.run_.xdotool("mousedown", "1")
        time.sleep(0.2)
        self.run_.xdotool("mousemove", str(self.run_.origin[0] + x + w // 4), str(self.run_.origin[1] + y + h // 2))
        time.sleep(0.2)
        self.run_.xdotool("mouseup", "1")
        self.click_widget("tab#1")
        self.click_widget("nlgValue")
        self.run_.xdotool("key", "ctrl+a", "BackSpace", "2")
        mark = self.layouts()
        self.click_widget("tab#2")
        self.click_widget("okayB", after=mark)  # "...should be 3 - 17"
        self.click_widget("nlgValue")
        self.run_.xdotool("key", "ctrl+a", "BackSpace", "5")
        self.click_widget("tab#2")
        self.click_widget("player0Value")
        self.run_.xdotool("type", "Q")
        self.click_widget("tab#3")
        mark = self.layouts()
        self.click_widget("ews")
        self.wait_line("title: menu back")
        self.assertEqual(options_file(self.home), before)

        # A name the check refuses no longer traps the player: Escape leaves
        # without saving.
        self.open_options()
        self.click_widget("tab#1")
        self.click_widget("tab#2")
        self.click_widget("player1Value")
        self.run_.xdotool("key", "ctrl+a", "BackSpace")
        mark = self.layouts()
        self.click_widget("tab#0")
        self.click_widget("okayB", after=mark)  # "One or more player names are missing"
        time.sleep(0.3)
        self.run_.xdotool("key", "Escape")
        self.wait_line("options: left without saving", 2)
        self.wait_line("title: menu back", 2)
        self.assertEqual(options_file(self.home), before)

        # The upload box is the player's to switch; "restore defaults" asks
        # first, and "no" keeps the switched box for the save.
        self.open_options()
        x, y, w, h, select = self.layout_with("upl")["upl"]
        self.assertEqual(select, 0)  # the probe found no internet
        self.run_.click((x + 8, y + h // 2))
        self.click_widget("tab#1")
        self.click_widget("tab#2")
        self.click_widget("tab#3")
        mark = self.layouts()
        self.click_widget("rst")
        self.click_widget("noB", after=mark)
        self.click_widget("sav", settle=0.1)
        self.wait_line("options: saved")
        self.wait_line("title: menu back", 3)
        self.assertNotIn("options: defaults restored", self.run_.lines())
        self.assertIn(b"WEBUPLOAD=1", options_file(self.home))
        before = options_file(self.home)

        # 800 x 600 picked in the display dialog and saved: the whole game is
        # laid out again for it, without logos or language selection.
        self.open_options()
        mark = self.layouts()
        self.click_widget("dsp")
        self.click_row("sResValue", 1, after=mark)  # 640 x 480 | 800 x 600 | ...
        self.click_widget("bck")
        self.click_widget("tab#3")
        self.click_widget("sav", settle=0.1)
        self.wait_line("title: menu open", 2)
        wid = self.run_.window_id()
        self.assertEqual(self.run_.window_geometry(wid)[:2], (800, 600))
        self.assertEqual(sum(1 for l in self.run_.lines() if l.startswith("probe:")), 1)
        self.assertEqual(self.run_.lines().count("language selection: skipped"), 1)
        stored = options_file(self.home)
        self.assertIn(b"SCREENWIDTH=800", stored)
        self.assertIn(b"SCREENHEIGHT=600", stored)
        self.assertEqual(self.run_.quit_with_alt_f4(), 0)

        # The next run opens at 800 x 600.
        self.start()
        self.wait_line("title: menu open")
        wid = self.run_.window_id()
        self.assertEqual(self.run_.window_geometry(wid)[:2], (800, 600))
        self.assertEqual(self.run_.quit_with_alt_f4(), 0)

    # ---- the hiscore screens and the instructions ---------------------------------------------

    def test_hiscores_local_and_internet_and_the_instructions(self):
        build = os.path.dirname(os.path.abspath(BINARY))
        hiscored_harness.Paths.service = os.path.join(build, "quarx-hiscored")
        hiscored_harness.Paths.config = os.path.join(build, "quarx-hiscored.conf")
        folder = tempfile.mkdtemp(prefix="quarx-e2e-service-")
        self.addCleanup(shutil.rmtree, folder, True)
        service = hiscored_harness.Hiscored("sqlite:" + os.path.join(folder, "hiscores.db"),
                                            workdir=folder).start()
        self.addCleanup(service.stop)
        # One row in the service's league table, sent as the game sends it.
        hiscored_harness.Paths.upload_tool = os.path.join(build, "tests", "service",
                                                          "quarx-upload-tool")
        shared = hiscored_harness.Shared()
        cipher = hiscored_harness.encrypt(
            [(shared.key, shared.plain(b"Webby", 4321, b"DE", b"Linux (DESKTOP)", 0))])[0]
        status, _, body = hiscored_harness.get(service.port, hiscored_harness.upload_path(cipher))
        self.assertEqual((status, body), (200, b"OK+"))
        with open(os.path.join(self.home, ".vexel", "quarx", "OPTIONS.INI"), "ab") as f:
            f.write(b"host=127.0.0.1:%d\r\n" % service.port)
        with open(os.path.join(self.home, ".vexel", "quarx", "HISCORE.INI"), "wb") as f:
            for table in range(3):
                f.write(b"[%d]\r\nNAME0=Tab%d\r\nSCORE0=%d\r\n" % (table, table, 100 + table))
        self.start()
        self.wait_line("title: menu open")
        self.run_.find_window()
        time.sleep(0.5)

        # The three local tables, then the internet's, then the local ones again.
        mark = self.layouts()
        self.run_.click(BUTTON["hiscores"])
        self.layout_with("mode", after=mark)
        # The rows show (drawn once off screen, copied into each frame): the
        # first row's dark grey band under the title, its name in cyan.
        time.sleep(0.5)
        shot = self.run_.screenshot("hiscores-local")
        left = colours_in(shot, 0, 40, 3, 60)
        self.assertIn("#202020", left)
        self.assertIn("#00FFFF", colours_in(shot, 200, 40, 240, 60))
        for _ in range(3):
            self.click_widget("mode")
        self.click_widget("locWeb")  # the internet table of the league
        self.click_widget("mode")
        time.sleep(0.5)
        fetches = service.log().count("fetch")
        self.assertGreaterEqual(fetches, 2, service.log())
        # The service gone: empty rows and no message.
        service.stop()
        self.click_widget("mode")
        time.sleep(1.0)
        title, _ = latest_layout(self.run_.lines())
        self.assertNotEqual(title, "* !!! *")
        self.click_widget("back")
        self.wait_line("title: menu back")

        # The instructions: the chapters in view shown, a picture opened and
        # closed (the window tests page every chapter of every language).
        mark = self.layouts()
        self.run_.click(BUTTON["instructions"])
        widgets = self.layout_with("chapList", after=mark)
        with open(os.path.join(build, "Media", "Instructions", "en", "chapters.txt"), "rb") as f:
            chapters = [l for l in f.read().splitlines()[:-1] if l.count(b",") == 1]
        self.assertGreater(len(chapters), 1)
        visible = widgets["chapList"][3] // ROW_HEIGHT  # the rest would need the scroll bar
        for k in range(min(len(chapters), visible)):
            self.click_row("chapList", k)
        self.click_row("chapList", 0)
        mark = self.layouts()
        self.click_row("pictList", 0)
        self.click_widget("pickBack", after=mark)
        self.click_widget("backWidget")
        self.wait_line("title: menu back", 2)
        self.assertIsNone(self.run_.proc.poll())
        self.assertEqual(self.run_.quit_with_alt_f4(), 0)


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main(verbosity=2)
