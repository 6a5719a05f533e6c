#!/usr/bin/env bash
# Starts the game in a fresh HOME, waits until it has loaded every medium and
# started the title theme, prints its resident memory, and ends it. Needs a
# display (run under xvfb-run).
set -uo pipefail
GAME=$(readlink -f "$1")
HOME_DIR=$(mktemp -d)
LOG="$HOME_DIR/stdout.log"
HOME="$HOME_DIR" "$GAME" >"$LOG" 2>&1 &
PID=$!
for _ in $(seq 1 300); do
  grep -q "music: track 0 playing" "$LOG" && break
  kill -0 "$PID" 2>/dev/null || break
  sleep 0.1
done
if grep -q "music: track 0 playing" "$LOG"; then
  sleep 1
  grep -E 'VmRSS|VmHWM' "/proc/$PID/status"
else
  echo "the game did not finish its start-up"
fi
kill -TERM "$PID" 2>/dev/null
wait "$PID" 2>/dev/null
rm -rf "$HOME_DIR"
