#!/usr/bin/env python3
"""Runs quarx-replay over the hand-worked cases of a folder.

Usage: run_replay_cases.py <path to quarx-replay> <cases folder>

Every case is <name>.in (fed to standard input) and <name>.out (the exact
standard output). A case that must fail also has <name>.err:
    status N
    <prefix that the error line on standard error starts with>
Without a .err file the tool must exit with status 0.
Exits 0 when every case passes, 1 otherwise (2 for bad arguments).
"""
import difflib
import os
import subprocess
import sys

TIME_LIMIT_SECONDS = 20


def read_expected_error(path):
    """Returns (status, prefix) from a .err file, or None when it is malformed."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if len(lines) < 2 or not lines[0].startswith("status "):
        return None
    try:
        status = int(lines[0][len("status ") :])
    except ValueError:
        return None
    prefix = lines[1]
    if not prefix:
        return None
    return status, prefix


def run_case(tool, folder, name):
    """Runs one case; returns a list of failure descriptions (empty on success)."""
    base = os.path.join(folder, name)
    problems = []
    try:
        with open(base + ".out", "rb") as f:
            expected_out = f.read()
    except OSError as e:
        return ["cannot read %s.out: %s" % (name, e)]
    expected_error = None
    if os.path.exists(base + ".err"):
        expected_error = read_expected_error(base + ".err")
        if expected_error is None:
            return ["%s.err is malformed (want 'status N' and a prefix line)" % name]

    with open(base + ".in", "rb") as stdin:
        try:
            result = subprocess.run(
                [tool],
                stdin=stdin,
                stdout=subprocess.PIPE,
                stderr=subprocess.PIPE,
                timeout=TIME_LIMIT_SECONDS,
            )
        except subprocess.TimeoutExpired:
            return ["no exit within %d s" % TIME_LIMIT_SECONDS]
        except OSError as e:
            return ["cannot start %s: %s" % (tool, e)]

    if result.stdout != expected_out:
        got = result.stdout.decode("utf-8", "replace").splitlines(keepends=True)
        want = expected_out.decode("utf-8", "replace").splitlines(keepends=True)
        diff = "".join(
            difflib.unified_diff(want, got, name + ".out (expected)", name + " (standard output)")
        )
        problems.append("standard output differs:\n" + diff)

    stderr_text = result.stderr.decode("utf-8", "replace")
    if expected_error is None:
        if result.returncode != 0:
            problems.append(
                "exit status %d, expected 0; standard error:\n%s" % (result.returncode, stderr_text)
            )
    else:
        status, prefix = expected_error
        if result.returncode != status:
            problems.append("exit status %d, expected %d" % (result.returncode, status))
        error_lines = [l for l in stderr_text.splitlines() if l.startswith("error line ")]
        if len(error_lines) != 1 or not error_lines[0].startswith(prefix):
            problems.append(
                "expected one error line starting with %r on standard error, got:\n%s"
                % (prefix, stderr_text)
            )
    return problems


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: %s <path to quarx-replay> <cases folder>\n" % argv[0])
        return 2
    tool, folder = argv[1], argv[2]
    if not os.access(tool, os.X_OK):
        sys.stderr.write("not an executable: %s\n" % tool)
        return 2
    names = sorted(f[: -len(".in")] for f in os.listdir(folder) if f.endswith(".in"))
    if not names:
        sys.stderr.write("no cases (*.in) in %s\n" % folder)
        return 2

    failed = []
    for name in names:
        problems = run_case(tool, folder, name)
        if problems:
            failed.append(name)
            print("FAIL %s" % name)
            for p in problems:
                print("  " + p.rstrip("\n").replace("\n", "\n  "))
        else:
            print("ok   %s" % name)
    print("%d of %d cases passed" % (len(names) - len(failed), len(names)))
    if failed:
        print("failed: " + " ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
