#!/usr/bin/env python3
"""Runs two quarx-replay builds on the same scripts and reports every script
whose output, error text or exit status differs.

    compare_replay.py OLD_BINARY NEW_BINARY [CASES_DIR]

The scripts: every *.in of CASES_DIR (the hand-worked games), 400 random
scripts drawn from fixed seeds (board shapes, 2 to 4 players, every movement
system, weapons on and off, several games each, drops, weapons and skips,
now and then a cell off the board), and 18 boards filled to the brim whose
chains run to the repeat cut, each followed by the Exploder and more drops.
A speed change of the rules must leave every byte of the record as it was.
"""
import os
import random
import subprocess
import sys


def random_script(seed):
    rnd = random.Random(seed)
    lines = []
    w, h = rnd.choice([(640, 480), (480, 640), (500, 500), (800, 600)])
    lines.append(f"screen {w} {h}")
    players = rnd.randint(2, 4)
    lines.append(f"players {players}")
    lines.append("system " + rnd.choice(["original", "diagonal", "extended"]))
    lines.append("weapons " + rnd.choice(["on", "on", "off"]))
    cols, rows = (11, 7) if h < w else (7, 11)
    for _ in range(rnd.randint(1, 3)):
        lines.append(f"game {rnd.randrange(players)}")
        every_other_skip = rnd.random() < 0.3
        for m in range(rnd.randint(50, 900)):
            r = rnd.random()
            if r < 0.05:
                lines.append("skip")
            elif r < 0.12:
                lines.append(f"use {rnd.randrange(3)} {rnd.randrange(cols)} {rnd.randrange(rows)}")
            elif every_other_skip and m % 2 == 1:
                lines.append("skip")
            else:
                c = rnd.randrange(-1, cols + 1) if rnd.random() < 0.02 else rnd.randrange(cols)
                lines.append(f"drop {c} {rnd.randrange(rows)}")
    return "\n".join(lines) + "\n"


def full_board_script(system, column, row):
    # Seat 2 takes the bottom-right corner, seat 1 fills every other cell to
    # the brim while seat 2 skips; then the drop that sets the board off.
    lines = ["screen 640 480", "players 2", f"system {system}", "weapons on", "game 1", "drop 10 6"]
    for r in range(7):
        for c in range(11):
            if (c, r) == (10, 6):
                continue
            edge_col, edge_row = c in (0, 10), r in (0, 6)
            cap = 1 if (edge_col and edge_row) else (2 if (edge_col or edge_row) else 3)
            for _ in range(cap):
                lines += [f"drop {c} {r}", "skip"]
    lines += [f"drop {column} {row}", f"use 1 {column} {row}", "drop 10 6", f"drop {column} {row}"]
    return "\n".join(lines) + "\n"


def run(binary, script):
    p = subprocess.run([binary], input=script.encode(), capture_output=True, timeout=120)
    return p.returncode, p.stdout, p.stderr


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    old, new = sys.argv[1], sys.argv[2]
    scripts = []
    if len(sys.argv) == 4:
        d = sys.argv[3]
        for name in sorted(os.listdir(d)):
            if name.endswith(".in"):
                with open(os.path.join(d, name), encoding="utf-8") as f:
                    scripts.append((name, f.read()))
    for seed in range(400):
        scripts.append((f"random {seed}", random_script(seed)))
    for system in ["original", "diagonal", "extended"]:
        for c, r in [(5, 3), (0, 0), (3, 2), (9, 5), (1, 4), (7, 1)]:
            scripts.append((f"full {system} {c} {r}", full_board_script(system, c, r)))
    differing = 0
    for name, text in scripts:
        a, b = run(old, text), run(new, text)
        if a != b:
            differing += 1
            print(f"DIFFERS: {name} (exit {a[0]} vs {b[0]}, {len(a[1])} vs {len(b[1])} bytes out)")
    print(f"scripts {len(scripts)} differing {differing}")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
