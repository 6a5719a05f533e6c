"""Screen frame figures of two builds measured in one run: bench_screens of
build A and of build B, taken in turns round after round (the shared machine's
load drifts; in turns, both builds meet the same drift), for the screens whose
name holds a word, drawn one way at one width. Prints per screen the median
ratio to the empty frame of each build over the rounds, and B's ratio over A's.

Usage: compare_screens.py <bench_screens of A> <bench_screens of B> <word> <way> <width> [rounds]
  way: direct or cached; width: 1440 or 640; word "" for every screen.
Run it under a display (xvfb-run)."""
import re
import statistics
import subprocess
import sys

ROW = re.compile(r"^  (.+?)\s+(\d+\.\d+) ms\s+(\d+\.\d+)x\s+(\d+\.\d+) ms\s+(\d+\.\d+)x$")


def one_run(binary, word, way, width):
    out = subprocess.run([binary, word, way, str(width)], capture_output=True, text=True,
                         timeout=1800).stdout
    ratios = {}
    for line in out.splitlines():
        m = ROW.match(line)
        if m:
            ratios[m.group(1)] = float(m.group(3) if way == "direct" else m.group(5))
    return ratios


def main():
    a, b, word, way, width = sys.argv[1:6]
    rounds = int(sys.argv[6]) if len(sys.argv) > 6 else 3
    seen = {"A": {}, "B": {}}
    for r in range(rounds):
        for name, binary in (("A", a), ("B", b)) if r % 2 == 0 else (("B", b), ("A", a)):
            for screen, ratio in one_run(binary, word, way, width).items():
                seen[name].setdefault(screen, []).append(ratio)
    print("%s at width %s, %d rounds in turns; median ratio to the empty frame" % (way, width, rounds))
    print("  %-30s %8s %8s %8s" % ("screen", "A", "B", "B / A"))
    for screen in seen["A"]:
        ra = statistics.median(seen["A"][screen])
        rb = statistics.median(seen["B"].get(screen, [float("nan")]))
        print("  %-30s %7.2fx %7.2fx %8.2f" % (screen, ra, rb, rb / ra))


if __name__ == "__main__":
    main()
