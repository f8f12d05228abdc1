#include "TWExecution/ToolLocator.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "TestSupport.hpp"

namespace tw {
namespace {

using Snapshot = ToolLocator::LoginShellSnapshot;

TEST(ToolLocatorTests, ToolNames) {
  EXPECT_EQ(allTools.size(), 12u);
  EXPECT_EQ(toString(Tool::xcrun), "xcrun");
  EXPECT_EQ(toolFromString("gcloud"), Tool::gcloud);
  EXPECT_EQ(toolFromString("Flutter"), std::nullopt);
  EXPECT_NE(ToolMissingCopy::codex().find("npm install -g @openai/codex"), std::string::npos);
  EXPECT_EQ(ToolMissingCopy::claude().find("<"), std::string::npos);
}

TEST(ToolLocatorTests, ParsesTheShellsAnswer) {
  auto snapshot = ToolLocator::parseSnapshot(
      "Welcome to your shell!\n__TW_ENV_BEGIN__\nold\n__TW_PATH_BEGIN__/old\n"
      "__TW_ENV_BEGIN__\nANDROID_HOME=\nANDROID_SDK_ROOT=/sdk\r\nJAVA_HOME=  /jdk home \t\nOTHER=x\nnoequals\n"
      "__TW_PATH_BEGIN__/a:/b\n\n");
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->path, "/a:/b");
  EXPECT_EQ(snapshot->environment,
            (std::map<std::string, std::string>{{"ANDROID_SDK_ROOT", "/sdk"}, {"JAVA_HOME", "/jdk home"}}));
  EXPECT_FALSE(snapshot->degraded);

  EXPECT_EQ(ToolLocator::parseSnapshot("__TW_ENV_BEGIN__\nJAVA_HOME=/j\n__TW_PATH_BEGIN__  \n"), std::nullopt);
  EXPECT_EQ(ToolLocator::parseSnapshot("PATH=/usr/bin"), std::nullopt);
  auto noEnv = ToolLocator::parseSnapshot("__TW_PATH_BEGIN__/x");
  ASSERT_TRUE(noEnv);
  EXPECT_TRUE(noEnv->environment.empty());
  // Unicode line separators split the variable block too.
  auto separators = ToolLocator::parseSnapshot("__TW_ENV_BEGIN__JAVA_HOME=/j\u2028ANDROID_HOME=/a__TW_PATH_BEGIN__/p");
  EXPECT_EQ(separators->environment.at("JAVA_HOME"), "/j");
  EXPECT_EQ(separators->environment.at("ANDROID_HOME"), "/a");
}

TEST(ToolLocatorTests, SplitsPathKeepingOnlyAbsoluteFolders) {
  EXPECT_EQ(ToolLocator::splitPATH("/a::bin:./x:/c:"), (std::vector<std::string>{"/a", "/c"}));
  EXPECT_TRUE(ToolLocator::splitPATH(std::nullopt).empty());
  EXPECT_TRUE(ToolLocator::splitPATH("").empty());
}

TEST(ToolLocatorTests, ChoosesTheLoginShell) {
  std::string fallback = std::filesystem::exists("/bin/zsh") ? "/bin/zsh" : "/bin/bash";
  EXPECT_EQ(ToolLocator::chooseLoginShell("/usr/bin/nu"), fallback);
  EXPECT_EQ(ToolLocator::chooseLoginShell("bash"), fallback);
  EXPECT_EQ(ToolLocator::chooseLoginShell(std::nullopt), fallback);
  EXPECT_EQ(ToolLocator::chooseLoginShell("/bin/sh"), "/bin/sh");
  EXPECT_EQ(ToolLocator::chooseLoginShell("/nonexistent/zsh"), fallback);
  EXPECT_FALSE(ToolLocator::loginShellURL().empty());
  EXPECT_EQ(ToolLocator::captureScript(),
            "printf '__TW_ENV_BEGIN__\\nANDROID_HOME=%s\\nANDROID_SDK_ROOT=%s\\nJAVA_HOME=%s\\n__TW_PATH_BEGIN__%s' "
            "\"$ANDROID_HOME\" \"$ANDROID_SDK_ROOT\" \"$JAVA_HOME\" \"$PATH\"");
}

TEST(ToolLocatorTests, CapturesThroughARealShell) {
  test::TempDir dir;
  std::map<std::string, std::string> env{{"PATH", "/x/bin:/usr/bin:/bin"}, {"JAVA_HOME", " /jdk "}, {"HOME", dir.str()}};
  // Arguments: -l [-i] -c script.
  auto good = test::writeScript(dir / "good-shell", "echo 'motd noise'\nshift $(($# - 1))\nexec /bin/sh -c \"$1\"\n");
  auto snapshot = ToolLocator::defaultLoginShellCapture(env, 5.0, good.string());
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->path, "/x/bin:/usr/bin:/bin");
  EXPECT_EQ(snapshot->environment, (std::map<std::string, std::string>{{"JAVA_HOME", "/jdk"}}));
  EXPECT_FALSE(snapshot->degraded);

  auto noInteractive = test::writeScript(dir / "plain-shell", "[ \"$2\" = -i ] && exit 1\nshift 2\nexec /bin/sh -c \"$1\"\n");
  auto degraded = ToolLocator::defaultLoginShellCapture(env, 5.0, noInteractive.string());
  ASSERT_TRUE(degraded);
  EXPECT_TRUE(degraded->degraded);

  auto hanging = test::writeScript(dir / "hanging-shell", "[ \"$2\" = -i ] && exec sleep 30\nexit 2\n");
  EXPECT_EQ(ToolLocator::defaultLoginShellCapture(env, 0.3, hanging.string()), std::nullopt);
}

// A scripted login shell: each capture takes the next answer; optionally held until released.
struct FakeShell {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::optional<Snapshot>> answers;
  int calls = 0;
  bool hold = false;
  int waiting = 0;

  ToolLocator::Capture capture() {
    return [this]() -> std::optional<Snapshot> {
      std::unique_lock lock(mutex);
      ++calls;
      ++waiting;
      changed.notify_all();
      changed.wait(lock, [&] { return !hold; });
      --waiting;
      if (answers.empty()) return std::nullopt;
      auto answer = answers.front();
      answers.pop_front();
      return answer;
    };
  }
  int callCount() {
    std::lock_guard lock(mutex);
    return calls;
  }
  void waitForCalls(int n) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return calls >= n && (hold ? waiting > 0 : true); });
  }
  void release() {
    std::lock_guard lock(mutex);
    hold = false;
    changed.notify_all();
  }
};

struct FakeClock {
  Instant base = std::chrono::system_clock::now();
  std::atomic<double> seconds{0};
  std::function<Instant()> now() {
    return [this] {
      return base + std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(seconds.load()));
    };
  }
};

class ToolLocatorCacheTests : public ::testing::Test {
 protected:
  test::TempDir dir;
  FakeShell shell;
  FakeClock clock;

  std::unique_ptr<ToolLocator> makeLocator(std::map<std::string, std::string> environment = {}) {
    ToolLocator::Settings settings;
    settings.environment = std::move(environment);
    settings.home = (dir / "home").string();
    settings.captureLoginShell = shell.capture();
    settings.failedProbeRetryInterval = 120;
    settings.now = clock.now();
    settings.homebrewDirs = std::vector<std::string>{(dir / "brew").string()};
    return std::make_unique<ToolLocator>(std::move(settings));
  }
  std::filesystem::path tool(const std::string& folder, const std::string& name) {
    return test::writeScript(dir / folder / name, "exit 0\n");
  }
  // Waits (bounded) for a background refresh to land.
  static bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 500; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
  }
};

TEST_F(ToolLocatorCacheTests, DegradedCaptureIsUsedAndRefreshedLater) {
  shell.answers = {Snapshot{"/one", {}, true}, Snapshot{"/two", {{"JAVA_HOME", "/j"}}, false}};
  auto locator = makeLocator();
  EXPECT_EQ(locator->loginShellPATH(), "/one");
  clock.seconds = 119;
  EXPECT_EQ(locator->loginShellPATH(), "/one");
  EXPECT_EQ(shell.callCount(), 1);
  clock.seconds = 120;
  EXPECT_EQ(locator->loginShellPATH(), "/one");  // answered at once, refreshed behind
  EXPECT_TRUE(eventually([&] { return locator->loginShellPATH() == "/two"; }));
  EXPECT_EQ(locator->loginShellEnvironment(), (std::map<std::string, std::string>{{"JAVA_HOME", "/j"}}));
  clock.seconds = 1000;
  EXPECT_EQ(locator->loginShellPATH(), "/two");
  EXPECT_EQ(shell.callCount(), 2);
}

TEST_F(ToolLocatorCacheTests, FailedCaptureIsRetriedAfterTheInterval) {
  shell.answers = {std::nullopt, Snapshot{"/later", {}, false}};
  auto locator = makeLocator();
  EXPECT_EQ(locator->loginShellPATH(), std::nullopt);
  clock.seconds = 119;
  EXPECT_EQ(locator->loginShellPATH(), std::nullopt);
  EXPECT_TRUE(locator->loginShellEnvironment().empty());
  EXPECT_EQ(shell.callCount(), 1);
  clock.seconds = 120;
  EXPECT_EQ(locator->loginShellPATH(), "/later");
  EXPECT_EQ(shell.callCount(), 2);
}

TEST_F(ToolLocatorCacheTests, FailedRefreshKeepsGoodFolders) {
  shell.answers = {Snapshot{"/good", {}, true}, std::nullopt};
  auto locator = makeLocator();
  EXPECT_EQ(locator->loginShellPATH(), "/good");
  clock.seconds = 130;
  locator->loginShellPATH();
  shell.waitForCalls(2);
  EXPECT_EQ(locator->loginShellPATH(), "/good");
  // Marked degraded with the time of the failed attempt: no new try before another interval.
  clock.seconds = 200;
  locator->loginShellPATH();
  EXPECT_EQ(shell.callCount(), 2);
}

TEST_F(ToolLocatorCacheTests, MissAfterSixtySecondsCapturesAgain) {
  shell.answers = {Snapshot{(dir / "empty").string(), {}, false}, Snapshot{(dir / "shell2").string(), {}, false}};
  auto locator = makeLocator();
  EXPECT_EQ(locator->locate(Tool::flutter), std::nullopt);
  clock.seconds = 59;
  EXPECT_EQ(locator->locate(Tool::flutter), std::nullopt);
  EXPECT_EQ(shell.callCount(), 1);
  auto flutter = tool("shell2", "flutter");
  clock.seconds = 60;
  EXPECT_EQ(locator->locate(Tool::flutter), flutter.string());
  EXPECT_EQ(shell.callCount(), 2);
}

TEST_F(ToolLocatorCacheTests, SearchOrderAndOverrides) {
  auto fromShell = tool("shell", "adb");
  auto fromPath = tool("path", "adb");
  tool("path", "git");
  auto sdkAdb = tool("sdk/platform-tools", "adb");
  std::filesystem::create_directories(dir / "shell" / "node");  // a folder is no candidate
  auto brewNode = tool("brew", "node");
  shell.answers = {Snapshot{(dir / "shell").string(), {{"ANDROID_HOME", (dir / "sdk").string()}}, false}};
  auto locator = makeLocator({{"PATH", (dir / "path").string() + ":relative"}});
  EXPECT_EQ(locator->locate(Tool::adb), fromShell.string());
  std::filesystem::remove(fromShell);
  EXPECT_EQ(locator->locate(Tool::adb), fromPath.string());
  std::filesystem::remove(fromPath);
  // The captured ANDROID_HOME feeds the known folders.
  EXPECT_EQ(locator->locate(Tool::adb), sdkAdb.string());
  EXPECT_EQ(locator->locate(Tool::node), brewNode.string());
  EXPECT_EQ(locator->knownDirectories(Tool::git), (std::vector<std::string>{"/usr/bin"}));
  EXPECT_EQ(locator->knownDirectories(Tool::xcrun), (std::vector<std::string>{"/usr/bin"}));
  EXPECT_EQ(locator->locate(Tool::git), (dir / "path" / "git").string());

  ToolLocator::Settings settings;
  settings.overrides[Tool::flutter] = "/not/even/there";
  settings.captureLoginShell = [] { return std::optional<Snapshot>(); };
  ToolLocator overridden(settings);
  EXPECT_EQ(overridden.locate(Tool::flutter), "/not/even/there");

  auto all = locator->locateAll();
  EXPECT_EQ(all.size(), 12u);
  EXPECT_EQ(all.at(Tool::node), brewNode.string());
}

TEST_F(ToolLocatorCacheTests, KnownDirectories) {
  std::string h = "/h";
  std::vector<std::string> b{"/b"};
  std::map<std::string, std::string> env{{"ANDROID_HOME", "/a"}, {"ANDROID_SDK_ROOT", ""}};
  EXPECT_EQ(ToolLocator::knownDirectories(Tool::adb, h, env, b),
            (std::vector<std::string>{"/a/platform-tools", "/h/Library/Android/sdk/platform-tools",
                                      "/h/Android/Sdk/platform-tools", "/b"}));
  EXPECT_EQ(ToolLocator::knownDirectories(Tool::claude, h, {}, b),
            (std::vector<std::string>{"/h/.local/bin", "/h/.claude/local", "/h/.npm-global/bin", "/b"}));
  EXPECT_EQ(ToolLocator::knownDirectories(Tool::gcloud, std::nullopt, {{"HOME", "/e"}}, b),
            (std::vector<std::string>{"/b", "/e/google-cloud-sdk/bin"}));
  EXPECT_EQ(ToolLocator::knownDirectories(Tool::dart, h, {}, b).front(), "/h/flutter/bin");

  std::string home = (dir / "home").string();
  std::filesystem::create_directories(home + "/.gem/ruby/3.1.0");
  std::filesystem::create_directories(home + "/.gem/ruby/3.3.0");
  auto fastlane = ToolLocator::knownDirectories(Tool::fastlane, home, {}, b);
  std::vector<std::string> tail(fastlane.end() - 6, fastlane.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"/b", home + "/.rbenv/shims", home + "/.asdf/shims",
                                            home + "/.gem/ruby/3.3.0/bin", home + "/.gem/ruby/3.1.0/bin",
                                            home + "/.gem/bin"}));
}

TEST_F(ToolLocatorCacheTests, ConcurrentCallersShareOneCapture) {
  shell.hold = true;
  shell.answers = {Snapshot{"/shared", {}, false}};
  auto locator = makeLocator();
  std::optional<std::string> a, b;
  std::thread first([&] { a = locator->loginShellPATH(); });
  shell.waitForCalls(1);
  std::thread second([&] { b = locator->loginShellPATH(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  shell.release();
  first.join();
  second.join();
  EXPECT_EQ(a, "/shared");
  EXPECT_EQ(b, "/shared");
  EXPECT_EQ(shell.callCount(), 1);
}

TEST_F(ToolLocatorCacheTests, InvalidateDropsARunningCapture) {
  shell.hold = true;
  shell.answers = {Snapshot{"/stale", {}, false}, Snapshot{"/fresh", {}, false}};
  auto locator = makeLocator();
  std::optional<std::string> first;
  std::thread waiter([&] { first = locator->loginShellPATH(); });
  shell.waitForCalls(1);
  locator->invalidate();
  shell.release();
  waiter.join();
  EXPECT_EQ(first, "/stale");  // the waiter gets its own capture's answer
  EXPECT_EQ(locator->loginShellPATH(), "/fresh");  // but it was not cached
  EXPECT_EQ(shell.callCount(), 2);
}

}  // namespace
}  // namespace tw
