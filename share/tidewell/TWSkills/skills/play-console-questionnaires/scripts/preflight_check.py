#!/usr/bin/env python3
"""Before a Play deploy: the project's questionnaire answers exist and are complete."""
import json
import os
import pathlib
import sys

sys.dont_write_bytecode = True  # the skills folder may be read-only
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from validate_answers import problems  # noqa: E402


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
