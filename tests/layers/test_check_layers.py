#!/usr/bin/env python3
"""The include-direction check on a small tree: it names every include that
points up or sideways, a file in no layer and a header in no layer, and lets
downward includes, system headers and commented-out includes pass; a list of
known upward includes lets those pass and fails on a listed one that is gone."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_layers.py")

# By hand from the fixture's files and the layer table.
EXPECTED = [
    # the core may include nothing of the project
    "runtime/core/clock.h:2: runtime/core includes runtime/gfx/draw.h (runtime/gfx)",
    # a room that is in no layer
    "game/attic/old.cpp:1: in no layer; place its folder in LAYERS",
    # data sits below the screens' pieces
    "game/data/hiscore.h:3: game/data includes game/ui/text_item.h (game/ui)",
    # play and front stand side by side: neither includes the other
    "game/play/board.cpp:2: game/play includes game/front/title.h (game/front)",
    # the rules know nothing of the project, not even the core
    "game/rules/cell.h:4: game/rules includes runtime/core/clock.h (runtime/core)",
    # a header of a room the table does not know
    "game/shell/game.h:4: game/shell includes game/lobby/seat.h (in no layer)",
    # the replay tool stays on the rules
    "tools/replay/main.cpp:2: tools/replay includes game/play/replay.h (game/play)",
]


def run(root, *extra):
    return subprocess.run([sys.executable, CHECK, root, *extra], capture_output=True, text=True)


def main():
    failures = []
    upward = run(os.path.join(HERE, "fixtures", "upward"))
    if upward.returncode != 1:
        failures.append(f"upward fixture: exit {upward.returncode}, expected 1")
    got = upward.stdout.splitlines()
    if sorted(got) != sorted(EXPECTED):
        failures.append("upward fixture: missing %s, unexpected %s" %
                        (sorted(set(EXPECTED) - set(got)), sorted(set(got) - set(EXPECTED))))
    # A listed known include passes; a listed one that is gone fails.
    known = run(os.path.join(HERE, "fixtures", "upward"), "--known",
                os.path.join(HERE, "fixtures", "upward_known.txt"))
    board = "game/play/board.cpp:2: game/play includes game/front/title.h (game/front)"
    stale = ("game/ui/text_item.h:1: listed as known but no longer includes game/shell/game.h; "
             "drop it from the list")
    want = sorted([line for line in EXPECTED if line != board] + [stale])
    if known.returncode != 1 or sorted(known.stdout.splitlines()) != want:
        failures.append(f"known list: exit {known.returncode}, output {known.stdout!r}")
    # Without the faulty files the same tree passes.
    clean = run(os.path.join(HERE, "fixtures", "clean"))
    if clean.returncode != 0 or clean.stdout:
        failures.append(f"clean fixture: exit {clean.returncode}, output {clean.stdout!r}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
