"""A short version of the long-session memory run (scripts/session-memory.py,
100 rounds under "make bench"): eight rounds of quarx-screens' session over two
languages, each round a language and a screen-size change, the title menu,
the options and display dialogs, the hiscore screen and a single game of two
computer players to its podium. The first rounds warm up (each language and
size met for the first time, the hiscore table and the records filling);
every odd round repeats round 1's language and size, every even one round
2's. Every round of a kind ends with exactly the textures and sprite slots of
the first of its kind, and round 8 with the resident memory within 2 MB of
round 6 (the figures are printed).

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
        figures, failed = load_script().run_session(screens, 8, timeout=900, languages=2)
        self.assertIsNone(failed)
        for f in figures:
            print("figure: round %(round)d resident %(rss)d KiB, %(textures)d textures, "
                  "%(sprites)d sprite slots" % f)
        self.assertEqual(len(figures), 8)
        for f in figures[2:]:
            kind = figures[(f["round"] - 1) % 2]
            self.assertEqual(f["textures"], kind["textures"], f)
            self.assertEqual(f["sprites"], kind["sprites"], f)
        self.assertGreater(figures[0]["textures"], 0)
        self.assertLessEqual(figures[7]["rss"] - figures[5]["rss"], 2048)


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main(verbosity=2)
