#!/bin/sh
# Lists commit subjects since the latest tag of the project's repository.
set -eu
project=${1:?usage: collect_changes.sh <project folder>}
cd "$project"
if last=$(git describe --tags --abbrev=0 2>/dev/null); then
  git log --no-merges --format='- %s' "$last..HEAD"
else
  git log --no-merges --format='- %s'
fi
