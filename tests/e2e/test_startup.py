"""The real game under Xvfb, as a player meets its start and its end: the
window with its name and size, the title screen with its picture and the
menu's words, and the ways it ends (the quit event the close button sends,
Escape that does not end it, Left Alt + F4 that does).

The game runs with QUARX_TRACE_TEXT set: it then prints the texts each shown
frame draws (place, size, colour, words) whenever they change. The word a
hovered menu button shows at the bottom is read from that trace and found as
ink of its colour on a screenshot of the window. With PEBBL_TRACE_LAYOUT it
prints every dialog it lays out, so a question that opened would show.

Usage: test_startup.py <path to quarx>"""
import os
import re
import subprocess
import sys
import time
import unittest

from quarx_run import QuarxRun, loopback_probes, text_frames

BINARY = None
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

# The title's buttons at 640 x 480, left to right and top to bottom, and the
# word of the language file each one shows while the pointer is over it.
MENU = [((172, 268), "leaguegame"), ((271, 268), "singlegame"), ((369, 268), "upto3"),
        ((468, 268), "options"), ((222, 365), "instructions"), ((320, 365), "hiscores"),
        ((419, 365), "quitgame")]


def english_words():
    """The shipped English words, as the language file beside the game has them."""
    path = os.path.join(os.path.dirname(os.path.abspath(BINARY)), "Media", "Language.INI")
    words, section = {}, None
    with open(path, "rb") as f:
        for raw in f.read().decode("latin-1").splitlines():
            line = raw.strip()
            if line.startswith("[") and line.endswith("]"):
                section = line[1:-1]
            elif section == "en" and "=" in line:
                key, value = line.split("=", 1)
                words.setdefault(key, value)
    return words


class StartupTest(unittest.TestCase):
    def setUp(self):
        self.run_ = QuarxRun(BINARY, prepare=loopback_probes,
                             env_extra={"QUARX_TRACE_TEXT": "1", "PEBBL_TRACE_LAYOUT": "1"})
        self.words = english_words()

    def tearDown(self):
        self.run_.close()

    def title_shown(self):
        """Waits for the title menu; the window's id, its geometry kept."""
        self.assertTrue(self.run_.wait_for_line("title: menu open"), self.run_.output()[-3000:])
        wid = self.run_.find_window()
        self.geometry = self.run_.window_geometry(wid)
        return wid

    def screenshot(self, wid):
        """The window's pixels now, as a lookup function (x, y) -> (r, g, b)."""
        path = os.path.join(self.run_.home, "shot.png")
        subprocess.run(["import", "-window", wid, path], check=True)
        width, height = self.geometry[:2]
        raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                             capture_output=True).stdout
        self.assertEqual(len(raw), width * height * 3)

        def pixel(x, y):
            i = (y * width + x) * 3
            return raw[i], raw[i + 1], raw[i + 2]
        return pixel

    def hover(self, point, word):
        """The pointer onto a menu button; waits (bounded) for a frame whose
        only text is the button's word, and returns that text's trace."""
        want = self.words[word]
        seen = len(text_frames(self.run_.lines()))
        x, y = point
        self.run_.xdotool("mousemove", str(self.geometry[2] + x), str(self.geometry[3] + y))
        deadline = time.time() + 30
        while time.time() < deadline:
            for frame in text_frames(self.run_.lines())[seen:]:
                if [t[5] for t in frame] == [want]:
                    return frame[0]
            self.assertIsNone(self.run_.proc.poll(),
                              "the game ended:\n" + self.run_.output()[-3000:])
            time.sleep(0.05)
        self.fail("hovering %r never showed %r" % (point, want))

    def assert_ink(self, pixel, item):
        """Ink of the text's colour lies in its traced rectangle."""
        x, y, w, h, colour, text = item
        want = tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))
        width, height = self.geometry[:2]
        found = sum(1 for yy in range(max(y, 0), min(y + h, height))
                    for xx in range(max(x, 0), min(x + w, width))
                    if all(abs(pixel(xx, yy)[i] - want[i]) <= 60 for i in range(3)))
        self.assertGreater(found, 3, "%r is not on the screen" % (item,))

    def assert_ended_well(self, status):
        self.assertEqual(status, 0, self.run_.output()[-3000:])
        self.assertNotIn("VXL Error", self.run_.output())
        r = subprocess.run(["xdotool", "search", "--name", "^Quarx"], capture_output=True,
                           text=True)
        self.assertEqual(r.stdout.split(), [], "the window outlived the game")

    def test_title_screen_and_the_close_buttons_quit(self):
        wid = self.title_shown()
        with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
            version = re.search(r"project\(Quarx VERSION ([0-9.]+)", f.read()).group(1)
        name = subprocess.run(["xdotool", "getwindowname", wid], capture_output=True,
                              text=True, check=True).stdout.strip()
        self.assertEqual(name, "Quarx - %s" % version)
        self.assertEqual(self.geometry[:2], (640, 480))

        # Every button of the menu shows its word in the language chosen at
        # the bottom while the pointer is over it.
        for point, word in MENU:
            item = self.hover(point, word)
        # On the screen: the last word in its colour, and the title picture
        # covering the top of the window (nothing black in its band, which has
        # many colours).
        pixel = self.screenshot(wid)
        self.assert_ink(pixel, item)
        band = [pixel(x, y) for y in range(0, 150, 3) for x in range(0, 640, 4)]
        self.assertTrue(all(max(p) > 0 for p in band), "the title picture is not shown")
        self.assertGreater(len(set(band)), 500)

        # What the close button and SIGTERM deliver: an SDL quit event.
        self.run_.terminate()
        self.assert_ended_well(self.run_.wait())

    def test_escape_does_not_quit_but_alt_f4_does(self):
        self.title_shown()
        # The title opens the screen a second time (the size from the options):
        # the driver's report, extension list and all, is in the log once.
        self.assertEqual(sum(1 for l in self.run_.lines() if l.startswith("Extensions : ")), 1)
        # Escape held down while the game shows frames (a newly hovered
        # button's word appears meanwhile), then let go: the game goes on
        # showing the title and answering the pointer, and asks nothing.
        self.hover(MENU[0][0], MENU[0][1])
        self.run_.xdotool("keydown", "Escape")
        try:
            self.hover(MENU[1][0], MENU[1][1])
        finally:
            self.run_.xdotool("keyup", "Escape")
        self.hover(MENU[2][0], MENU[2][1])
        self.assertIsNone(self.run_.proc.poll(), "Escape ended the game")
        self.assertFalse([l for l in self.run_.lines() if l.startswith("pebbl layout: ")],
                         "a dialog opened")
        self.assert_ended_well(self.run_.quit_with_alt_f4())


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main(verbosity=2)
