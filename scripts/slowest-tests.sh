#!/usr/bin/env bash
# Lists the slowest tests of the last run in a build folder: single GoogleTest cases from the
# shards' result files, and the ctest entries themselves (shards and the end-to-end test).
set -eu  # no pipefail: `head` ends the listing early on purpose
build="${1:-build-test}"
if compgen -G "$build/test-results/*.xml" >/dev/null; then
  echo "== slowest test cases (seconds):"
  cat "$build"/test-results/*.xml \
    | grep -o '<testcase name="[^"]*"[^>]* time="[0-9.]*"[^>]* classname="[^"]*"' \
    | sed -E 's/<testcase name="([^"]*)".* time="([0-9.]*)".* classname="([^"]*)"/\2 \3.\1/' \
    | sort -g -r | head -n 15 | awk '{ printf "   %7.2f  %s\n", $1, $2 }'
fi
costs="$build/Testing/Temporary/CTestCostData.txt"
if [ -f "$costs" ]; then
  echo "== slowest ctest entries (seconds):"
  sed '/^---/,$d' "$costs" | sort -k3 -g -r | head -n 8 | awk '{ printf "   %7.2f  %s\n", $3, $1 }'
fi
