// The helper starts the application detached: a session of its own, and never its own child.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.hpp"
#include "tests/support/TestFiles.hpp"
#include "tw/AppLauncher.hpp"

namespace {

namespace fs = std::filesystem;

class AppLauncherTest : public ::testing::Test {
 protected:

  // A stand-in application that notes its /proc stat line, then lives until stopped.
  fs::path writeApplication() const {
    fs::path script = folder_ / "tidewell";
    std::ofstream(script) << "#!/bin/sh\ncat /proc/$$/stat > '" << (folder_ / "stat.tmp").string() << "'\nmv '"
                          << (folder_ / "stat.tmp").string() << "' '" << (folder_ / "stat").string()
                          << "'\nexec sleep 60\n";
    fs::permissions(script, fs::perms::owner_all);
    return script;
  }

  tw::testsupport::TempFolder temp_{"twlaunch"};
  const fs::path folder_ = temp_.root();
};

TEST_F(AppLauncherTest, StartsTheApplicationInItsOwnSessionAndNotAsOurChild) {
  auto launched = tw::AppLauncher::launch(writeApplication());
  ASSERT_TRUE(launched);
  ASSERT_TRUE(tw::testsupport::eventually([&] { return fs::exists(folder_ / "stat"); }));

  std::ifstream statFile(folder_ / "stat");
  std::string line((std::istreambuf_iterator<char>(statFile)), {});
  // pid (comm) state ppid pgrp session ...; the command name holds no blank here.
  std::istringstream fields(line);
  long pid = 0, ppid = 0, group = 0, session = 0;
  std::string command, state;
  fields >> pid >> command >> state >> ppid >> group >> session;
  EXPECT_EQ(pid, launched->pid());
  EXPECT_EQ(session, pid);
  EXPECT_NE(ppid, ::getpid());
  errno = 0;
  EXPECT_EQ(::waitpid(launched->pid(), nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  EXPECT_FALSE(launched->hasExited());
  ASSERT_EQ(::kill(launched->pid(), SIGTERM), 0);
  // Its end is seen although the system, not we, reaps it.
  EXPECT_TRUE(tw::testsupport::eventually([&] {
    launched->waitAtMost(std::chrono::milliseconds(50));
    return launched->hasExited();
  }));
}

TEST_F(AppLauncherTest, AnExecutableThatCannotRunIsNotStarted) {
  fs::path notExecutable = folder_ / "tidewell";
  std::ofstream(notExecutable) << "plain text\n";
  EXPECT_FALSE(tw::AppLauncher::launch(notExecutable));
  EXPECT_FALSE(tw::AppLauncher::launch(folder_ / "absent"));
}

}  // namespace
