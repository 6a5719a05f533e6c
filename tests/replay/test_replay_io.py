"""quarx-replay reports input it could not read and output it could not write
with status 1 and a line on standard error, instead of passing a lost record
off as a complete replay.
  test_replay_io.py QUARX_REPLAY CASES_DIR"""
import os
import subprocess
import sys
import unittest

TOOL, CASES = sys.argv[1], sys.argv[2]


class ReplayInputOutput(unittest.TestCase):
    def run_tool(self, args, stdin, stdout):
        return subprocess.run([TOOL] + args, stdin=stdin, stdout=stdout,
                              stderr=subprocess.PIPE, text=True, timeout=30)

    def test_output_that_cannot_be_written(self):
        # /dev/full refuses every write with "no space left on device".
        game = os.path.join(CASES, "original_corner_chain.in")
        for args in ([], ["--version"], ["--help"]):
            with open(game, "rb") as stdin, open("/dev/full", "wb") as full:
                r = self.run_tool(args, stdin, full)
            self.assertEqual(r.returncode, 1, args)
            self.assertIn("cannot write the output", r.stderr, args)

    def test_input_that_cannot_be_read(self):
        # A folder opens, but every read of it fails.
        fd = os.open(CASES, os.O_RDONLY | os.O_DIRECTORY)
        try:
            r = self.run_tool([], fd, subprocess.PIPE)
        finally:
            os.close(fd)
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (1, "", "error: cannot read the input\n"))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
