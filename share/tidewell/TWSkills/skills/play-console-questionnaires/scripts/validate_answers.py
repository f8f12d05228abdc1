#!/usr/bin/env python3
"""Checks a questionnaire answers file against the fields of answers.schema.json."""
import json
import pathlib
import sys

SCHEMA = pathlib.Path(__file__).resolve().parent.parent / "schemas" / "answers.schema.json"
TYPES = {"string": str, "boolean": bool, "array": list, "object": dict}


def problems(answers):
    schema = json.loads(SCHEMA.read_text(encoding="utf-8"))
    if not isinstance(answers, dict):
        return ["the answers must be a JSON object"]
    found = [f"missing field: {key}" for key in schema["required"] if key not in answers]
    for key, rule in schema["properties"].items():
        if key in answers and not isinstance(answers[key], TYPES[rule["type"]]):
            found.append(f"{key}: expected {rule['type']}")
    item_rule = schema["properties"]["dataTypes"]["items"]
    for index, item in enumerate(answers.get("dataTypes") or []):
        if not isinstance(item, dict):
            found.append(f"dataTypes[{index}]: expected object")
            continue
        found += [f"dataTypes[{index}]: missing field: {key}"
                  for key in item_rule["required"] if key not in item]
    if answers.get("collectsData") is True and not answers.get("dataTypes"):
        found.append("collectsData is true but no dataTypes are listed")
    return found


def main():
    if len(sys.argv) != 2:
        print("usage: validate_answers.py <answers.json>", file=sys.stderr)
        return 2
    try:
        answers = json.loads(pathlib.Path(sys.argv[1]).read_text(encoding="utf-8"))
    except (OSError, ValueError) as error:
        print(f"cannot read answers: {error}", file=sys.stderr)
        return 1
    found = problems(answers)
    for problem in found:
        print(problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
