#include <gtest/gtest.h>

#include <set>
#include <variant>

#include "TWDomain/Firebase/FlutterfireRunner.hpp"
#include "TWExecution/ProcessRunner.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using testsupport::readText;
using testsupport::TempFolder;
using testsupport::writeText;

// Real children over the process runner, as the container starts them.
FlutterfireRunner::ExecChild startRealChild(const std::vector<std::string>& argv,
                                            const std::optional<std::string>& workingFolder,
                                            const FlutterfireRunner::Environment& environment) {
  auto handle = std::make_shared<ProcessRunner::Handle>(ProcessRunner::start(
      argv.front(), std::vector<std::string>(argv.begin() + 1, argv.end()), workingFolder, environment, false, false));
  FlutterfireRunner::ExecChild child;
  child.communicate = [handle] {
    FlutterfireRunner::ExecChild::Communicated result;
    while (auto line = handle->lines->receive())
      if (line->stream == JobEvent::Stream::stdOut) result.output += line->text + "\n";
    result.exitCode = handle->exitCode();
    return result;
  };
  child.stream = [handle](const FlutterfireRunner::ExecChild::LineHandler& onLine) {
    while (auto line = handle->lines->receive()) onLine(line->stream, line->text);
    return handle->exitCode();
  };
  child.terminate = [handle] { handle->terminate(); };
  return child;
}

// Fake flutterfire, firebase, flutter and pod first on PATH; a small Flutter project.
struct FlutterfireFixture : ::testing::Test {
  TempFolder bin;
  TempFolder project;
  std::vector<std::string> events;
  std::vector<double> sleeps;
  std::set<std::string> missingTools;
  CocoapodsEnv::FlutterfireCheckResult flutterfireCheck{"ok", {}, {}, {}, {}};

  FlutterfireFixture() {
    writeTool("flutterfire", "echo \"configuring $*\"\n");
    writeTool("firebase", "echo '{\"status\":\"success\",\"result\":[{\"projectId\":\"weather-prod\"}]}'\n");
    writeTool("flutter", "echo \"flutter $*\" >> \"" + (bin.root() / "flutter.log").string() + "\"\necho resolving\n");
    writeTool("pod", "echo pods\n");
    writeText(project.root() / "pubspec.yaml", "name: weather\ndependencies:\n  flutter:\n    sdk: flutter\n");
    writeText(project.root() / "lib/main.dart", "void main() {\n  runApp(const App());\n}\n");
    writeText(project.root() / "android/settings.gradle.kts", "plugins {\n}\n");
    writeText(project.root() / "android/app/build.gradle.kts", "plugins {\n}\nandroid { defaultConfig { minSdk = 19 } }\n");
  }

  void writeTool(const std::string& name, const std::string& body) {
    testsupport::writeScript(bin.root() / name, body);
  }

  FlutterfireRunner runner() {
    FlutterfireRunner::Deps deps;
    deps.which = [this](const std::string& tool) -> std::optional<std::string> {
      if (missingTools.contains(tool) || !std::filesystem::exists(bin.root() / tool)) return std::nullopt;
      return (bin.root() / tool).string();
    };
    deps.exec = startRealChild;
    deps.checkFlutterfire = [this] { return flutterfireCheck; };
    deps.checkXcodeprojGem = [] { return CocoapodsEnv::XcodeprojCheckResult{"ok", {}, {}, {}}; };
    deps.checkPod = [] { return CocoapodsEnv::PodCheckResult{"ok", {}, {}, {}, {}}; };
    deps.buildEnv = [] { return FlutterfireRunner::buildEnvironment({{"PATH", "/usr/bin:/bin"}, {"HTTPS_PROXY", "x"}}, std::nullopt); };
    deps.sleep = [this](double seconds, std::stop_token) { sleeps.push_back(seconds); };
    deps.homeFolder = [this] { return bin.root().string(); };
    return FlutterfireRunner(std::move(deps));
  }

  std::optional<std::vector<std::string>> run(std::vector<std::string> platforms) {
    return runner().run({project.root(), "weather-prod", std::move(platforms), true, true},
                        [this](JobEvent event) { events.push_back(describe(event)); });
  }

  static std::string describe(const JobEvent& event) {
    if (const auto* log = std::get_if<JobEvent::Log>(&event.value))
      return std::string(log->stream == JobEvent::Stream::meta ? "meta " : log->stream == JobEvent::Stream::stdErr ? "err " : "out ") + log->line;
    if (const auto* status = std::get_if<JobEvent::Status>(&event.value)) return "status " + status->phase;
    if (const auto* error = std::get_if<JobEvent::Error>(&event.value)) return "error " + error->message;
    if (const auto* done = std::get_if<JobEvent::Done>(&event.value)) return "done " + std::to_string(done->exitCode);
    return "other";
  }

  bool saw(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
};

TEST_F(FlutterfireFixture, FullAndroidRunConfiguresWiresAndSummarises) {
  const auto summary = run({"android"});
  ASSERT_TRUE(summary) << events.back();
  EXPECT_TRUE(saw("out configuring configure --project=weather-prod --platforms=android --yes"));
  std::vector<std::string> phases;
  for (const std::string& event : events)
    if (event.starts_with("status ")) phases.push_back(event.substr(7));
  EXPECT_EQ(phases, (std::vector<std::string>{"starting", "checking-prereqs", "flutterfire-configure", "pub-get", "wire-pubspec",
                                              "wire-android-gradle", "wire-android-min-sdk", "wire-main-dart"}));
  EXPECT_TRUE(saw("meta re-running pub get for new deps"));
  EXPECT_EQ(readText(bin.root() / "flutter.log"), "flutter pub get\nflutter pub get\n");
  EXPECT_EQ(events.back(), "done 0");
  EXPECT_TRUE(saw("meta   • flutterfire configure ✓"));
  EXPECT_TRUE(saw("meta   • android minSdkVersion — minSdk: 19→21"));
  EXPECT_NE(readText(project.root() / "lib/main.dart").find("Firebase.initializeApp"), std::string::npos);
  EXPECT_NE(readText(project.root() / "android/app/build.gradle.kts").find("com.google.gms.google-services"), std::string::npos);
}

TEST_F(FlutterfireFixture, ConfigureFailureKeepsTheStderrTail) {
  writeTool("flutterfire", "for l in a b c d e; do echo $l >&2; done\nexit 1\n");
  EXPECT_FALSE(run({"ios", "android"}));
  EXPECT_TRUE(saw("meta Run `firebase login` on this machine, then retry."));
  EXPECT_EQ(events.back(), "error flutterfire configure failed (exit 1) — c | d | e");
  EXPECT_FALSE(saw("status pub-get"));
}

TEST_F(FlutterfireFixture, PrerequisitesStopAtTheFirstMissingTool) {
  missingTools = {"flutterfire", "firebase"};
  EXPECT_FALSE(run({"android"}));
  EXPECT_EQ(events, (std::vector<std::string>{
                        "status starting", "status checking-prereqs",
                        "err flutterfire CLI not found — run `dart pub global activate flutterfire_cli` and ensure "
                        "~/.pub-cache/bin is on PATH",
                        "error flutterfire CLI not found"}));
  missingTools.clear();
  events.clear();
  flutterfireCheck = {"stale", {}, {}, "built for another Dart SDK", "dart pub global activate flutterfire_cli"};
  EXPECT_FALSE(run({"android"}));
  EXPECT_EQ(events.back(), "error flutterfire CLI isn't usable (stale) — built for another Dart SDK");
  EXPECT_EQ(events[events.size() - 2], "err dart pub global activate flutterfire_cli");
}

TEST_F(FlutterfireFixture, PropagationWaitProbesUntilTheProjectIsListed) {
  const std::string counter = (bin.root() / "probes").string();
  writeTool("firebase", "n=$(cat \"" + counter + "\" 2>/dev/null || echo 0); n=$((n+1)); echo $n > \"" + counter +
                            "\"\nif [ $n -ge 3 ]; then echo '{\"result\":[{\"projectId\":\"weather-prod\"}]}'; "
                            "else echo '{\"result\":[]}'; fi\n");
  ASSERT_TRUE(run({"android"}));
  EXPECT_EQ(sleeps, (std::vector<double>{2.0, 3.0}));
  EXPECT_TRUE(saw("meta project weather-prod not yet visible to firebase CLI (propagation lag after a fresh create?) — "
                  "waiting 2.0s (1/6)"));
  EXPECT_TRUE(saw("meta project weather-prod now visible to firebase CLI (after 3 checks)"));
}

TEST(FlutterfireRunnerRules, ChildEnvironmentAndFailureText) {
  // A locale the machine lacks gives way to C.UTF-8.
  EXPECT_EQ(FlutterfireRunner::buildEnvironment({{"PATH", "/a"}, {"HOME", "/h"}, {"HTTPS_PROXY", "p"}, {"LANG", "xx_XX.UTF-8"}}, "/b"),
            (FlutterfireRunner::Environment{{"HOME", "/h"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}, {"PATH", "/b"}}));
  EXPECT_EQ(FlutterfireRunner::failureText("x failed (exit ", 2, {}), "x failed (exit 2)");
}

TEST_F(FlutterfireFixture, ReactivationRunsDartOrSaysItIsMissing) {
  std::vector<std::string> seen;
  auto collect = [&](JobEvent event) { seen.push_back(describe(event)); };
  runner().reactivate(collect);
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "error dart not on PATH — install Flutter (which bundles dart) or add <flutter-sdk>/bin to PATH, then retry."}));
  writeTool("dart", "echo activated\n");
  seen.clear();
  runner().reactivate(collect);
  EXPECT_EQ(seen.front(), "status reactivating-flutterfire");
  EXPECT_EQ(seen[seen.size() - 2], "meta   • flutterfire re-activated ✓");
  EXPECT_EQ(seen.back(), "done 0");
}

}  // namespace
}  // namespace tw
