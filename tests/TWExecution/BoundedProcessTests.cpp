#include "TWExecution/BoundedProcess.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <set>
#include <sstream>
#include <thread>

#include "TestSupport.hpp"

namespace tw {
namespace {

BoundedProcess::Result sh(const std::string& script, double timeout = 10, double grace = 0.25,
                          double drain = 1.0) {
  return BoundedProcess::run({"/bin/sh", "-c", script}, std::nullopt, test::plainEnvironment(), timeout,
                             grace, drain);
}

TEST(BoundedProcessTests, RefusesRelativeExecutablesAndBadBounds) {
  auto expectError = [](const std::vector<std::string>& argv, double timeout, double grace, double drain,
                        const std::string& message) {
    try {
      BoundedProcess::run(argv, std::nullopt, {}, timeout, grace, drain);
      FAIL() << "no error for " << message;
    } catch (const BoundedProcess::SpawnError& error) {
      EXPECT_EQ(error.message, message);
    }
  };
  expectError({"git", "status"}, 1, 0, 0, "subprocess executable must be an absolute path");
  expectError({}, 1, 0, 0, "subprocess executable must be an absolute path");
  expectError({"/bin/true"}, -1, 0, 0, "subprocess time bounds must be finite and non-negative");
  expectError({"/bin/true"}, 1, std::nan(""), 0, "subprocess time bounds must be finite and non-negative");
  expectError({"/bin/true"}, 1, 0, INFINITY, "subprocess time bounds must be finite and non-negative");
  expectError({"/nonexistent/tool"}, 1, 0, 0, "could not spawn /nonexistent/tool: No such file or directory");
  // Zero bounds, negative zero included, are allowed.
  EXPECT_NO_THROW(BoundedProcess::run({"/bin/true"}, std::nullopt, {}, 5, -0.0, 0));
}

std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Every way a start can fail closes the pipe ends it made.
TEST(BoundedProcessTests, FailedStartsLeaveNoDescriptorsBehind) {
  const std::size_t before = openDescriptors();
  for (int i = 0; i < 20; ++i) {
    EXPECT_THROW(BoundedProcess::run({"/nonexistent/tool"}, std::nullopt, {}, 1), BoundedProcess::SpawnError);
    EXPECT_THROW(BoundedProcess::run({"/bin/true"}, "/nonexistent-folder", {}, 1), BoundedProcess::SpawnError);
    EXPECT_THROW(BoundedProcess::run({"/etc/passwd"}, std::nullopt, {}, 1), BoundedProcess::SpawnError);
    BoundedProcess::run({"/bin/true"}, std::nullopt, {}, 5);
  }
  EXPECT_EQ(openDescriptors(), before);
}

TEST(BoundedProcessTests, CollectsOutputAndExitCodes) {
  auto echo = BoundedProcess::run({"/bin/echo", "hi"}, std::nullopt, {}, 10, 0.25, 1);
  EXPECT_EQ(echo.exitCode, 0);
  EXPECT_EQ(echo.stdoutData, "hi\n");
  EXPECT_GT(echo.processID, 0);
  EXPECT_FALSE(echo.timedOut);
  EXPECT_FALSE(echo.lingeringDescendants);

  auto three = sh("printf out; printf err >&2; exit 3");
  EXPECT_EQ(three.exitCode, 3);
  EXPECT_EQ(three.stdoutData, "out");
  EXPECT_EQ(three.stderrData, "err");

  EXPECT_EQ(sh("kill -KILL $$").exitCode, -9);
  EXPECT_EQ(sh("kill -TERM $$").exitCode, -15);

  // Large output on both pipes is collected whole.
  auto big = sh("head -c 1000000 /dev/zero | tr '\\0' a; head -c 300000 /dev/zero | tr '\\0' b >&2");
  EXPECT_EQ(big.stdoutData.size(), 1000000u);
  EXPECT_EQ(big.stderrData.size(), 300000u);
}

TEST(BoundedProcessTests, EnvironmentAndFolderAreExactlyTheGivenOnes) {
  test::TempDir dir;
  auto empty = BoundedProcess::run({"/usr/bin/env"}, std::nullopt, {}, 10);
  EXPECT_EQ(empty.exitCode, 0);
  EXPECT_EQ(empty.stdoutData, "");

  auto env = BoundedProcess::run({"/usr/bin/env"}, std::nullopt, {{"A", "1"}, {"B", "two words"}}, 10);
  EXPECT_EQ(env.stdoutData, "A=1\nB=two words\n");

  auto pwd = BoundedProcess::run({"/bin/pwd"}, dir.str(), {}, 10);
  EXPECT_EQ(pwd.stdoutData, dir.str() + "\n");

  // Standard input is /dev/null: a reader sees end of file at once.
  EXPECT_EQ(sh("cat; echo done").stdoutData, "done\n");

  auto missingFolder = [&] { BoundedProcess::run({"/bin/pwd"}, dir.str() + "/missing", {}, 10); };
  EXPECT_THROW(missingFolder(), BoundedProcess::SpawnError);
}

TEST(BoundedProcessTests, TimesOutAndKillsTheGroup) {
  // Ends on SIGTERM.
  auto polite = sh("sleep 30", 0.2);
  EXPECT_TRUE(polite.timedOut);
  EXPECT_FALSE(polite.lingeringDescendants);
  EXPECT_TRUE(polite.exitCode == -15 || polite.exitCode == -9) << polite.exitCode;

  // Ignores SIGTERM: killed after the grace.
  auto stubborn = sh("trap '' TERM; echo ready; while :; do sleep 1; done", 1.5, 0.2, 0.5);
  EXPECT_TRUE(stubborn.timedOut);
  EXPECT_EQ(stubborn.exitCode, -9);
  EXPECT_EQ(stubborn.stdoutData, "ready\n");

  // A zero timeout still stops a running child.
  auto zero = sh("sleep 30", 0, 0, 0);
  EXPECT_TRUE(zero.timedOut);
}

TEST(BoundedProcessTests, BackgroundHolderOfThePipesIsKilledAtTheDeadline) {
  test::TempDir dir;
  auto pidFile = dir / "holder.pid";
  auto result = sh("sleep 30 & echo $! > " + pidFile.string() + "; exit 4", 1.5, 0.25, 0.5);
  EXPECT_EQ(result.exitCode, 4);
  EXPECT_TRUE(result.lingeringDescendants);
  EXPECT_FALSE(result.timedOut);
  int holder = std::stoi(test::readFile(pidFile));
  // The holder was in the child's group and got SIGKILL (it may linger as a zombie of init).
  for (int i = 0; i < 200 && ::kill(holder, 0) == 0; ++i) {
    std::string state = test::readFile("/proc/" + std::to_string(holder) + "/stat");
    if (state.find(") Z") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::string state = test::readFile("/proc/" + std::to_string(holder) + "/stat");
  EXPECT_TRUE(state.empty() || state.find(") Z") != std::string::npos) << state;
}

TEST(BoundedProcessTests, ChildThatClosesItsOutputIsStillAwaited) {
  auto result = sh("exec >&- 2>&-; sleep 0.3; exit 6", 10);
  EXPECT_EQ(result.exitCode, 6);
  EXPECT_FALSE(result.timedOut);
}

// Children spawned from many threads at once must see only their own three descriptors; a leaked
// pipe end would hold another runner's pipe open.
TEST(BoundedProcessTests, NoDescriptorLeaksBetweenConcurrentRunners) {
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 15; ++i) {
        auto result = sh("ls /proc/$$/fd");
        std::istringstream lines(result.stdoutData);
        std::set<std::string> fds;
        for (std::string line; std::getline(lines, line);) fds.insert(line);
        if (fds != std::set<std::string>{"0", "1", "2"}) ++failures;
        // A short run beside long-lived siblings: a leaked write end would keep it lingering.
        auto quick = sh("echo a", 5);
        if (quick.lingeringDescendants || quick.stdoutData != "a\n") ++failures;
      }
    });
  }
  std::vector<std::thread> sleepers;
  for (int t = 0; t < 2; ++t) {
    sleepers.emplace_back([] {
      for (int i = 0; i < 20; ++i) sh("sleep 0.2", 5);
    });
  }
  for (auto& thread : threads) thread.join();
  for (auto& thread : sleepers) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(BoundedProcessTests, SignalDefaultsAreRestoredInTheChild) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  ::sigaction(SIGPIPE, &ignore, &previous);
  // With SIGPIPE ignored in the parent, yes would spin on EPIPE; with the default it dies.
  auto result = sh("yes | head -n 1; kill -0 $$");
  ::sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_EQ(result.stdoutData, "y\n");
  EXPECT_EQ(result.exitCode, 0);
}

}  // namespace
}  // namespace tw
