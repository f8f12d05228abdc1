#!/usr/bin/env bash
# Runs a command and prints how long it took: `timed.sh <phase> <command...>`.
set -uo pipefail
phase="$1"; shift
start=$(date +%s)
"$@"
status=$?
echo "== ${phase}: $(( $(date +%s) - start )) s (exit ${status})"
exit "${status}"
