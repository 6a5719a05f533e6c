#!/usr/bin/env bash
# Prints the hiscore service's speed and memory figures: wrk on loopback at 64
# connections against quarx-hiscored (a full 25-row table fetch, the public
# tables page / and /api/v1/tables/1, and distinct uploads through a Lua script), on SQLite and on a throw-away PostgreSQL
# cluster, with keep-alive and with "Connection: close" (the game's pattern);
# nginx serving a static file of each reply's size is the ceiling. Reports
# only; never fails a build. Installs wrk and nginx-light when missing.
# Every service run is paired with nginx's run beside it; REPEAT pairs each,
# medians reported (the machine is shared: compare only side by side).
#   bash scripts/bench_service.sh [BUILD] [SECONDS per run, default 10] [REPEAT, default 3]
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
SECONDS_EACH=${2:-10}
REPEAT=${3:-3}
missing=()
command -v wrk >/dev/null || missing+=(wrk)
[ -x /usr/sbin/nginx ] || missing+=(nginx-light)
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "bench_service: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  # Only the binary is wanted: the package's own service must not hold port 80.
  $SUDO systemctl disable --now nginx >/dev/null 2>&1 || true
fi
exec python3 tests/service/bench_service.py --seconds "$SECONDS_EACH" --repeat "$REPEAT" \
  --service "$BUILD/quarx-hiscored" --upload-tool "$BUILD/tests/service/quarx-upload-tool" \
  --config "$BUILD/quarx-hiscored.conf"
