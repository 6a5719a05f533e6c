"""The real game under Xvfb with the real media: every medium loads, the first
screen opens at the stored screen size, and the maintenance switches
remove the files before they are read.

Usage: test_media_startup.py <path to quarx>"""
import os
import sys
import unittest

from quarx_run import QuarxRun, loopback_probes

BINARY = None

MEDIA_LINE = ("media: 33 sprites, 2 fixed fonts, 4 proportional fonts, 5 samples, "
              "5 tunes, 2 models")


def write_crlf(path, lines):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write("".join(l + "\r\n" for l in lines).encode("latin-1"))


class MediaStartupTest(unittest.TestCase):
    def run_game(self, args=(), files=None):
        run = QuarxRun(BINARY, args=args, prepare=lambda home: self.prepare(home, files or {}))
        self.addCleanup(run.close)
        return run

    @staticmethod
    def prepare(home, files):
        for name, lines in files.items():
            write_crlf(os.path.join(home, ".vexel", "quarx", name), lines)
        # (A run that deletes its options file probes the build's own hosts.)
        loopback_probes(home)

    def test_every_medium_loads_and_the_first_screen_opens_at_the_stored_size(self):
        run = self.run_game(files={"OPTIONS.INI": ["[DISPLAY]", "SCREENWIDTH=800",
                                                   "SCREENHEIGHT=600"]})
        self.assertTrue(run.wait_for_line("title: menu open"), run.output())
        lines = run.lines()
        self.assertIn(MEDIA_LINE, lines)
        w, h, _, _ = run.window_geometry(run.window_id())
        self.assertEqual((w, h), (800, 600))
        out = run.output()
        for bad in ("{{", "NOT_FOUND", "* ERROR *", "Unable", "Unknown data code"):
            self.assertNotIn(bad, out)
        run.terminate()
        self.assertEqual(run.wait(), 0)

    def test_switches_remove_the_files_before_they_are_read(self):
        stored = {"OPTIONS.INI": ["[DISPLAY]", "SCREENWIDTH=800", "SCREENHEIGHT=600"],
                  "HISCORE.INI": ["[0]", "NAME0=Ann", "SCORE0=99"]}
        run = self.run_game(args=("deleteoptions", "DELETEHISCORES"), files=stored)
        # Without an options file the language is asked for before the media load.
        self.assertTrue(run.wait_for_line("language selection: dialog"), run.output())
        w, h, _, _ = run.window_geometry(run.window_id())
        self.assertEqual((w, h), (640, 480))  # the stored 800 x 600 was never read
        data = os.path.join(run.home, ".vexel", "quarx")
        self.assertFalse(os.path.exists(os.path.join(data, "OPTIONS.INI")))
        self.assertFalse(os.path.exists(os.path.join(data, "HISCORE.INI")))
        run.terminate()
        self.assertEqual(run.wait(), 0)


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main(verbosity=2)
