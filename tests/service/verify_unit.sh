#!/usr/bin/env bash
# Checks the installed unit with systemd-analyze, with ExecStart pointed at the
# built executable (the installed path does not exist in a build tree).
# Exit 77 (skipped) where systemd is not installed.
set -euo pipefail
unit=$1 service=$2
command -v systemd-analyze >/dev/null || exit 77
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed "s|^ExecStart=[^ ]*|ExecStart=$service|" "$unit" >"$work/quarx-hiscored.service"
systemd-analyze verify "$work/quarx-hiscored.service"
