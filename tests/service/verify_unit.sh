#!/usr/bin/env bash
# Checks the installed unit with systemd-analyze, with ExecStart pointed at the
# built executable (the installed path does not exist in a build tree); that
# the unit allows the descriptors the configured connections need; and that
# the installed configuration, which holds the upload keys, is not readable by
# every local user. Exit 77 (skipped) where systemd is not installed.
#   verify_unit.sh UNIT SERVICE [BUILD-DIR]
set -euo pipefail
unit=$1 service=$2 build=${3:-}
command -v systemd-analyze >/dev/null || exit 77
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed "s|^ExecStart=[^ ]*|ExecStart=$service|" "$unit" >"$work/quarx-hiscored.service"
# The unit names its man page: verified against the installed one where the
# build is given, else that check is left out.
if [ -n "$build" ]; then
  cmake --install "$build" --component hiscored --prefix "$work/root" >/dev/null
  MANPATH="$work/root/share/man:" systemd-analyze verify "$work/quarx-hiscored.service"
else
  systemd-analyze verify --man=no "$work/quarx-hiscored.service"
fi
limit=$(sed -n 's/^LimitNOFILE=//p' "$unit")
if [ -n "$build" ]; then
  connections=$(sed -n 's/^max_connections *= *//p' "$build/quarx-hiscored.conf")
  if [ -z "$limit" ] || [ "$limit" -lt $((connections + 64)) ]; then
    echo "verify_unit: LimitNOFILE '$limit' is below max_connections ($connections) + 64" >&2
    exit 1
  fi
  conf=$(find "$work/root" -name quarx-hiscored.conf)
  mode=$(stat -c %a "$conf")
  if [ "$mode" != 640 ]; then
    echo "verify_unit: installed configuration has mode $mode, expected 640" >&2
    exit 1
  fi
fi
echo "verify_unit: ok (LimitNOFILE=$limit)"
