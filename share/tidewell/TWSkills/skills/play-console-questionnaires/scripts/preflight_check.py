#!/usr/bin/env python3
"""Before a Play deploy: the project's questionnaire answers exist and are complete."""
import json
import os
import pathlib
import sys

TYPES = {"packageName": str, "collectsData": bool, "dataTypes": list, "encryptedInTransit": bool,
         "deletionRequestUrl": str}
DATA_TYPE_FIELDS = ("type", "shared", "optional", "purposes")


def problems(answers):
    """What keeps the deploy's summary of the data-safety answers from being complete."""
    if not isinstance(answers, dict):
        return ["the answers must be a JSON object"]
    found = [f"missing field: {key}" for key in TYPES if key not in answers]
    found += [f"{key}: expected {kind.__name__}" for key, kind in TYPES.items()
              if key in answers and not isinstance(answers[key], kind)]
    for index, item in enumerate(answers.get("dataTypes") or []):
        if not isinstance(item, dict):
            found.append(f"dataTypes[{index}]: expected object")
            continue
        found += [f"dataTypes[{index}]: missing field: {key}" for key in DATA_TYPE_FIELDS if key not in item]
    if answers.get("collectsData") is True and not answers.get("dataTypes"):
        found.append("collectsData is true but no dataTypes are listed")
    return found


def main():
    if len(sys.argv) != 2:
        print("usage: preflight_check.py <project folder>", file=sys.stderr)
        return 2
    marker = os.environ.get("TW_MARKER_DIR", ".tovrik")
    answers_file = pathlib.Path(sys.argv[1]) / marker / "play-answers.json"
    if not answers_file.is_file():
        print(f"no questionnaire answers at {answers_file}; run the play-console-questionnaires skill")
        return 1
    try:
        found = problems(json.loads(answers_file.read_text(encoding="utf-8")))
    except ValueError as error:
        found = [f"answers are not JSON: {error}"]
    for problem in found:
        print(problem)
    if not found:
        print("questionnaire answers are complete")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
