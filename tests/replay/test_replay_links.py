#!/usr/bin/env python3
"""quarx-replay needs no window, no sound and no graphics: the rules it plays
by are a library of their own. Fails when the tool is linked against any SDL,
OpenGL or X library (directly or through another library), as ldd lists them.

Usage: test_replay_links.py QUARX_REPLAY
"""
import re
import subprocess
import sys

# Library names that mean a window, graphics or sound stack came along.
FORBIDDEN = re.compile(r"^\s*(lib(SDL[^\s]*|GL[^\s]*|OpenGL[^\s]*|EGL[^\s]*|GLX[^\s]*|GLU[^\s]*|"
                       r"X11[^\s]*|Xext[^\s]*|xcb[^\s]*|X[a-z]+[^\s]*|vorbis[^\s]*|ogg[^\s]*|"
                       r"pulse[^\s]*|asound[^\s]*))\b")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    tool = sys.argv[1]
    listing = subprocess.run(["ldd", tool], capture_output=True, text=True, check=True).stdout
    libraries = [line.split()[0] for line in listing.splitlines() if line.strip()]
    if not any(name.startswith("libc.so") for name in libraries):
        sys.exit(f"ldd listed no C library for {tool}; cannot judge its links:\n{listing}")
    bad = [name for name in libraries if FORBIDDEN.match(name)]
    if bad:
        sys.exit(f"{tool} links {', '.join(bad)}:\n{listing}")
    print(f"{tool} links only: {', '.join(libraries)}")


if __name__ == "__main__":
    main()
