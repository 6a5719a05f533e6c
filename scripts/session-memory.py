#!/usr/bin/env python3
"""Memory over a long session: runs "quarx-screens session <rounds>" (each
round switches language and screen size, shows the title menu, the options
and display dialogs and the hiscore screen, and plays a single game of two
computer players to its podium) in a fresh HOME, and prints resident memory,
live GL textures and used sprite slots after the first round (the warm-up)
and at the end, with the growth between them, and the growth from round 10,
the first round that repeats a language and screen size an earlier round
had (the first meeting of each warms caches up).

Usage: session-memory.py <path to quarx-screens> [rounds]   (default 100)
Needs a display (run under xvfb-run). Prints figures; exits 1 only when the
run itself failed."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from figure_home import prepare  # noqa: E402


def run_session(binary, rounds, timeout, languages=5, start=None):
    """The rounds' figures: a list of dicts (round, rss KiB, textures, sprites),
    and the log's tail when the run failed (else None). The figures of the start
    (round 0, before the first round) go into the dict `start` when one is given."""
    home = tempfile.mkdtemp(prefix="quarx-session-")
    try:
        prepare(home)
        env = dict(os.environ, HOME=home, LANG="en_GB.UTF-8")
        env.setdefault("SDL_AUDIODRIVER", "dummy")
        log_path = os.path.join(home, "session.log")
        with open(log_path, "wb") as log:
            proc = subprocess.Popen([binary, "session", str(rounds), "languages=%d" % languages,
                                     "seed=7"], stdout=log,
                                    stderr=subprocess.STDOUT, env=env, cwd=home)
            try:
                proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        with open(log_path, "rb") as f:
            text = f.read().decode("latin-1")
        figures = []
        for line in text.splitlines():
            parts = line.split()
            if len(parts) == 8 and parts[0] == "round":
                figure = {"round": int(parts[1]), "rss": int(parts[3]),
                          "textures": int(parts[5]), "sprites": int(parts[7])}
                if figure["round"] > 0:
                    figures.append(figure)
                elif start is not None:
                    start.update(figure)
        failed = None if proc.returncode == 0 and len(figures) == rounds else text[-3000:]
        return figures, failed
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    binary = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    started = time.monotonic()
    start = {}
    figures, failed = run_session(binary, rounds, timeout=rounds * 600, start=start)
    if failed:
        print("the session did not finish its %d rounds:\n%s" % (rounds, failed))
        return 1
    first, last = figures[0], figures[-1]
    # Every language meets every screen size within the first ten rounds:
    # from there on a round only repeats what an earlier one did.
    settled = figures[min(9, len(figures) - 1)]
    print("%d rounds (a match, every screen, a language and a screen-size change each) in %.0f s"
          % (rounds, time.monotonic() - started))
    if start:
        print("at the start: resident %d KiB, %d textures, %d sprite slots"
              % (start["rss"], start["textures"], start["sprites"]))
    print("after round 1: resident %d KiB, %d textures, %d sprite slots"
          % (first["rss"], first["textures"], first["sprites"]))
    print("after round %d: resident %d KiB, %d textures, %d sprite slots"
          % (last["round"], last["rss"], last["textures"], last["sprites"]))
    print("growth: resident %+d KiB, textures %+d, sprite slots %+d"
          % (last["rss"] - first["rss"], last["textures"] - first["textures"],
             last["sprites"] - first["sprites"]))
    print("growth from round %d (every language and size seen) to round %d: resident %+d KiB, "
          "textures %+d, sprite slots %+d"
          % (settled["round"], last["round"], last["rss"] - settled["rss"],
             last["textures"] - settled["textures"], last["sprites"] - settled["sprites"]))
    sixth = figures[min(5, len(figures) - 1)]
    print("after round %d: resident %d KiB, %d textures, %d sprite slots"
          % (sixth["round"], sixth["rss"], sixth["textures"], sixth["sprites"]))
    if start:
        print("growth from the start to round %d: resident %+d KiB, textures %+d, sprite slots %+d"
              % (last["round"], last["rss"] - start["rss"], last["textures"] - start["textures"],
                 last["sprites"] - start["sprites"]))
    print("resident KiB by round: " + " ".join(str(f["rss"]) for f in figures))
    return 0


if __name__ == "__main__":
    sys.exit(main())
