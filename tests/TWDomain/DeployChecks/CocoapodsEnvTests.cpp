// The CocoaPods, xcodeproj and FlutterFire probes: outcomes classified from canned runs, one real
// run of a fake pod through the bounded runner, the snapshot resolver and the line splitter.
#include <gtest/gtest.h>

#include "TWDomain/DeployChecks/CocoapodsEnv.hpp"
#include "TWDomain/DeployChecks/SplitLines.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using CannedOutput = CocoapodsEnv::ProbeOutput;
using CannedFailure = CocoapodsEnv::ProbeFailure;
using testsupport::TempFolder;
using testsupport::writeScript;
using testsupport::writeText;

// Finds the named tools under /fake/<name>.
CocoapodsEnv::ToolLookup probeLookupOf(std::set<std::string> present) {
  return [present](const std::string& tool) -> std::optional<std::string> {
    if (!present.count(tool)) return std::nullopt;
    return "/fake/" + tool;
  };
}

// Answers every run with one canned outcome and records the argument lists.
struct CannedRunner {
  std::optional<CannedOutput> output;
  std::optional<CannedFailure::Kind> failure;
  std::vector<std::vector<std::string>> calls;
  std::vector<CocoapodsEnv::Environment> environments;

  CocoapodsEnv::Runner runner() {
    return [this](const std::vector<std::string>& argv, const CocoapodsEnv::Environment& environment, double) {
      calls.push_back(argv);
      environments.push_back(environment);
      if (failure) throw CannedFailure(*failure, "No such file or directory");
      return *output;
    };
  }
};

TEST(CocoapodsEnvPod, OutcomesAreClassified) {
  struct Case {
    const char* name;
    std::optional<CannedOutput> output;
    std::optional<CannedFailure::Kind> failure;
    std::string status;
    std::optional<std::string> version, detail, fix;
  };
  const std::string longError(600, 'e');
  const Case cases[] = {
      {"version line", CannedOutput{0, "\n### Stack\n\n   CocoaPods : 1.16.2\n   Ruby : 3.3\n", ""}, std::nullopt, "ok",
       "1.16.2", std::nullopt, std::nullopt},
      {"no version line", CannedOutput{0, "Ruby : 3.3\n", ""}, std::nullopt, "ok", std::nullopt, std::nullopt, std::nullopt},
      {"encoding", CannedOutput{1, "", "Encoding::CompatibilityError\n"}, std::nullopt, "encoding_error", std::nullopt,
       "Encoding::CompatibilityError", CocoapodsEnv::podEncodingFix},
      {"silent failure", CannedOutput{1, "", ""}, std::nullopt, "unknown_error", std::nullopt, "exit 1", std::nullopt},
      {"long failure", CannedOutput{2, "  " + longError + "  ", ""}, std::nullopt, "unknown_error", std::nullopt,
       std::string(500, 'e'), std::nullopt},
      {"timeout", std::nullopt, CannedFailure::Kind::timedOut, "unknown_error", std::nullopt, "pod env timed out after 15s",
       std::nullopt},
      {"spawn", std::nullopt, CannedFailure::Kind::spawnFailed, "unknown_error", std::nullopt,
       "could not spawn pod: spawnFailed(\"No such file or directory\")", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CannedRunner canned{c.output, c.failure, {}, {}};
    const auto result = CocoapodsEnv::probePod(probeLookupOf({"pod"}), canned.runner(), CocoapodsEnv::Environment{});
    EXPECT_EQ(result, (CocoapodsEnv::PodCheckResult{c.status, "/fake/pod", c.version, c.detail, c.fix}));
    ASSERT_EQ(canned.calls.size(), 1u);
    EXPECT_EQ(canned.calls[0], (std::vector<std::string>{"/fake/pod", "env"}));
    EXPECT_EQ(canned.environments[0].at("LC_ALL"), "C.UTF-8");
  }

  CannedRunner unused{CannedOutput{}, std::nullopt, {}, {}};
  EXPECT_EQ(CocoapodsEnv::probePod(probeLookupOf({}), unused.runner()),
            (CocoapodsEnv::PodCheckResult{"missing", std::nullopt, std::nullopt, std::nullopt, CocoapodsEnv::podMissingFix}));
  EXPECT_TRUE(unused.calls.empty());
}

TEST(CocoapodsEnvXcodeproj, OutcomesAreClassified) {
  CannedRunner missingGem{CannedOutput{1, "", "cannot load such file -- xcodeproj (LoadError)"}, std::nullopt, {}, {}};
  auto result = CocoapodsEnv::probeXcodeproj(probeLookupOf({"ruby"}), missingGem.runner());
  EXPECT_EQ(result.status, "missing");
  EXPECT_EQ(result.rubyPath, "/fake/ruby");
  EXPECT_EQ(result.fixCommand, CocoapodsEnv::xcodeprojMissingFix);
  EXPECT_EQ(missingGem.calls[0], (std::vector<std::string>{"/fake/ruby", "-e", "require 'xcodeproj'"}));

  CannedRunner fine{CannedOutput{0, "", ""}, std::nullopt, {}, {}};
  EXPECT_EQ(CocoapodsEnv::probeXcodeproj(probeLookupOf({"ruby"}), fine.runner()),
            (CocoapodsEnv::XcodeprojCheckResult{"ok", "/fake/ruby", std::nullopt, std::nullopt}));

  CannedRunner timedOut{std::nullopt, CannedFailure::Kind::timedOut, {}, {}};
  EXPECT_EQ(CocoapodsEnv::probeXcodeproj(probeLookupOf({"ruby"}), timedOut.runner()).detail, "ruby -e timed out after 15s");

  EXPECT_EQ(CocoapodsEnv::probeXcodeproj(probeLookupOf({}), fine.runner()).status, "no_ruby");
}

TEST(CocoapodsEnvFlutterfire, StaleSnapshotsAndTheLauncherFallback) {
  struct Case {
    const char* name;
    std::optional<CannedOutput> output;
    std::optional<CannedFailure::Kind> failure;
    std::string status;
    std::optional<std::string> version, detail;
  };
  const Case cases[] = {
      {"version", CannedOutput{0, "\n  1.0.1\nextra\n", ""}, std::nullopt, "ok", "1.0.1", std::nullopt},
      {"hash on success", CannedOutput{0, "1.0.1", "Invalid SDK hash"}, std::nullopt, "stale", std::nullopt,
       "1.0.1\nInvalid SDK hash"},
      {"exit 253", CannedOutput{253, "", ""}, std::nullopt, "stale", std::nullopt, "Invalid SDK hash"},
      {"other exit", CannedOutput{3, "", ""}, std::nullopt, "unknown_error", std::nullopt, "exit 3"},
      {"timeout", std::nullopt, CannedFailure::Kind::timedOut, "stale", std::nullopt,
       "`flutterfire --version` didn't return in 15s (stale-snapshot recompile path)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CannedRunner canned{c.output, c.failure, {}, {}};
    const auto result = CocoapodsEnv::probeFlutterfire(probeLookupOf({"flutterfire", "dart"}), canned.runner(),
                                                       [](const std::string&) { return std::string("/snap/ff.snapshot"); });
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.version, c.version);
    EXPECT_EQ(result.detail, c.detail);
    EXPECT_EQ(canned.calls[0], (std::vector<std::string>{"/fake/dart", "/snap/ff.snapshot", "--version"}));
  }

  // Without a snapshot the launcher itself answers.
  CannedRunner canned{CannedOutput{0, "1.0.1", ""}, std::nullopt, {}, {}};
  CocoapodsEnv::probeFlutterfire(probeLookupOf({"flutterfire", "dart"}), canned.runner(),
                                 [](const std::string&) { return std::optional<std::string>(); });
  EXPECT_EQ(canned.calls[0], (std::vector<std::string>{"/fake/flutterfire", "--version"}));
}

TEST(CocoapodsEnvFlutterfire, SnapshotMustBeAFile) {
  TempFolder folder("tw-ffsnap");
  const fs::path snapshot = folder / "flutterfire.dart-3.4.snapshot";
  writeText(snapshot, "kernel");
  writeText(folder / "launcher", "#!/bin/sh\nexec dart \"" + snapshot.string() + "\" \"$@\"\n");
  EXPECT_EQ(CocoapodsEnv::flutterfireSnapshot((folder / "launcher").string()), snapshot.string());

  fs::create_directories(folder / "dir.snapshot");
  writeText(folder / "folder-launcher", "exec dart " + (folder / "dir.snapshot").string() + "\n");
  EXPECT_FALSE(CocoapodsEnv::flutterfireSnapshot((folder / "folder-launcher").string()));
  EXPECT_FALSE(CocoapodsEnv::flutterfireSnapshot((folder / "absent").string()));
}

TEST(CocoapodsEnvPod, RealRunOfAFakePod) {
  TempFolder folder("tw-fakepod");
  const fs::path pod = writeScript(folder / "pod", "[ \"$1\" = env ] || exit 9\necho \"  CocoaPods : 1.16.2\"\n"
                                                   "echo \"LANG=$LANG\" >&2\n");
  const auto result = CocoapodsEnv::probePod([&](const std::string&) { return pod.string(); });
  EXPECT_EQ(result, (CocoapodsEnv::PodCheckResult{"ok", pod.string(), "1.16.2", std::nullopt, std::nullopt}));

  const CannedOutput output = CocoapodsEnv::runProbe(
      {pod.string(), "env"}, CocoapodsEnv::utf8Environment(CocoapodsEnv::Environment{{"LANG", "de_DE.UTF-8"}}), 15);
  EXPECT_EQ(output.returncode, 0);
  EXPECT_EQ(output.stderrText, "LANG=de_DE.UTF-8\n");
  try {
    CocoapodsEnv::runProbe({(folder / "absent").string()}, {}, 15);
    FAIL() << "a missing executable starts";
  } catch (const CannedFailure& failure) {
    EXPECT_EQ(failure.kind, CannedFailure::Kind::spawnFailed);
  }
}

TEST(SplitLines, BreaksLimitsAndEmptyPieces) {
  const std::string text = "one\r\ntwo\r\n\r\nthree\xe2\x80\xa8" "four";
  EXPECT_EQ(splitLines(text, std::nullopt, true), (std::vector<std::string_view>{"one", "two", "three", "four"}));
  EXPECT_EQ(splitLines(text), (std::vector<std::string_view>{"one", "two", "", "three", "four"}));
  EXPECT_EQ(splitLines(text, 1, true), (std::vector<std::string_view>{"one", "two\r\n\r\nthree\xe2\x80\xa8" "four"}));
  EXPECT_EQ(splitLines(text, 0), (std::vector<std::string_view>{text}));
  EXPECT_TRUE(splitLines("", 0, true).empty());
}

}  // namespace
}  // namespace tw
