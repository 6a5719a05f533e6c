#!/usr/bin/env bash
# Builds the Debian packages (debian/ through dpkg-buildpackage) from a copy of
# the source tree in OUT/src, so the .debs land in OUT and the checkout stays
# clean; then runs lintian on them and prints their sizes.
#   bash scripts/package.sh [OUT]      (default build/package)
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=$(realpath -m "${1:-build/package}")
rm -rf "$OUT"
mkdir -p "$OUT/src"

# The tracked and new (not ignored) files; without git, everything but builds.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
    [ -e "$f" ] && printf '%s\0' "$f"
  done | tar --null -T - -cf - | tar -xf - -C "$OUT/src"
else
  tar --exclude='./build*' --exclude=./.git -cf - . | tar -xf - -C "$OUT/src"
fi

# Tests run from the source tree, not inside the package build; the compiler
# cache, when there is one, keeps a rebuild short.
# No -dbgsym packages: `apt-get install ./*.deb` is meant to take the packages
# a player, an administrator or a rules tester installs.
export DEB_BUILD_OPTIONS="nocheck noautodbgsym parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}"
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
(cd "$OUT/src" && dpkg-buildpackage -us -uc -b) > "$OUT/build.log" 2>&1 || {
  tail -n 60 "$OUT/build.log"
  echo "package: dpkg-buildpackage failed; the whole log is $OUT/build.log" >&2
  exit 1
}
rm -rf "$OUT/src"

cd "$OUT"
echo "== packages"
for deb in *.deb; do
  printf '%-48s %8s bytes, %8s KiB installed\n' "$deb" "$(stat -c %s "$deb")" \
    "$(dpkg-deb -f "$deb" Installed-Size)"
done
echo "== lintian"
# Errors and warnings fail the build; the output is meant to stay empty.
status=0
lintian --fail-on error,warning *.deb > lintian.raw 2>&1 || status=$?
grep -v '^running with root privileges' lintian.raw > lintian.log || true
rm -f lintian.raw
cat lintian.log
if [ "$status" -ne 0 ]; then
  echo "package: lintian found errors or warnings (above)" >&2
  exit 1
fi
echo "(lintian: $(wc -l < lintian.log) lines of output)"
