#!/usr/bin/env python3
"""Where the title screen's resident memory goes: starts the game in a fresh
HOME (language chosen, probes refused), waits until the title menu is open
and a second more, then reads /proc/PID/smaps and prints the resident and
anonymous kilobytes per mapping group (each shared library, the heap, other
anonymous mappings, stacks), largest first, with the totals of
/proc/PID/smaps_rollup; and, from one more run, the GL textures the game holds
there (its "textures:" lines with QUARX_TEXTURE_REPORT=1).

Usage: title-memory.py <path to quarx> [runs]   (default 1; with more, the
figures of each group are the median over the runs)
Needs a display (run under xvfb-run). Prints figures; never fails a build."""
import os
import re
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from figure_home import run_to_title  # noqa: E402


def group_of(name):
    """The group a mapping's name falls in: a library's base name without its
    version, or the kind of anonymous memory."""
    if not name:
        return "[anonymous]"
    if name.startswith("["):
        return "[stack]" if name.startswith("[stack") else name
    if name.startswith("/memfd:") or name.startswith("/dev/shm") or name.startswith("/SYSV"):
        return "[shared memory]"
    base = os.path.basename(name.split(" (deleted)")[0])
    return re.sub(r"\.so[.0-9]*$", ".so", base)


def read_smaps(pid):
    groups = {}
    current = None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            head = line.split()
            if not head:
                continue
            if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                fields = line.split(None, 5)
                current = groups.setdefault(group_of(fields[5].strip() if len(fields) > 5 else ""),
                                            {"Rss": 0, "Anonymous": 0, "Private_Dirty": 0})
            elif current is not None and head[0].rstrip(":") in current:
                current[head[0].rstrip(":")] += int(head[1])
    return groups


def read_rollup(pid):
    rollup = {}
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3 and parts[2] == "kB":
                rollup[parts[0].rstrip(":")] = int(parts[1])
    return rollup


def one_run(game):
    def at_title(pid, _):
        time.sleep(1.0)
        return read_smaps(pid), read_rollup(pid)

    result, _ = run_to_title(game, at_title)
    return (True, result[0], result[1]) if result else (False, {}, {})


def texture_report(game):
    """The game's own list of its textures at the title, from a run of its own:
    going through the whole sprite table makes its pages resident, which the
    memory runs must not see."""
    _, output = run_to_title(game, lambda pid, _: time.sleep(0.5),
                             env={"QUARX_TEXTURE_REPORT": "1"})
    return [line.decode("latin-1").strip() for line in output.splitlines()
            if line.startswith(b"textures:")]


def main():
    game = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    all_groups, rollups = [], []
    for _ in range(runs):
        reached, groups, rollup = one_run(game)
        if not reached:
            print("the game did not reach the title menu")
            return 0
        all_groups.append(groups)
        rollups.append(rollup)
    names = set()
    for g in all_groups:
        names.update(g)

    def median(name, key):
        return statistics.median(g.get(name, {}).get(key, 0) for g in all_groups)

    rows = sorted(names, key=lambda n: -median(n, "Rss"))
    print("%-36s %10s %10s %10s" % ("mapping", "Rss kB", "Anon kB", "PrivDirty"))
    for name in rows:
        rss = median(name, "Rss")
        if rss < 256:
            continue
        print("%-36s %10.0f %10.0f %10.0f"
              % (name[:36], rss, median(name, "Anonymous"), median(name, "Private_Dirty")))
    small = sum(median(n, "Rss") for n in rows if median(n, "Rss") < 256)
    print("%-36s %10.0f" % ("(the rest, each below 256 kB)", small))
    for key in ("Rss", "Pss", "Anonymous", "Shared_Clean", "Private_Clean", "Private_Dirty"):
        print("rollup %-14s %8.0f kB" % (key, statistics.median(r.get(key, 0) for r in rollups)))
    for line in texture_report(game):
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
