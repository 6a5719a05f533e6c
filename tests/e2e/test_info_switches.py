"""--help and --version of the real binary answer without a window (no display
is given at all), and a switch the game does not know is refused."""
import os
import re
import subprocess
import sys
import unittest

BINARY = sys.argv[1]
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


class InfoSwitches(unittest.TestCase):
    def test_help_version_and_unknown_switch(self):
        with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
            version = re.search(r"project\(Quarx VERSION ([0-9.]+)", f.read()).group(1)
        env = dict(os.environ, DISPLAY="", SDL_VIDEODRIVER="x11")
        cases = [
            (["--version"], 0, "quarx %s\n" % version, ""),
            (["--help"], 0, "DELETEOPTIONS", ""),
            (["deleteoptions", "--help"], 0, "Usage: quarx", ""),
            (["--window"], 2, "", "unknown option '--window'"),
        ]
        for args, status, out, err in cases:
            r = subprocess.run([BINARY, *args], capture_output=True, text=True, env=env,
                               timeout=20, cwd="/")
            self.assertEqual(r.returncode, status, (args, r.stdout, r.stderr))
            self.assertIn(out, r.stdout, args)
            self.assertIn(err, r.stderr, args)
            if status == 0:
                self.assertEqual(r.stderr, "", args)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
