#!/usr/bin/env python3
"""Lists the data types that the plugins in a Flutter project's pubspec.yaml may collect."""
import json
import pathlib
import re
import sys

HERE = pathlib.Path(__file__).resolve().parent
PLUGIN_MAP = HERE.parent / "references" / "flutter_plugin_map.md"


def plugin_map():
    rows = {}
    for line in PLUGIN_MAP.read_text(encoding="utf-8").splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) == 2 and cells[0] not in ("plugin", "---"):
            rows[cells[0]] = [t.strip() for t in cells[1].split(",") if t.strip()]
    return rows


def dependencies(pubspec):
    names, inside = [], False
    for line in pubspec.read_text(encoding="utf-8").splitlines():
        if re.match(r"^\S", line):
            inside = line.startswith("dependencies:")
        elif inside:
            match = re.match(r"^  ([A-Za-z0-9_]+):", line)
            if match:
                names.append(match.group(1))
    return names


def main():
    if len(sys.argv) != 2:
        print("usage: analyze_flutter.py <project folder>", file=sys.stderr)
        return 2
    pubspec = pathlib.Path(sys.argv[1]) / "pubspec.yaml"
    if not pubspec.is_file():
        print(f"no pubspec.yaml in {sys.argv[1]}", file=sys.stderr)
        return 1
    known = plugin_map()
    found = {name: known[name] for name in dependencies(pubspec) if name in known}
    types = sorted({t for ts in found.values() for t in ts})
    print(json.dumps({"plugins": found, "dataTypes": types}, indent=2, sort_keys=True))
    return 0


if __name__ == "__main__":
    sys.exit(main())
