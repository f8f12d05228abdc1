#include "TWExecution/GroupProcess.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "TWExecution/BoundedProcess.hpp"
#include "TWExecution/GroupKill.hpp"
#include "TestSupport.hpp"

namespace tw {
namespace {

using Line = ProcessRunner::Line;

std::vector<Line> drain(ProcessRunner::LineChannel& channel) {
  std::vector<Line> lines;
  while (auto line = channel.receive()) lines.push_back(*line);
  return lines;
}

GroupProcess::Handle groupSh(const std::string& script, const std::string& cwd = "/", bool redact = true) {
  return GroupProcess::spawn({"/bin/sh", "-c", script}, cwd, test::plainEnvironment(), redact);
}

TEST(GroupProcessTests, StreamsBothPipesAndReportsTheExit) {
  test::TempDir dir;
  auto handle = groupSh("echo a; echo b >&2; printf 'tail'; pwd; exit 0", dir.str());
  auto lines = drain(*handle.lines);
  std::vector<Line> expected{{JobEvent::Stream::stdOut, "a"}, {JobEvent::Stream::stdErr, "b"},
                             {JobEvent::Stream::stdOut, "tail" + dir.str()}};
  std::sort(lines.begin(), lines.end(), [](auto& x, auto& y) { return x.text < y.text; });
  std::sort(expected.begin(), expected.end(), [](auto& x, auto& y) { return x.text < y.text; });
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(handle.exitCode(), 0);
  EXPECT_EQ(handle.currentExitCode(), 0);
  EXPECT_EQ(GroupKill::target(handle.pid), GroupKill::Target::gone());
}

TEST(GroupProcessTests, EveryWaiterGetsTheSameCode) {
  auto handle = groupSh("read x < /dev/null; sleep 1; exit 7");
  EXPECT_EQ(handle.currentExitCode(), std::nullopt);
  std::vector<int> codes(3, -1);
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) waiters.emplace_back([&, i, copy = handle] { codes[i] = copy.exitCode(); });
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(codes, (std::vector<int>{7, 7, 7}));
  EXPECT_EQ(handle.exitCode(), 7);
}

TEST(GroupProcessTests, GroupSignalsReachTheChild) {
  auto handle = groupSh("echo started; exec sleep 30");
  EXPECT_EQ(handle.lines->receive()->text, "started");
  auto target = GroupKill::target(handle.pid);
  ASSERT_EQ(target, GroupKill::Target::group(handle.pid));
  ::killpg(target.groupID, SIGTERM);
  EXPECT_EQ(handle.exitCode(), -15);
  EXPECT_TRUE(drain(*handle.lines).empty());
}

TEST(GroupProcessTests, BackgroundHolderEndsTheStreamAfterTheDrainDelay) {
  auto handle = groupSh("sleep 30 & printf 'partial'; exit 2");
  EXPECT_EQ(handle.exitCode(), 2);
  auto start = std::chrono::steady_clock::now();
  auto lines = drain(*handle.lines);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "partial");
  ::killpg(handle.pid, SIGKILL);
}

TEST(GroupProcessTests, BoundedReadingEndsAfterTheGrace) {
  auto handle = groupSh("sleep 30 & echo one; exit 0");
  auto lines = GroupProcess::lines(handle, std::chrono::milliseconds(100));
  EXPECT_EQ(lines.receive()->text, "one");
  EXPECT_EQ(lines.receive(), std::nullopt);  // long before the 3 s forced close
  EXPECT_FALSE(handle.lines->isClosed());
  ::killpg(handle.pid, SIGKILL);

  // A consumer that stops early leaves the child running.
  auto runner = groupSh("echo x; exec sleep 30");
  {
    auto early = GroupProcess::lines(runner);
    EXPECT_EQ(early.receive()->text, "x");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(runner.currentExitCode(), std::nullopt);
  EXPECT_EQ(::kill(runner.pid, 0), 0);
  ::killpg(runner.pid, SIGKILL);
  EXPECT_EQ(runner.exitCode(), -9);
}

TEST(GroupProcessTests, SpawnFailures) {
  try {
    GroupProcess::spawn({"/nonexistent/fastlane"}, "/", {}, true);
    FAIL();
  } catch (const GroupProcess::SpawnError& error) {
    EXPECT_EQ(error.message, "could not spawn /nonexistent/fastlane: No such file or directory");
  }
  EXPECT_THROW(GroupProcess::spawn({}, "/", {}, true), GroupProcess::SpawnError);
  EXPECT_THROW(GroupProcess::spawn({"/bin/true"}, "/nonexistent-folder", {}, true), GroupProcess::SpawnError);
}

TEST(GroupProcessTests, RedactsAndRepairsOutput) {
  auto handle = groupSh("printf 'token ghp_abcdefghijklmnopqrstuvwxyz0123\\n\\377\\n'");
  auto lines = drain(*handle.lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text.find("abcdefghij"), std::string::npos);
  EXPECT_EQ(lines[1].text, "\uFFFD");
}

// Children of every runner, spawned from several threads at once, see only their own three
// descriptors: a leaked pipe end would hold another runner's stream open.
TEST(GroupProcessTests, ConcurrentRunnersKeepTheirPipesToThemselves) {
  std::atomic<int> leaks{0};
  auto check = [&](const std::string& listing) {
    if (listing != "0\n1\n2\n") ++leaks;
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        auto handle = groupSh("ls /proc/$$/fd");
        std::string listing;
        for (auto& line : drain(*handle.lines)) listing += line.text + "\n";
        check(listing);
      }
    });
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        auto runner = ProcessRunner::start("/bin/sh", {"-c", "ls /proc/$$/fd"}, std::nullopt, std::nullopt, false, true);
        std::string listing;
        for (auto& line : drain(*runner.lines)) listing += line.text + "\n";
        check(listing);
      }
    });
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) check(BoundedProcess::run({"/bin/sh", "-c", "ls /proc/$$/fd"}, std::nullopt, {}, 10).stdoutData);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(leaks.load(), 0);
}

}  // namespace
}  // namespace tw
