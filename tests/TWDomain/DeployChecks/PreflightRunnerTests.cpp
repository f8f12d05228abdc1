// The preflight runner over real projects: the shipped preflight script under real python3 with
// fake tools first on PATH, scripts that hang or flood, and the iOS checks made in-process.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "TWCore/BuildPaths.hpp"
#include "TWDomain/DeployChecks/PreflightRunner.hpp"
#include "TWDomain/Doctor/CredentialChoice.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::TempFolder;
using testsupport::writeScript;
using testsupport::writeText;

const fs::path shippedScript =
    fs::path(buildShareDir()) / "TWSkills/skills/play-console-questionnaires/scripts/preflight_check.py";

// Alive and not a zombie waiting for init to reap it.
bool isRunning(pid_t pid) {
  const std::string stat = testsupport::readText("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  const char state = stat[close + 2];
  return state != 'Z' && state != 'X';
}

class PreflightRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project_ = folder_ / "tides";
    writeText(project_ / "pubspec.yaml", "name: tides\nversion: 1.2.0+7\n");
    writeText(project_ / "android/app/build.gradle", "android {\n  defaultConfig {\n    applicationId \"com.quay.tides\"\n  }\n}\n");
    writeText(project_ / "android/fastlane/Fastfile", "lane :deploy do\nend\n");
    // A Bundler first on PATH, so the Ruby check passes wherever the test runs.
    writeScript(folder_ / "bin/bundle", "exit 0\n");
  }

  PreflightRunner::Deps deps(std::optional<std::string> script) {
    PreflightRunner::Deps deps;
    deps.preflightScript = [script] { return script; };
    deps.serviceAccountPath = [this] { return keyPath_; };
    deps.serviceAccountGlob = [] { return std::optional<std::string>(); };
    deps.ascKeyPath = [] { return std::optional<std::string>(); };
    deps.ascKeyGlob = [] { return std::optional<std::string>(); };
    deps.isAndroidDeployLocked = [this](const std::string&) { return locked_; };
    deps.loginShellPATH = [this] { return std::optional<std::string>((folder_ / "bin").string()); };
    return deps;
  }

  PreflightRunner runner(std::optional<std::string> script, PreflightRunner::Settings settings = {}) {
    settings.now = [this] { return now_; };
    return PreflightRunner(deps(std::move(script)), std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}},
                           settings);
  }

  // A script that records its arguments and prints the given lines.
  std::string recordingScript(const std::string& output) {
    const fs::path script = folder_ / "record.py";
    writeText(script, "import sys\nopen(sys.argv[0] + '.args', 'a').write(' '.join(sys.argv[1:]) + '\\n')\n"
                      "sys.stdout.write(" + output + ")\n");
    return script.string();
  }
  std::string recordedArguments() { return testsupport::readText(folder_ / "record.py.args"); }

  TempFolder folder_{"tw-preflight"};
  fs::path project_;
  std::optional<std::string> keyPath_;
  bool locked_ = false;
  Instant now_ = std::chrono::system_clock::now();
};

TEST_F(PreflightRunnerTest, ShippedScriptSpeaksTheProtocolTheRunnerParses) {
  writeText(project_ / "android/key.properties", "storeFile=upload.jks\nstorePassword=a\nkeyAlias=b\nkeyPassword=c\n");
  writeText(project_ / "android/app/upload.jks", "keystore");
  keyPath_ = (folder_ / "key.json").string();
  writeText(*keyPath_, R"({"type": "authorized_user", "client_email": "x@y"})");

  PreflightRunner preflight = runner(shippedScript.string());
  const PreflightResult result = preflight.runAndroid("tides", project_);

  EXPECT_EQ(result.pkg, "com.quay.tides");
  EXPECT_FALSE(result.ok);  // the key is not a service-account key: the script exits 1
  EXPECT_TRUE(result.serviceAccountAvailable);
  std::vector<std::string> names;
  for (const auto& check : result.checks) names.push_back(check.name);
  EXPECT_EQ(names, (std::vector<std::string>{"pubspec.yaml readable", "applicationId com.quay.tides",
                                             "Release signing: upload keystore found", "android/fastlane/Fastfile present",
                                             "Play service account key readable",
                                             "Play Console questionnaire answers not saved yet"}));
  const PreflightCheck& key = result.checks[4];
  EXPECT_FALSE(key.ok);
  EXPECT_EQ(key.manualStep, ManualStep::playApiAccess);
  ASSERT_TRUE(key.fix.has_value());
  EXPECT_NE(key.fix->find("is not a Google service-account JSON key.\nDownload the key again"), std::string::npos);
  EXPECT_TRUE(result.checks[5].ok);  // a warning does not fail the release
}

TEST_F(PreflightRunnerTest, ArgumentsFollowTheKeyAndTheDeployLock) {
  const std::string script = recordingScript("'\\u2705 fine\\n'");
  PreflightRunner preflight = runner(script);

  EXPECT_TRUE(preflight.runAndroid("tides", project_).ok);  // no key: skipped, and kept
  EXPECT_TRUE(preflight.cachedResult("tides", false).has_value());

  preflight.invalidate();
  keyPath_ = "/keys/play.json";
  locked_ = true;
  preflight.runAndroid("tides", project_);
  EXPECT_FALSE(preflight.cachedResult("tides", false).has_value()) << "a run that skipped the key because of a deploy is not kept";

  locked_ = false;
  preflight.runAndroid("tides", project_);
  const std::string p = project_.string();
  EXPECT_EQ(recordedArguments(), p + " --package com.quay.tides --skip-api-check\n" + p +
                                     " --package com.quay.tides --skip-api-check\n" + p +
                                     " --package com.quay.tides --service-account-json /keys/play.json\n");
}

TEST_F(PreflightRunnerTest, CachedResultServedForAMinuteWhileTheProjectIsUnchanged) {
  const std::string script = recordingScript("'\\u2705 fine\\n'");
  PreflightRunner preflight = runner(script);
  const PreflightResult first = preflight.runAndroid("tides", project_);

  now_ += std::chrono::milliseconds(59'900);
  EXPECT_EQ(preflight.runAndroid("tides", project_), first);
  now_ += std::chrono::milliseconds(100);
  preflight.runAndroid("tides", project_);
  // The gradle file's newer time changes the fingerprint.
  fs::last_write_time(project_ / "android/app/build.gradle", fs::file_time_type::clock::now() + std::chrono::hours(1));
  preflight.runAndroid("tides", project_);
  std::string runs = recordedArguments();
  EXPECT_EQ(std::count(runs.begin(), runs.end(), '\n'), 3);
}

TEST_F(PreflightRunnerTest, HungScriptIsStoppedWithItsWholeGroup) {
  const fs::path pidFile = folder_ / "child.pid";
  const fs::path script = folder_ / "hang.py";
  writeText(script, "import subprocess, sys, time\nchild = subprocess.Popen(['sleep', '60'])\nopen('" + pidFile.string() +
                        "', 'w').write(str(child.pid))\nprint('\\u2705 started', flush=True)\ntime.sleep(60)\n");
  PreflightRunner::Settings settings;
  // Long enough for Python to start and print on a loaded machine; the hang still meets it.
  settings.scriptTimeout = std::chrono::milliseconds(5000);
  PreflightRunner preflight = runner(script.string(), settings);

  const PreflightResult result = preflight.runAndroid("tides", project_);
  EXPECT_FALSE(result.ok);
  ASSERT_EQ(result.checks.size(), 2u);
  EXPECT_EQ(result.checks[0].name, "started");
  EXPECT_EQ(result.checks[1].message, "preflight_check.py did not finish within 5 s and was stopped");
  const pid_t grandchild = std::stoi(testsupport::readText(pidFile));
  EXPECT_FALSE(isRunning(grandchild)) << "the script's own child survived";
}

TEST_F(PreflightRunnerTest, FloodOfOutputIsCutAtTheCap) {
  const fs::path script = folder_ / "flood.py";
  writeText(script, "for i in range(20000):\n    print('\\u2705 line %d' % i)\n");
  PreflightRunner::Settings settings;
  settings.outputCap = 4096;
  const PreflightResult result = runner(script.string(), settings).runAndroid("tides", project_);
  EXPECT_LE(result.rawStdout->size(), 4096u);
  EXPECT_LT(result.checks.size(), 400u);
  EXPECT_NE(result.rawStderr->find("cut off"), std::string::npos);
}

TEST_F(PreflightRunnerTest, RefusalsBeforeAnythingRuns) {
  EXPECT_THROW(runner(std::nullopt).runAndroid("tides", project_), PreflightRunner::ScriptMissing);
  try {
    runner((folder_ / "gone.py").string()).runAndroid("tides", project_);
    FAIL();
  } catch (const PreflightRunner::ScriptMissing& missing) {
    EXPECT_EQ(std::string(missing.what()), "preflight_check.py not found at '" + (folder_ / "gone.py").string() + "'");
  }
  fs::remove(project_ / "android/app/build.gradle");
  const std::string script = recordingScript("''");
  PreflightRunner preflight = runner(script);
  const PreflightResult result = preflight.runAndroid("tides", project_);
  ASSERT_EQ(result.checks.size(), 1u);
  EXPECT_EQ(result.checks[0].message, "could not detect applicationId from android/app/build.gradle");
  EXPECT_FALSE(preflight.cachedResult("tides", false).has_value());
}

TEST_F(PreflightRunnerTest, ExampleIdentifierLeadsAndFails) {
  writeText(project_ / "android/app/build.gradle.kts",
            "android {\n    defaultConfig {\n        applicationId = \"com.example.demo\"\n    }\n}\n");
  const PreflightResult result = runner(recordingScript("'\\u2705 fine\\n'")).runAndroid("tides", project_);
  EXPECT_EQ(result.pkg, "com.example.demo");  // the .kts file wins
  EXPECT_EQ(result.checks.front().name, "Application ID com.example.demo");
  EXPECT_FALSE(result.ok);
}

TEST(PreflightScriptOutput, ParsesMarksFixesAndManualSteps) {
  const std::string text =
      "    dropped before any check\n"
      "\x1b[32m\u2705 Title\x1b[0m\n"
      "\u274c App missing on Google Play\n"
      "    Create the app in Play Console first.\n"
      "    Then upload at least one AAB by hand.\n"
      "noise line\n"
      "\u274c Service account access\n"
      "\u274c Service account key\n"
      "    check the key\n"
      "\u26a0\ufe0f slow network\n";
  const std::vector<PreflightCheck> checks = PreflightRunner::parseScriptOutput(text);
  ASSERT_EQ(checks.size(), 5u);
  EXPECT_EQ(checks[0], PreflightCheck::passed("Title"));
  EXPECT_EQ(checks[1].fix, "Create the app in Play Console first.\nThen upload at least one AAB by hand.");
  EXPECT_EQ(checks[1].manualStep, ManualStep::playCreateApp);
  EXPECT_EQ(checks[2].fix, std::nullopt);
  EXPECT_EQ(checks[2].manualStep, std::nullopt);
  EXPECT_EQ(checks[3].manualStep, ManualStep::playApiAccess);
  EXPECT_TRUE(checks[4].ok);
  EXPECT_EQ(checks[4].name, "\ufe0f slow network");
}

TEST_F(PreflightRunnerTest, IosChecksAndTheirCache) {
  EXPECT_EQ(runner(std::nullopt).runIos("tides", project_).checks.front().message,
            (project_ / "ios").string() + " does not exist");

  writeText(project_ / "ios/Runner.xcodeproj/project.pbxproj",
            "buildSettings = {\n  INFOPLIST_FILE = Runner/Info.plist;\n  PRODUCT_BUNDLE_IDENTIFIER = com.quay.tides;\n};\n");
  writeText(project_ / "ios/fastlane/Fastfile", "TOVRIK_IOS_FASTFILE_VERSION = 4\n");
  writeText(project_ / "ios/fastlane/Appfile",
            "app_identifier(\"com.quay.other\")\napple_id(\"a@b.c\")\nteam_id(\"TEAM1\")\n");
  writeText(project_ / "ios/Podfile.lock", "PODS:\n");
  writeText(project_ / "ios/Podfile", "platform :ios\n");
  fs::last_write_time(project_ / "ios/Podfile", fs::file_time_type::clock::now() + std::chrono::hours(1));

  PreflightRunner preflight = runner(std::nullopt);
  const PreflightResult result = preflight.runIos("tides", project_);
  std::vector<std::string> names;
  for (const auto& check : result.checks) names.push_back(check.name);
  EXPECT_EQ(names, (std::vector<std::string>{"iOS folder present", "Bundle ID: com.quay.tides", "iOS Fastfile contract v4",
                                             "Appfile team=TEAM1", "Bundle ID matches Appfile",
                                             "App Store Connect API key", "Podfile.lock fresh"}));
  EXPECT_EQ(result.checks[5].message, "No App Store Connect API key is set up yet.");
  EXPECT_EQ(result.checks[5].manualStep, ManualStep::ascApiKey);
  EXPECT_EQ(result.checks[5].fix, CredentialCopy::ascKeyInstructions());
  EXPECT_TRUE(result.checks[6].ok);
  EXPECT_EQ(result.pkg, "com.quay.tides");

  // Unchanged files: the kept result; a newer Appfile: a fresh run.
  EXPECT_EQ(preflight.runIos("tides", project_), result);
  writeText(project_ / "ios/fastlane/Appfile", "app_identifier(\"com.quay.tides\")\n");
  fs::last_write_time(project_ / "ios/fastlane/Appfile", fs::file_time_type::clock::now() + std::chrono::hours(2));
  EXPECT_NE(preflight.runIos("tides", project_), result);
}

}  // namespace
}  // namespace tw
