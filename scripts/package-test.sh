#!/usr/bin/env bash
# Installs the packages built by scripts/package.sh with apt-get, tries the
# installed game and service (tests/package/test_installed.py), then removes and
# purges them and checks that nothing of theirs is left in /usr. Run as root.
#   bash scripts/package-test.sh [OUT]      (default build/package)
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=$(realpath "${1:-build/package}")
PACKAGES=(quarx quarx-data quarx-hiscored quarx-tools)
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

installed() { dpkg-query -W -f='${db:Status-Abbrev}\n' "${PACKAGES[@]}" 2>/dev/null | grep -qv '^un'; }
# dpkg, unlike apt-get, passes over the packages that are not there.
purge() { $SUDO dpkg --purge "${PACKAGES[@]}" >/dev/null 2>&1 || true; }
list_usr() { find /usr -xdev ! -type d | sort; }

installed && purge
trap purge EXIT
list_usr > "$OUT/usr-before.txt"

start=$(date +%s%N)
$SUDO apt-get install -y -qq "$OUT"/*.deb > "$OUT/install.log" 2>&1 || {
  cat "$OUT/install.log"; exit 1; }
echo "package-test: apt-get install took $(( ($(date +%s%N) - start) / 1000000 )) ms"
dpkg-query -W -f='${Package} ${Version} ${Installed-Size} KiB\n' "${PACKAGES[@]}"

SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1600x1200x24" \
  python3 tests/package/test_installed.py

# Remove first, as a user would, then purge what removing kept (configuration).
$SUDO apt-get remove -y -qq "${PACKAGES[@]}" > /dev/null
# (dpkg-query fails for the packages it no longer knows.)
kept=$({ dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${PACKAGES[@]}" 2>/dev/null || true; } \
  | awk '$1 == "rc" { print $2 }')
echo "package-test: removed; kept until the purge: ${kept:-nothing}"
[ -z "$kept" ] || $SUDO apt-get purge -y -qq $kept > /dev/null
trap - EXIT
list_usr > "$OUT/usr-after.txt"
if { dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${PACKAGES[@]}" 2>/dev/null || true; } \
    | grep -v '^un'; then
  echo "package-test: still known to dpkg after the purge" >&2; exit 1
fi
# Files that came with the packages' dependencies belong to those packages;
# anything else new in /usr was left behind by ours.
left=()
while IFS= read -r f; do
  dpkg -S "$f" >/dev/null 2>&1 || left+=("$f")
done < <(comm -13 "$OUT/usr-before.txt" "$OUT/usr-after.txt")
if [ ${#left[@]} -gt 0 ]; then
  printf 'package-test: left behind in /usr: %s\n' "${left[@]}" >&2; exit 1
fi
echo "package-test: /usr before $(wc -l < "$OUT/usr-before.txt") files, after the purge" \
  "$(wc -l < "$OUT/usr-after.txt") files ($OUT/usr-before.txt, usr-after.txt); nothing left behind"
for d in /etc/quarx-hiscored /var/lib/quarx-hiscored /usr/share/games/quarx /usr/lib/games/quarx \
    /usr/games/quarx-replay; do
  if [ -e "$d" ]; then echo "package-test: $d is left after the purge" >&2; exit 1; fi
done
