#!/usr/bin/env python3
"""Checks a Play Console answers.json against schemas/answers.schema.json.

usage: validate_answers.py <answers.json> [--schema <path>] [--allow-review-markers]

Prints a "Structural errors:" list and an "<n> unresolved __REVIEW__ marker(s):" list, each item
as "- <path>: <text>". Exits 0 when the answers pass (markers pass only when allowed), else 1;
2 for a bad command line.
"""
import json
import pathlib
import sys

sys.dont_write_bytecode = True
DEFAULT_SCHEMA = pathlib.Path(__file__).resolve().parent.parent / "schemas" / "answers.schema.json"
TYPES = {"string": str, "boolean": bool, "array": list, "object": dict}


def load_schema(path=None):
    return json.loads(pathlib.Path(path or DEFAULT_SCHEMA).read_text(encoding="utf-8"))


def problems(answers, schema=None):
    """Structural problems as "<path>: <text>" strings."""
    schema = schema or load_schema()
    if not isinstance(answers, dict):
        return [": the answers must be a JSON object"]
    found = []
    for section in schema.get("required", []):
        if section not in answers:
            found.append(f"{section}: missing section")
    for section, rule in schema.get("properties", {}).items():
        if section not in answers:
            continue
        value = answers[section]
        expected = TYPES.get(rule.get("type", "object"), dict)
        if not isinstance(value, expected) or (expected is not bool and isinstance(value, bool)):
            found.append(f"{section}: expected {rule.get('type', 'object')}")
            continue
        for field, field_rule in rule.get("properties", {}).items():
            if field not in value or is_marker(value[field]):
                continue
            field_type = TYPES.get(field_rule.get("type"))
            if field_type and not isinstance(value[field], field_type):
                found.append(f"{section}.{field}: expected {field_rule['type']}")
    safety = answers.get("data_safety")
    if isinstance(safety, dict) and safety.get("collects_data") is True and not safety.get("data_types"):
        found.append("data_safety.data_types: collects_data is true but no data types are listed")
    publishing = answers.get("publishing")
    if isinstance(publishing, dict) and isinstance(publishing.get("privacy_policy_url"), str):
        url = publishing["privacy_policy_url"]
        if not is_marker(url) and not url.startswith(("https://", "http://")):
            found.append("publishing.privacy_policy_url: must be an http(s) URL")
    return found


def is_marker(value):
    return isinstance(value, str) and value.startswith("__REVIEW__")


def markers(value, path=""):
    """(path, reason) of every __REVIEW__ text, in document order."""
    if isinstance(value, dict):
        for key, member in value.items():
            yield from markers(member, f"{path}.{key}" if path else key)
    elif isinstance(value, list):
        for index, element in enumerate(value):
            yield from markers(element, f"{path}[{index}]")
    elif is_marker(value):
        yield path, value[len("__REVIEW__"):].strip(": \t") or "(no reason given)"


def main(argv):
    args = list(argv[1:])
    allow_markers = "--allow-review-markers" in args
    args = [a for a in args if a != "--allow-review-markers"]
    schema_path = None
    if "--schema" in args:
        at = args.index("--schema")
        if at + 1 >= len(args):
            print("usage: validate_answers.py <answers.json> [--schema <path>] [--allow-review-markers]",
                  file=sys.stderr)
            return 2
        schema_path = args[at + 1]
        del args[at:at + 2]
    if len(args) != 1:
        print("usage: validate_answers.py <answers.json> [--schema <path>] [--allow-review-markers]",
              file=sys.stderr)
        return 2
    try:
        answers = json.loads(pathlib.Path(args[0]).read_text(encoding="utf-8"))
        schema = load_schema(schema_path)
    except (OSError, ValueError) as error:
        print("Structural errors:")
        print(f"- : cannot read answers: {error}")
        return 1
    found = problems(answers, schema)
    open_markers = list(markers(answers))
    if found:
        print("Structural errors:")
        for problem in found:
            print(f"- {problem}")
    if open_markers:
        print(f"{len(open_markers)} unresolved __REVIEW__ marker(s):")
        for path, reason in open_markers:
            print(f"- {path}: {reason}")
    if not found and not open_markers:
        print("answers.json passes")
    return 1 if found or (open_markers and not allow_markers) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
