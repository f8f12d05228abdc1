#include "TWCore/SingleInstanceGuard.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "TWCore/TWError.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TestFiles.hpp"

namespace fs = std::filesystem;
using tw::SingleInstanceGuard;
using tw::TWError;

namespace {

constexpr uid_t kNobody = 65534;

using tw::testsupport::TempDir;

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The id of a process that has exited and been reaped.
int deadPID() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

int waitExit(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

}  // namespace

TEST(SingleInstanceGuard, AcquiresAnAbsentLockWithOnlyTheLockFileLeft) {
  TempDir tmp;
  const SingleInstanceGuard guard{tmp.path / "root/tw.lock"};
  guard.acquire(812);
  EXPECT_EQ(contents(guard.lockFile), "812\n");
  EXPECT_EQ(names(tmp.path / "root"), std::vector<std::string>{"tw.lock"});
  EXPECT_EQ(guard.readHolderPID(), 812);
}

TEST(SingleInstanceGuard, TheLockRecordsPlainDigitsUnderAGermanLocale) {
  TempDir tmp;
  const SingleInstanceGuard guard{tmp.path / "tw.lock"};
  std::string saved = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  guard.acquire(1234567);
  EXPECT_EQ(guard.readHolderPID(), 1234567);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(contents(guard.lockFile), "1234567\n");
}

TEST(SingleInstanceGuard, StaleLocksAreReplaced) {
  TempDir tmp;
  const SingleInstanceGuard guard{tmp.path / "tw.lock"};
  write(guard.lockFile, std::to_string(deadPID()) + "\n");
  guard.acquire(812);
  EXPECT_EQ(contents(guard.lockFile), "812\n");
  guard.acquire(812);  // our own id is stale too
  EXPECT_EQ(contents(guard.lockFile), "812\n");
  EXPECT_EQ(names(tmp.path), std::vector<std::string>{"tw.lock"});
}

TEST(SingleInstanceGuard, ALiveHolderBlocks) {
  TempDir tmp;
  const SingleInstanceGuard guard{tmp.path / "tw.lock"};
  const int self = ::getpid();
  write(guard.lockFile, " " + std::to_string(self) + " \n");  // trimmed
  try {
    guard.acquire(self + 1);
    ADD_FAILURE() << "acquired over a live holder";
  } catch (const TWError& e) {
    EXPECT_EQ(e, TWError::alreadyRunning(self));
  }
  EXPECT_EQ(contents(guard.lockFile), " " + std::to_string(self) + " \n");
}

TEST(SingleInstanceGuard, AHolderThatIsAnotherProgramOrAZombieIsStale) {
  // After a reboot the recorded id may belong to any program; a killed instance that nobody has
  // reaped yet still answers signal 0.
  TempDir tmp;
  const SingleInstanceGuard guard{tmp.path / "tw.lock"};
  const pid_t otherProgram = tw::testsupport::spawnProgram("/bin/sleep", {"300"}, {});
  const pid_t zombie = ::fork();
  if (zombie == 0) ::_exit(0);
  ASSERT_TRUE(tw::testsupport::eventually([&] {
    std::ifstream stat("/proc/" + std::to_string(zombie) + "/stat");
    std::string line;
    std::getline(stat, line);
    return line.find(") Z ") != std::string::npos;
  }));

  for (const pid_t holder : {otherProgram, zombie}) {
    write(guard.lockFile, std::to_string(holder) + "\n");
    EXPECT_FALSE(SingleInstanceGuard::isRunningInstance(holder)) << holder;
    EXPECT_NO_THROW(guard.acquire(812)) << holder;
    EXPECT_EQ(contents(guard.lockFile), "812\n");
  }
  // A running copy of this program is an instance.
  EXPECT_TRUE(SingleInstanceGuard::isRunningInstance(::getpid()));

  ::kill(otherProgram, SIGKILL);
  tw::testsupport::waitExit(otherProgram);
  waitExit(zombie);
}

TEST(SingleInstanceGuard, ALiveHolderOfAnotherUserBlocks) {
  // As nobody, signal 0 to this (root) process fails with EPERM: still alive.
  TempDir tmp;
  ASSERT_EQ(::chown(tmp.path.c_str(), kNobody, kNobody), 0);
  const SingleInstanceGuard guard{tmp.path / "tw.lock"};
  const int holder = ::getpid();
  write(guard.lockFile, std::to_string(holder) + "\n");
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(100);
    try {
      guard.acquire(::getpid());
    } catch (const TWError& e) {
      ::_exit(e == TWError::alreadyRunning(holder) ? 0 : 2);
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(1);
  }
  EXPECT_EQ(waitExit(child), 0);
}

TEST(SingleInstanceGuard, UnreadableLocksAreLeftForTheUser) {
  TempDir tmp;
  const SingleInstanceGuard guard{tmp.path / "tw.lock"};
  const std::string message = "instance lock at " + guard.lockFile.string() +
                              " is held but unreadable — if no Tidewell instance is running, remove it manually";
  for (const std::string text : {"abc", "0", "-5", "", "12x", "99999999999", "\n\n", "+-5"}) {
    write(guard.lockFile, text);
    try {
      guard.acquire(812);
      ADD_FAILURE() << "acquired over '" << text << "'";
    } catch (const TWError& e) {
      EXPECT_EQ(e, TWError::ioFailed(message)) << text;
    }
    EXPECT_EQ(contents(guard.lockFile), text);
  }
}

TEST(SingleInstanceGuard, ReadHolderPIDParsesAPositive32BitNumber) {
  TempDir tmp;
  const SingleInstanceGuard guard{tmp.path / "tw.lock"};
  EXPECT_EQ(guard.readHolderPID(), std::nullopt);  // no file
  const std::pair<std::string, std::optional<int>> cases[] = {
      {"812\n", 812}, {"+812", 812}, {"\t812\r\n", 812}, {"2147483647", 2147483647},
      {"2147483648", std::nullopt}, {"8 12", std::nullopt}, {"-1", std::nullopt}, {"0x10", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    write(guard.lockFile, text);
    EXPECT_EQ(guard.readHolderPID(), expected) << text;
  }
}

TEST(SingleInstanceGuard, RemoveLockOnlyDeletesTheGivenHolder) {
  TempDir tmp;
  const SingleInstanceGuard guard{tmp.path / "tw.lock"};
  guard.removeLock(812);  // no file: nothing happens
  write(guard.lockFile, "813\n");
  guard.removeLock(812);
  EXPECT_TRUE(fs::exists(guard.lockFile));
  write(guard.lockFile, "812\n");
  guard.release(812);
  EXPECT_FALSE(fs::exists(guard.lockFile));
}

TEST(SingleInstanceGuard, AStaleLockThatCannotBeDeletedIsReportedStuck) {
  // In a sticky world-writable folder another user's file cannot be deleted, but our own
  // temporary file can be created and linked.
  TempDir tmp;
  ASSERT_EQ(::chown(tmp.path.c_str(), kNobody, kNobody), 0);
  const fs::path folder = tmp.path / "sticky";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms(01777));
  const SingleInstanceGuard guard{folder / "tw.lock"};
  write(guard.lockFile, std::to_string(deadPID()) + "\n");
  const std::string before = contents(guard.lockFile);
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(100);
    try {
      guard.acquire(::getpid());
    } catch (const TWError& e) {
      ::_exit(e == TWError::ioFailed("instance lock stuck at " + guard.lockFile.string()) ? 0 : 2);
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(1);
  }
  EXPECT_EQ(waitExit(child), 0);
  EXPECT_EQ(contents(guard.lockFile), before);
  EXPECT_EQ(names(folder), std::vector<std::string>{"tw.lock"});
}

TEST(SingleInstanceGuard, RacersOverADeadHolderNeverBothWin) {
  // Each round: a stale lock, then several processes acquire at once. Every racer stays alive
  // until all have reported, so a racer that deleted a winner's fresh lock shows up as a second
  // winner.
  constexpr int kRounds = 30, kRacers = 4;
  TempDir tmp;
  const SingleInstanceGuard guard{tmp.path / "tw.lock"};
  for (int round = 0; round < kRounds; ++round) {
    write(guard.lockFile, std::to_string(deadPID()) + "\n");
    int go[2], results[2], hold[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(results), 0);
    ASSERT_EQ(::pipe(hold), 0);
    std::vector<pid_t> racers;
    for (int i = 0; i < kRacers; ++i) {
      pid_t child = ::fork();
      if (child == 0) {
        ::close(go[1]);
        ::close(results[0]);
        ::close(hold[1]);
        char c;
        (void)::read(go[0], &c, 1);  // EOF starts everyone together
        char rc = 3;
        try {
          guard.acquire(::getpid());
          rc = 0;
        } catch (const TWError& e) {
          rc = e.kind() == TWError::Kind::alreadyRunning ? 1 : 2;
        }
        (void)::write(results[1], &rc, 1);
        (void)::read(hold[0], &c, 1);
        ::_exit(0);
      }
      racers.push_back(child);
    }
    ::close(go[0]);
    ::close(results[1]);
    ::close(hold[0]);
    ::close(go[1]);
    int winners = 0, blocked = 0;
    for (int i = 0; i < kRacers; ++i) {
      char rc = 9;
      ASSERT_EQ(::read(results[0], &rc, 1), 1);
      if (rc == 0) ++winners;
      else if (rc == 1) ++blocked;
      else ADD_FAILURE() << "racer failed with " << int(rc);
    }
    ::close(results[0]);
    ::close(hold[1]);
    for (pid_t racer : racers) waitExit(racer);
    EXPECT_EQ(winners, 1) << "round " << round;
    EXPECT_EQ(blocked, kRacers - 1) << "round " << round;
  }
}
