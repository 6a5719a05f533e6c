"""Figures of the real game's frame pacing, printed: the CPU the quarx process
uses (all its threads, llvmpipe's included) on the idle title and on the play
screen waiting for a move, and the frames per second the game reports when it
ends. Run under Xvfb:

    xvfb-run -a -s "-screen 0 1600x1200x24" python3 tests/bench/game_pace.py build/quarx
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from quarx_run import QuarxRun, loopback_probes  # noqa: E402

SINGLE_GAME_BUTTON = (271, 268)
SEAT_ROW = {1: (160, 88), 2: (160, 187)}
START_BUTTON = (480, 460)
SAMPLE_SECONDS = 6.0


def prepare(home):
    folder = os.path.join(home, ".vexel", "quarx")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "OPTIONS.INI"), "wb") as f:
        f.write(b"[DISPLAY]\r\nUSESYSTEMPOINTER=1\r\n")
    loopback_probes(home)


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the line (11 and 12 after the name).
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_share(pid, seconds):
    before, start = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return 100.0 * (cpu_seconds(pid) - before) / (time.monotonic() - start)


def frames_line(run):
    for line in run.lines():
        if line.startswith("frames shown:"):
            return line
    return "(the game printed no frame count)"


def main(binary):
    run = QuarxRun(binary, prepare=prepare)
    try:
        if not run.wait_for_count("title: menu open", 1, timeout=60):
            raise SystemExit("the title did not open")
        run.find_window()
        time.sleep(1.0)
        print("idle title: %.0f%% of one core" % cpu_share(run.proc.pid, SAMPLE_SECONDS))
        run.click(SINGLE_GAME_BUTTON)
        time.sleep(1.0)
        run.click(SEAT_ROW[1])
        run.click(SEAT_ROW[2])
        run.click(START_BUTTON)
        time.sleep(2.0)
        print("play, awaiting a move: %.0f%% of one core" % cpu_share(run.proc.pid, SAMPLE_SECONDS))
        run.quit_with_alt_f4()
        for line in run.lines():
            if line.startswith("Vertical sync") or line.startswith("frames shown:"):
                print(line)
    finally:
        run.close()


if __name__ == "__main__":
    main(sys.argv[1])
