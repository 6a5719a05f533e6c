#!/usr/bin/env python3
"""Start-up figures of the game: wall time from process start to the title
menu being interactive, minus the fixed waits (the one second each of the
three logos holds; nothing waits before the window opens), median of five
runs in a fresh HOME with the language already chosen; the CPU the process
used until then; and the resident memory at the title screen (median of the
five).
Needs a display (run under xvfb-run). Prints figures; never fails a build."""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from figure_home import run_to_title  # noqa: E402

FIXED_WAITS = 3.0


def process_cpu(pid):
    """Seconds of CPU the process (all its threads) has used so far: on a
    loaded machine a steadier figure of the start-up's work than wall time."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return None


def one_run(game):
    def at_title(pid, ready):
        cpu = process_cpu(pid)
        time.sleep(1.0)
        memory = {}
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                key = line.split(":")[0]
                if key in ("VmRSS", "VmHWM"):
                    memory[key] = line.split(":")[1].strip()
        return ready, memory, cpu

    result, _ = run_to_title(game, at_title)
    return result if result else (None, {}, None)


def main():
    game = os.path.abspath(sys.argv[1])
    times, cpus, residents, memory = [], [], [], {}
    for _ in range(5):
        ready, memory, cpu = one_run(game)
        if ready is None:
            print("the game did not reach the title menu")
            return 0
        times.append(ready - FIXED_WAITS)
        if cpu is not None:
            cpus.append(cpu)
        if memory.get("VmRSS"):
            residents.append(int(memory["VmRSS"].split()[0]))
    print("start to title menu, fixed waits (%.0f s) taken off: median %.0f ms (runs: %s)"
          % (FIXED_WAITS, statistics.median(times) * 1000,
             ", ".join("%.0f" % (t * 1000) for t in times)))
    if cpus:
        print("CPU used from start to title menu: median %.0f ms (runs: %s)"
              % (statistics.median(cpus) * 1000, ", ".join("%.0f" % (c * 1000) for c in cpus)))
    if residents:
        print("resident at the title screen: median %d kB (runs: %s)"
              % (statistics.median(residents), ", ".join(str(r) for r in residents)))
    print("at the title screen (last run): VmRSS %s, VmHWM %s"
          % (memory.get("VmRSS"), memory.get("VmHWM")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
