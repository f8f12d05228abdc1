#!/usr/bin/env bash
# Lists the slowest tests of the last ctest run in a build folder.
set -euo pipefail
costs="${1:-build-test}/Testing/Temporary/CTestCostData.txt"
[ -f "$costs" ] || exit 0
echo "== slowest tests (seconds):"
sed '/^---/,$d' "$costs" | sort -k3 -g -r | head -n 15 | awk '{ printf "   %7.2f  %s\n", $3, $1 }'
