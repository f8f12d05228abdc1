#!/usr/bin/env bash
# Runs sdk-compare.mjs against a Tidewell started in a scratch home. The SDK is installed with npm
# into <build folder>/sdk-client, never into the source tree.
# Usage: bench/sdk/sdk-compare.sh <build folder> [calls per round] [rounds]
set -euo pipefail
build=$(cd "$1" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
client="$build/sdk-client"
mkdir -p "$client"
if [ ! -d "$client/node_modules/@modelcontextprotocol/sdk" ]; then
  (cd "$client" && echo '{"private":true,"type":"module"}' >package.json &&
    npm install --no-audit --no-fund --silent @modelcontextprotocol/sdk)
fi
cp "$here/sdk-compare.mjs" "$here/echo-server.mjs" "$client/"

home=$(mktemp -d /tmp/twsdk.XXXXXX)
mkdir -p "$home/apps" "$home/data/Tidewell"
printf '{"portfolioRoots": [{"path": "%s"}]}' "$home/apps" >"$home/data/Tidewell/config.json"
run() { env -i HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" PATH=/usr/bin:/bin "$@"; }
run "$build/Tidewell/tidewell" >/dev/null 2>&1 &
app=$!
trap 'kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; rm -rf "$home"' EXIT
# Waits for the socket itself: a `tw` call before it answers would launch a second application.
for _ in $(seq 1 300); do
  [ -S "$home/data/Tidewell/run/agent.sock" ] && break
  sleep 0.1
done
run "$(command -v node)" "$client/sdk-compare.mjs" "$build/tw/tw" "$@"
