#include "Tidewell/Container/FirebaseHooks.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "TWCore/TWError.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;

class FirebaseHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-firebase-hooks-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const fs::path& path, const std::string& text, bool executable = false) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    if (executable) ::chmod(path.c_str(), 0755);
  }
  // A locator whose login shell reports the given PATH and variables, without running a shell.
  static std::shared_ptr<ToolLocator> locator(std::optional<std::string> path,
                                              std::map<std::string, std::string> variables = {}) {
    ToolLocator::Settings settings;
    settings.captureLoginShell = [path, variables] {
      return std::optional<ToolLocator::LoginShellSnapshot>(ToolLocator::LoginShellSnapshot{path, variables, false});
    };
    settings.homebrewDirs = std::vector<std::string>{};
    return std::make_shared<ToolLocator>(settings);
  }
  static std::string processPATH() { return std::getenv("PATH") ? std::getenv("PATH") : ""; }

  fs::path dir_;
};

TEST_F(FirebaseHooksTest, ToolChecksRunOnAWorkerWithTheLoginPATHInFront) {
  struct ProbeResult {
    std::string path;
    std::thread::id thread;
  };
  auto probe = [](const FirebaseHooks::Environment& environment) {
    auto path = environment.find("PATH");
    return ProbeResult{path == environment.end() ? "<none>" : path->second, std::this_thread::get_id()};
  };
  auto withLogin = locator("/opt/login/bin");
  const ProbeResult found = FirebaseHooks::runToolCheck(*withLogin, probe);
  EXPECT_EQ(found.path, "/opt/login/bin" + (processPATH().empty() ? "" : ":" + processPATH()));
  EXPECT_NE(found.thread, std::this_thread::get_id());

  // No login-shell PATH captured: the probe sees this process's PATH as it is.
  auto without = locator(std::nullopt);
  EXPECT_EQ(FirebaseHooks::runToolCheck(*without, probe).path, processPATH().empty() ? "<none>" : processPATH());
}

TEST_F(FirebaseHooksTest, ToolChecksFindTheLoginShellsToolsAndRunThem) {
  const fs::path bin = dir_ / "login-bin";
  write(bin / "pod", "#!/bin/sh\necho \"CocoaPods : 1.15.0\"\n", true);
  write(bin / "ruby", "#!/bin/sh\necho \"cannot load such file -- xcodeproj\" >&2\nexit 1\n", true);
  write(bin / "flutterfire", "#!/bin/sh\necho \"Invalid SDK hash\" >&2\nexit 253\n", true);
  auto login = locator(bin.string());

  const CocoapodsEnv::PodCheckResult pod = FirebaseHooks::checkPod(*login);
  EXPECT_EQ(pod.status, "ok");
  EXPECT_EQ(pod.path, (bin / "pod").string());
  EXPECT_EQ(pod.version, "1.15.0");

  const CocoapodsEnv::XcodeprojCheckResult gem = FirebaseHooks::checkXcodeprojGem(*login);
  EXPECT_EQ(gem.status, "missing");
  EXPECT_EQ(gem.rubyPath, (bin / "ruby").string());

  const CocoapodsEnv::FlutterfireCheckResult flutterfire = FirebaseHooks::checkFlutterfire(*login);
  EXPECT_EQ(flutterfire.status, "stale");
  EXPECT_EQ(flutterfire.detail, "Invalid SDK hash");
}

TEST_F(FirebaseHooksTest, ReauthCommandNamesTheClientFileOnlyWhenItExists) {
  const std::string plain = GoogleCreds::adcLoginCommand(std::nullopt);
  EXPECT_EQ(FirebaseHooks::reauthCommand(ConfigSnapshotBox()), plain);

  TWConfig config;
  config.google.userOauthClientJson = (dir_ / "client.json").string();
  ConfigSnapshotBox box(config);
  EXPECT_EQ(FirebaseHooks::reauthCommand(box), plain);  // configured, but no such file
  write(dir_ / "client.json", "{}");
  const std::string withFile = FirebaseHooks::reauthCommand(box);
  EXPECT_NE(withFile.find("--client-id-file="), std::string::npos);
  EXPECT_NE(withFile.find((dir_ / "client.json").string()), std::string::npos);
}

TEST_F(FirebaseHooksTest, FlutterfireEnvironmentMergesTheLoginShellUnderThisProcess) {
  std::vector<std::pair<FirebaseHooks::Environment, std::optional<std::string>>> seen;
  FirebaseHooks::BuildEnvironment build = [&](const FirebaseHooks::Environment& merged,
                                              const std::optional<std::string>& path) {
    seen.emplace_back(merged, path);
    FirebaseHooks::Environment out = merged;
    out["LANG"] = "en_US.UTF-8";
    return out;
  };
  auto withLogin = locator("/opt/login/bin", {{"ONLY_IN_LOGIN", "1"}, {"HOME", "/login-home"}});
  const auto environment = FirebaseHooks::flutterfireEnvironment(*withLogin, build);
  EXPECT_EQ(environment.at("LANG"), "en_US.UTF-8");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first.at("ONLY_IN_LOGIN"), "1");
  EXPECT_EQ(seen[0].first.at("HOME"), std::getenv("HOME"));  // this process's value wins
  EXPECT_EQ(seen[0].second, std::optional<std::string>("/opt/login/bin"));

  FirebaseHooks::flutterfireEnvironment(*locator(std::nullopt), build);
  EXPECT_EQ(seen.at(1).second, std::nullopt);  // an absent PATH is passed on as absent
}

TEST_F(FirebaseHooksTest, ChildStartCommunicatesStreamsAndTerminates) {
  const fs::path tool = dir_ / "bin" / "fake-flutterfire";
  write(tool, "#!/bin/sh\necho a\necho b >&2\necho \"$GREETING in $(pwd)\"\nexit 3\n", true);
  const FirebaseHooks::Environment environment = {{"PATH", "/usr/bin:/bin"}, {"GREETING", "hello"}};

  auto child = FirebaseHooks::startChild({tool.string()}, dir_.string(), environment);
  EXPECT_EQ(child.communicate(), (FirebaseHooks::ExecChild::Communicated{"a\nhello in " + dir_.string() + "\n", 3}));

  std::vector<ProcessRunner::Line> lines;
  auto streamed = FirebaseHooks::startChild({tool.string(), "ignored"}, std::nullopt, environment);
  EXPECT_EQ(streamed.stream([&](const ProcessRunner::Line& line) { lines.push_back(line); }), 3);
  ASSERT_EQ(lines.size(), 3u);
  std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.text < b.text; });
  EXPECT_EQ(lines[0], (ProcessRunner::Line{JobEvent::Stream::stdOut, "a"}));
  EXPECT_EQ(lines[1], (ProcessRunner::Line{JobEvent::Stream::stdErr, "b"}));

  // No standard input: a child that reads it sees the end at once.
  const fs::path reader = dir_ / "bin" / "reader";
  write(reader, "#!/bin/sh\nif read line; then echo got; else echo eof; fi\n", true);
  EXPECT_EQ(FirebaseHooks::startChild({reader.string()}, std::nullopt, environment).communicate().output, "eof\n");

  const fs::path sleeper = dir_ / "bin" / "sleeper";
  write(sleeper, "#!/bin/sh\nexec sleep 600\n", true);
  auto longRunning = FirebaseHooks::startChild({sleeper.string()}, std::nullopt, environment);
  longRunning.terminate();
  EXPECT_NE(longRunning.stream({}), 0);

  EXPECT_THROW(FirebaseHooks::startChild({}, std::nullopt, environment), TWError);
  EXPECT_THROW(FirebaseHooks::startChild({(dir_ / "no-such-tool").string()}, std::nullopt, environment),
               ProcessRunner::LaunchError);
}

}  // namespace
}  // namespace tw::testing
