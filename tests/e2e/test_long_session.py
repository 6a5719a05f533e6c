"""A short version of the long-session memory run (scripts/session-memory.py,
100 rounds under "make bench"): five rounds of quarx-screens' session over two
languages, each round a language and a screen-size change, the title menu,
the options and display dialogs, the hiscore screen and a single game of two
computer players to its podium. Rounds 1 and 2 meet each language and size
for the first time (caches warm up); round 3 and round 5 repeat round 1's, so
round 5 must end with exactly the textures and sprite slots of round 3, and
with the resident memory within 2 MB of it (the figures are printed).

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
    def test_repeated_rounds_leak_no_texture_no_sprite_slot_and_no_memory(self):
        screens = os.path.join(os.path.dirname(os.path.abspath(BINARY)), "quarx-screens")
        figures, failed = load_script().run_session(screens, 5, timeout=900, languages=2)
        self.assertIsNone(failed)
        for f in figures:
            print("figure: round %(round)d resident %(rss)d KiB, %(textures)d textures, "
                  "%(sprites)d sprite slots" % f)
        first, last = figures[2], figures[4]
        self.assertEqual(last["textures"], first["textures"])
        self.assertEqual(last["sprites"], first["sprites"])
        self.assertEqual(figures[0]["textures"], first["textures"])
        self.assertGreater(first["textures"], 0)
        self.assertLessEqual(last["rss"] - first["rss"], 2048)


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main(verbosity=2)
