"""A short version of the long-session memory run (scripts/session-memory.py,
100 rounds under "make bench"): three rounds of quarx-screens' session, each a
language and a screen-size change, the title menu, the options and display
dialogs, the hiscore screen and a single game of two computer players to its
podium. Round 1 warms up; round 3 has round 1's screen size again, so it must
end with exactly the textures and sprite slots round 1 ended with, and with
the resident memory within a few megabytes (the figures are printed).

Usage: test_long_session.py <path to quarx>"""
import importlib.util
import os
import sys
import unittest

BINARY = None
HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "session-memory.py")


def load_script():
    spec = importlib.util.spec_from_file_location("session_memory", SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class LongSessionTest(unittest.TestCase):
    def test_three_rounds_leak_no_texture_no_sprite_slot(self):
        screens = os.path.join(os.path.dirname(os.path.abspath(BINARY)), "quarx-screens")
        figures, failed = load_script().run_session(screens, 3, timeout=900)
        self.assertIsNone(failed)
        for f in figures:
            print("figure: round %(round)d resident %(rss)d KiB, %(textures)d textures, "
                  "%(sprites)d sprite slots" % f)
        first, last = figures[0], figures[2]
        self.assertEqual(last["textures"], first["textures"])
        self.assertEqual(last["sprites"], first["sprites"])
        self.assertGreater(first["textures"], 0)
        self.assertLess(last["rss"] - first["rss"], 4096)


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main(verbosity=2)
