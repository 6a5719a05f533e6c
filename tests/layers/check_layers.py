#!/usr/bin/env python3
"""Fails when an #include "..." in runtime/, gui/, game/ or tools/replay/ points
up a layer.

Every source file belongs to the layer of the longest folder prefix in LAYERS;
it may include files of its own layer and of the layers that layer lists, and
nothing else of the project. Includes outside the project's folders (system
headers, the generated quarx/version.h) are not checked. A file in a folder
that no layer names fails too, so a new room has to be placed in the table.

Usage: check_layers.py [ROOT] [--known FILE]   (ROOT defaults to the repository)
Prints one line per upward include, "file:line: <layer> includes <header>
(<layer of the header>)", and exits 1 when there is any. FILE lists upward
includes that are known and still to be removed, one "file header" pair a
line (# starts a comment): those pass, and a listed pair that no longer
occurs fails, so the list only ever shrinks.
"""
import os
import re
import sys

CORE = "runtime/core"
RUNTIME_LOW = ["runtime/core", "runtime/gfx", "runtime/audio", "runtime/input", "runtime/net"]
RUNTIME = RUNTIME_LOW + ["runtime/app"]
GUI = RUNTIME + ["gui"]

# layer -> the layers it may include, besides itself. Lowest first.
LAYERS = {
    # Vexel: the core knows nothing else; the device layers know the core;
    # the application layer (start-up, the frame loop's pauses) sits on them.
    "runtime/core": [],
    "runtime/gfx": [CORE],
    "runtime/audio": [CORE],
    "runtime/input": [CORE],
    "runtime/net": [CORE],
    "runtime/app": RUNTIME_LOW,
    # Pebbl, on the whole runtime.
    "gui": RUNTIME,
    # The game's rooms. The rules use the standard library only.
    "game/rules": [],
    # The computer opponent searches on the rules alone.
    "game/ai": ["game/rules"],
    "game/data": GUI + ["game/rules"],
    # Online play's session: the service's address from the options, the
    # runtime's HTTP client and JSON; the screens above may use it.
    "game/online": GUI + ["game/rules", "game/data"],
    "game/ui": GUI + ["game/rules", "game/data"],
    "game/play": GUI + ["game/rules", "game/ai", "game/data", "game/ui", "game/online"],
    "game/front": GUI + ["game/rules", "game/data", "game/ui", "game/online"],
    "game/shell": GUI + ["game/rules", "game/ai", "game/data", "game/ui", "game/play",
                         "game/front", "game/online"],
    # The headless replay tool: the rules and the core, no window.
    "tools/replay": [CORE, "game/rules"],
    # The engine tool: the rules and the computer opponent, no window.
    "tools/engine": [CORE, "game/rules", "game/ai"],
}

# Folders whose files are checked, and the first path parts that make an
# include one of the project's own.
CHECKED = ["runtime", "gui", "game", "tools/replay", "tools/engine"]
PROJECT_PARTS = {"runtime", "gui", "game", "tools"}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path):
    """The layer whose folder is the longest prefix of `path`, or None."""
    best = None
    for layer in LAYERS:
        if path == layer or path.startswith(layer + "/"):
            if best is None or len(layer) > len(best):
                best = layer
    return best


def source_files(root):
    for top in CHECKED:
        base = os.path.join(root, top)
        if not os.path.isdir(base):
            continue
        for folder, dirs, files in os.walk(base):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    full = os.path.join(folder, name)
                    yield os.path.relpath(full, root).replace(os.sep, "/")


def violations(root, known=frozenset()):
    found = []
    seen_known = set()
    for rel in source_files(root):
        own = layer_of(rel)
        if own is None:
            found.append(f"{rel}:1: in no layer; place its folder in LAYERS")
            continue
        allowed = set(LAYERS[own]) | {own}
        with open(os.path.join(root, rel), encoding="latin-1") as f:
            in_comment = False
            for number, line in enumerate(f, 1):
                stripped = line.strip()
                if in_comment:
                    if "*/" in stripped:
                        in_comment = False
                    continue
                if stripped.startswith("/*") and "*/" not in stripped:
                    in_comment = True
                    continue
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(1)
                if target.split("/", 1)[0] not in PROJECT_PARTS:
                    continue
                theirs = layer_of(target)
                if (rel, target) in known:
                    seen_known.add((rel, target))
                    continue
                if theirs is None:
                    found.append(f"{rel}:{number}: {own} includes {target} (in no layer)")
                elif theirs not in allowed:
                    found.append(f"{rel}:{number}: {own} includes {target} ({theirs})")
    for rel, target in sorted(set(known) - seen_known):
        found.append(f"{rel}:1: listed as known but no longer includes {target}; drop it from the list")
    return found


def read_known(path):
    known = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                source, header = line.split()
                known.add((source, header))
    return frozenset(known)


def main():
    args = sys.argv[1:]
    known = frozenset()
    if "--known" in args:
        i = args.index("--known")
        known = read_known(args[i + 1])
        del args[i:i + 2]
    root = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "..")
    root = os.path.abspath(root)
    found = violations(root, known)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) point up a layer", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
