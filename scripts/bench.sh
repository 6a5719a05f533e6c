#!/usr/bin/env bash
# Prints the benchmark figures: every Google Benchmark binary (under a virtual X
# server, since several need a window), the CPU use of the idle frame loop, and
# the game's resident memory after start-up. Reports only; never fails a build.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
export SDL_AUDIODRIVER=dummy
XVFB=(xvfb-run -a -s "-screen 0 1600x1200x24")
for b in "$BUILD"/bench/bench_*; do
  [ -x "$b" ] || continue
  case "$(basename "$b")" in
    bench_idle_loop|bench_screens) continue ;;
  esac
  echo "== $(basename "$b")"
  "${XVFB[@]}" /usr/bin/time -f "peak memory: %M KiB" "$b" --benchmark_counters_tabular=true
done
if [ -x "$BUILD/bench/bench_screens" ]; then
  echo "== every screen's frame, drawn at once and with the frame cache, beside an empty frame"
  "${XVFB[@]}" "$BUILD/bench/bench_screens" | grep -E '^ |^[0-9]+ x [0-9]+:'
fi
if [ -x "$BUILD/bench/bench_idle_loop" ]; then
  echo "== idle frame loop"
  for fps in 60 -1; do
    "${XVFB[@]}" "$BUILD/bench/bench_idle_loop" "$fps" 10
  done
fi
if [ -x "$BUILD/quarx" ]; then
  echo "== the game's start-up to the title menu"
  "${XVFB[@]}" python3 scripts/startup-figures.py "$BUILD/quarx"
fi
if [ -x "$BUILD/quarx-screens" ]; then
  echo "== memory over a long session (100 rounds)"
  "${XVFB[@]}" python3 scripts/session-memory.py "$BUILD/quarx-screens" 100
fi
if [ -x "$BUILD/quarx-hiscored" ]; then
  echo "== the hiscore service (wrk and nginx on loopback)"
  bash scripts/bench_service.sh "$BUILD"
fi
