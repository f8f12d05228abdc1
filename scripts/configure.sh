#!/usr/bin/env bash
# Configures a build folder: clang when it is installed (about half GCC's CPU time for the
# sanitizer build), the default compiler otherwise. A folder configured with the other compiler
# is configured afresh: CMake would restart such a configuration without the options given here.
set -euo pipefail
dir=$1
shift

compiler=()
want_clang=no
if command -v clang++ >/dev/null 2>&1; then
  compiler=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
  want_clang=yes
fi

cache="$dir/CMakeCache.txt"
if [ -f "$cache" ]; then
  have_clang=no
  grep -q '^CMAKE_CXX_COMPILER:.*clang' "$cache" && have_clang=yes
  if [ "$have_clang" != "$want_clang" ]; then
    rm -rf "$cache" "$dir/CMakeFiles"
  fi
fi

cmake -S . -B "$dir" "${compiler[@]}" "$@" >/dev/null
