#!/usr/bin/env python3
"""The start-up as a timeline: runs the game once in a fresh HOME (language
chosen, probes refused) and prints each line of its log as it arrives, with
the milliseconds since the process started and the CPU the process had used
by then, until the title menu is open. A line stands
for the moment the step it names began or ended; the gaps are where the time
went.

Usage: startup-timeline.py <path to quarx>
Needs a display (run under xvfb-run). Prints figures; never fails a build."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from figure_home import prepare, stop  # noqa: E402


def process_cpu_ms(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return float("nan")


def main():
    game = os.path.abspath(sys.argv[1])
    home = tempfile.mkdtemp(prefix="quarx-timeline-")
    try:
        prepare(home)
        env = dict(os.environ, HOME=home)
        env.setdefault("SDL_AUDIODRIVER", "dummy")
        start = time.monotonic()
        proc = subprocess.Popen([game], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                env=env)
        print("%8s %8s  %s" % ("wall ms", "cpu ms", "line"))
        for raw in proc.stdout:
            now = (time.monotonic() - start) * 1000
            line = raw.decode("latin-1").rstrip()
            print("%8.1f %8.0f  %s" % (now, process_cpu_ms(proc.pid), line[:100]))
            if "title: menu open" in line:
                break
        stop(proc)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
