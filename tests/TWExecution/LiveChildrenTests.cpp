#include "TWExecution/LiveChildren.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "TWExecution/ChildSpawn.hpp"
#include "tests/support/ChildProcess.hpp"

namespace tw {
namespace {

// A shell that ignores SIGTERM, as does the sleeper it starts in its group; it prints the
// sleeper's pid once both are in place.
SpawnedChild startStubbornShell(bool ownGroup) {
  ChildSpawnRequest request;
  request.argv = {"/bin/sh", "-c", "trap '' TERM; /bin/sleep 300 & echo $!; wait"};
  request.environment = std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}};
  request.ownProcessGroup = ownGroup;
  return spawnChild(request);
}

pid_t firstLineNumber(int fd) {
  std::string line;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return static_cast<pid_t>(std::stol(line));
}

int signalThatEnded(pid_t pid) {
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// Dead: reaped, or a zombie its new parent has not reaped yet.
bool isDead(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto nameEnd = text.rfind(')');
  return !stat || nameEnd == std::string::npos || text.substr(nameEnd + 2, 1) == "Z";
}

// What the spawn layer starts is on the shared list unless it is to outlive the application.
TEST(LiveChildrenTest, SpawnedChildrenAreRecordedUnlessTheyOutliveTheApplication) {
  ChildSpawnRequest request;
  request.argv = {"/bin/sleep", "300"};
  auto kept = spawnChild(request);
  request.outlivesApplication = true;
  auto outliving = spawnChild(request);
  const auto recorded = LiveChildren::shared().recorded();
  EXPECT_NE(std::find(recorded.begin(), recorded.end(), kept.pid), recorded.end());
  EXPECT_EQ(std::find(recorded.begin(), recorded.end(), outliving.pid), recorded.end());
  for (pid_t pid : {kept.pid, outliving.pid}) {
    ::kill(pid, SIGKILL);
    signalThatEnded(pid);
  }
  const auto after = LiveChildren::shared().recorded();
  EXPECT_EQ(std::find(after.begin(), after.end(), kept.pid), after.end()) << "a reaped child is dropped";
}

// A child that ignores SIGTERM is killed once the grace is over, with what it started in its
// group; one that obeys ends by the SIGTERM; a child in the application's group is signalled by
// its pid alone.
TEST(LiveChildrenTest, EndAllTerminatesThenKillsWhatIsLeft) {
  auto stubborn = startStubbornShell(true);
  const pid_t sleeper = firstLineNumber(stubborn.stdoutRead.get());
  auto sameGroup = startStubbornShell(false);
  const pid_t sameGroupSleeper = firstLineNumber(sameGroup.stdoutRead.get());
  ChildSpawnRequest obedient;
  obedient.argv = {"/bin/sleep", "300"};
  auto willing = spawnChild(obedient);

  LiveChildren children;
  children.record(stubborn.pid, LiveChildren::Reach::group);
  children.record(sameGroup.pid, LiveChildren::Reach::pidOnly);
  children.record(willing.pid, LiveChildren::Reach::group);
  EXPECT_EQ(children.endAll(LiveChildren::Clock::now() + std::chrono::milliseconds(300)), 2u);

  EXPECT_EQ(signalThatEnded(stubborn.pid), SIGKILL);
  EXPECT_EQ(signalThatEnded(sameGroup.pid), SIGKILL);
  EXPECT_EQ(signalThatEnded(willing.pid), SIGTERM);
  EXPECT_TRUE(testsupport::eventually([&] { return isDead(sleeper); })) << "the group's other member survived";
  // The sleeper in the application's own group is out of reach of a pid-only signal.
  EXPECT_FALSE(isDead(sameGroupSleeper));
  ::kill(sameGroupSleeper, SIGKILL);
  EXPECT_TRUE(children.recorded().empty());
}

}  // namespace
}  // namespace tw
