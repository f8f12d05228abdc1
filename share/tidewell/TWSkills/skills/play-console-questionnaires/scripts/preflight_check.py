#!/usr/bin/env python3
"""Checks a Flutter project before a Google Play release.

Usage: preflight_check.py <project> --package <application id>
                          (--skip-api-check | --service-account-json <key path>)
       preflight_check.py <project>

With --package, the release preflight Tidewell runs: one line per check, starting with ✅
(passed), ❌ (failed) or ⚠ (warning); the lines that tell how to fix a check follow it, indented
by four spaces. Exits 1 when a check failed. TW_PLAY_SERVICE_ACCOUNT_GLOB names the configured
key pattern when the user set one.

With the project folder alone, the questionnaire skill's check: the answers file exists and is
complete, else its problems are listed and the exit code is 1.
"""
import argparse
import json
import os
import pathlib
import re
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

MAX_FILE_BYTES = 4 * 1024 * 1024
failed = False


def report(mark, title, fix_lines=()):
    global failed
    if mark == "❌":
        failed = True
    print(f"{mark} {title}")
    for line in fix_lines:
        print(f"    {line}")


def read_text(path):
    """The file's text, or None when it is missing, not a regular file, too large or not UTF-8."""
    try:
        if not path.is_file() or path.stat().st_size > MAX_FILE_BYTES:
            return None
        return path.read_text(encoding="utf-8")
    except (OSError, UnicodeDecodeError):
        return None


def check_pubspec(project):
    if read_text(project / "pubspec.yaml") is None:
        report("❌", "pubspec.yaml readable", ["Run the preflight on the root folder of a Flutter project."])
    else:
        report("✅", "pubspec.yaml readable")


def check_application_id(project, package):
    pattern = re.compile(r"^\s*applicationId\s*=?\s*['\"]([^'\"]+)['\"]", re.MULTILINE)
    for name in ("build.gradle.kts", "build.gradle"):
        text = read_text(project / "android" / "app" / name)
        match = pattern.search(text) if text else None
        if match:
            if match.group(1) == package:
                report("✅", f"applicationId {package}")
            else:
                report("❌", f"applicationId is {match.group(1)}, expected {package}",
                       [f"Set applicationId in android/app/{name} to the package you release."])
            return
    report("❌", "applicationId declared in android/app/build.gradle(.kts)",
           ["Add applicationId to the defaultConfig block of android/app/build.gradle(.kts)."])


def check_signing(project):
    properties = read_text(project / "android" / "key.properties")
    if properties is None:
        report("❌", "Release signing: android/key.properties missing",
               ["Overview → Google Play → Signing → Set up… creates the upload key and key.properties."])
        return
    values = {}
    for line in properties.splitlines():
        if "=" in line and not line.lstrip().startswith("#"):
            key, _, value = line.partition("=")
            values[key.strip()] = value.strip()
    missing = [key for key in ("storeFile", "storePassword", "keyAlias", "keyPassword") if not values.get(key)]
    if missing:
        report("❌", "Release signing: key.properties lacks " + ", ".join(missing),
               ["Overview → Google Play → Signing → Set up… rewrites key.properties."])
        return
    store = pathlib.Path(values["storeFile"]).expanduser()
    if not store.is_absolute():
        store = project / "android" / "app" / store
    if store.is_file():
        report("✅", "Release signing: upload keystore found")
    else:
        report("❌", f"Release signing: keystore {store} not found",
               ["Restore the upload keystore, or point storeFile in android/key.properties at it."])


def check_fastfile(project):
    if (project / "android" / "fastlane" / "Fastfile").is_file():
        report("✅", "android/fastlane/Fastfile present")
    else:
        report("❌", "android/fastlane/Fastfile missing",
               ["Overview → Google Play → Signing + fastlane → Wire… writes the Fastfile."])


def check_service_account(key_path, skip):
    glob = os.environ.get("TW_PLAY_SERVICE_ACCOUNT_GLOB", "").strip()
    if skip:
        if key_path is None and glob:
            report("⚠", f"No Play service account key matches {glob}",
                   ["Settings → Keys & credentials → Google Play service account picks the key file."])
        else:
            report("⚠", "Play service account check skipped")
        return
    key = read_text(pathlib.Path(key_path))
    try:
        document = json.loads(key) if key is not None else None
    except ValueError:
        document = None
    if not isinstance(document, dict) or document.get("type") != "service_account" \
            or not isinstance(document.get("client_email"), str):
        report("❌", "Play service account key readable",
               [f"{key_path} is not a Google service-account JSON key.",
                "Download the key again in Google Cloud Console → IAM → Service accounts → Keys."])
        return
    report("✅", f"Play service account key for {document['client_email']}")


def answers_file(project):
    marker = os.environ.get("TW_MARKER_DIR", ".tovrik")
    if "/" in marker or marker in ("", ".", ".."):
        marker = ".tovrik"
    return project / marker / "play-answers.json"


def answer_problems(text):
    try:
        return problems(json.loads(text))
    except ValueError as error:
        return [f"answers are not JSON: {error}"]


def check_questionnaires(project):
    answers = read_text(answers_file(project))
    if answers is None:
        report("⚠", "Play Console questionnaire answers not saved yet",
               ["Run the play-console-questionnaires skill before the first release."])
        return
    found = answer_problems(answers)
    if found:
        report("⚠", "Play Console questionnaire answers incomplete", found[:10])
    else:
        report("✅", "Play Console questionnaire answers complete")


def judge_answers_only(project):
    path = answers_file(project)
    answers = read_text(path)
    if answers is None:
        print(f"no questionnaire answers at {path}; run the play-console-questionnaires skill")
        return 1
    found = answer_problems(answers)
    for problem in found:
        print(problem)
    if not found:
        print("questionnaire answers are complete")
    return 1 if found else 0


def main():
    parser = argparse.ArgumentParser(description="Preflight of a Google Play release.")
    parser.add_argument("project")
    parser.add_argument("--package")
    access = parser.add_mutually_exclusive_group()
    access.add_argument("--skip-api-check", action="store_true")
    access.add_argument("--service-account-json")
    args = parser.parse_args()

    project = pathlib.Path(args.project)
    if args.package is None:
        if args.skip_api_check or args.service_account_json is not None:
            parser.error("--skip-api-check and --service-account-json need --package")
        return judge_answers_only(project)
    if not args.skip_api_check and args.service_account_json is None:
        parser.error("--package needs --skip-api-check or --service-account-json")
    if not project.is_dir():
        report("❌", f"project folder {project} not found")
        return 1
    check_pubspec(project)
    check_application_id(project, args.package)
    check_signing(project)
    check_fastfile(project)
    check_service_account(args.service_account_json, args.skip_api_check)
    check_questionnaires(project)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
