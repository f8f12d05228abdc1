#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "TWExecution/ChildSpawn.hpp"
#include "TWExecution/GraceSleep.hpp"
#include "TWExecution/GroupKill.hpp"
#include "TWExecution/PidWait.hpp"
#include "TWExecution/TerminateChain.hpp"
#include "TestSupport.hpp"

namespace tw {
namespace {

SpawnedChild startSleeper(bool ownGroup) {
  ChildSpawnRequest request;
  request.argv = {"/bin/sleep", "30"};
  request.environment = std::map<std::string, std::string>{};
  request.ownProcessGroup = ownGroup;
  return spawnChild(request);
}

void killAndReap(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status;
  ::waitpid(pid, &status, 0);
}

TEST(GroupKillTests, TargetsOnlyForeignGroupLeaders) {
  using Target = GroupKill::Target;
  test::TempDir dir;
  auto trace = dir / "trace.log";
  {
    test::ScopedEnv env("TW_GROUPKILL_TRACE_FILE", trace.string());
    EXPECT_EQ(GroupKill::target(0), Target::gone());
    EXPECT_EQ(GroupKill::target(1), Target::gone());
    EXPECT_EQ(GroupKill::target(-5), Target::gone());
    EXPECT_FALSE(std::filesystem::exists(trace));

    auto leader = startSleeper(true);
    EXPECT_EQ(GroupKill::target(leader.pid), Target::group(leader.pid));
    killAndReap(leader.pid);
    EXPECT_EQ(GroupKill::target(leader.pid), Target::gone());
    EXPECT_FALSE(std::filesystem::exists(trace));

    auto sameGroup = startSleeper(false);
    EXPECT_EQ(GroupKill::target(sameGroup.pid), Target::gone());
    killAndReap(sameGroup.pid);
    std::string lines = test::readFile(trace);
    EXPECT_EQ(lines.rfind("[GroupKill pid " + std::to_string(::getpid()) + "] ", 0), 0u) << lines;
    EXPECT_NE(lines.find("REFUSED non-leader/own group kill: pid=" + std::to_string(sameGroup.pid) +
                         " pgid=" + std::to_string(::getpgrp())),
              std::string::npos);
    EXPECT_NE(lines.find("StoppingChildrenTests.cpp:"), std::string::npos);

    EXPECT_EQ(GroupKill::target(::getpid()), Target::gone());
    std::string more = test::readFile(trace);
    EXPECT_EQ(std::count(more.begin(), more.end(), '\n'), 2);
  }
  {
    test::ScopedEnv empty("TW_GROUPKILL_TRACE_FILE", "");
    std::filesystem::remove(trace);
    EXPECT_EQ(GroupKill::target(::getpid()), Target::gone());
    EXPECT_FALSE(std::filesystem::exists(trace));
  }
}

TEST(TerminateChainTests, EscalatesUnlessTheChildExits) {
  struct Run {
    std::vector<int> signals;
    int ticks = 0;
  };
  auto runChain = [](int graceTicks, std::function<bool(const Run&)> exited) {
    Run run;
    TerminateChain chain;
    chain.hasExited = [&] { return exited(run); };
    chain.signal = [&](int sig) { run.signals.push_back(sig); };
    chain.tick = [&] { ++run.ticks; };
    chain.graceTicks = graceTicks;
    chain.run();
    return run;
  };
  auto exitsDuringThirdTick = runChain(30, [](const Run& r) { return r.ticks >= 3; });
  EXPECT_EQ(exitsDuringThirdTick.signals, (std::vector<int>{SIGTERM}));
  EXPECT_EQ(exitsDuringThirdTick.ticks, 3);

  auto never = runChain(30, [](const Run&) { return false; });
  EXPECT_EQ(never.signals, (std::vector<int>{SIGTERM, SIGKILL}));
  EXPECT_EQ(never.ticks, 30);

  EXPECT_EQ(runChain(0, [](const Run&) { return false; }).signals, (std::vector<int>{SIGTERM, SIGKILL}));
  auto exitsOnTerm = runChain(0, [](const Run& r) { return !r.signals.empty(); });
  EXPECT_EQ(exitsOnTerm.signals, (std::vector<int>{SIGTERM}));
  EXPECT_TRUE(runChain(5, [](const Run&) { return true; }).signals.empty());

  EXPECT_THROW(runChain(-1, [](const Run&) { return false; }), std::invalid_argument);
}

TEST(PidWaitTests, WaitsForThePidToVanish) {
  auto child = startSleeper(true);
  // A live process at the time-out, and a time-out of zero looks once.
  EXPECT_FALSE(PidWait::untilGone(child.pid, 0.3));
  EXPECT_FALSE(PidWait::untilGone(child.pid, 0));
  EXPECT_FALSE(PidWait::untilGone(child.pid, -1));

  std::thread reaper([pid = child.pid] {
    GraceSleep::sleep(200);
    killAndReap(pid);
  });
  EXPECT_TRUE(PidWait::untilGone(child.pid, 30));
  reaper.join();
  EXPECT_TRUE(PidWait::untilGone(child.pid, 5));
  EXPECT_TRUE(PidWait::untilGone(0, 5));
}

TEST(PidWaitTests, AnExitedButUnreapedChildStillCounts) {
  auto child = startSleeper(true);
  ::kill(child.pid, SIGKILL);
  siginfo_t info{};
  ::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOWAIT);
  EXPECT_FALSE(PidWait::untilGone(child.pid, 0.15));
  int status;
  ::waitpid(child.pid, &status, 0);
  EXPECT_TRUE(PidWait::untilGone(child.pid, 0));
}

}  // namespace
}  // namespace tw
