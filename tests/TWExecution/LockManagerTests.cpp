#include "TWExecution/LockManager.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <clocale>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TWCore/TWError.hpp"
#include "TWExecution/ChildSpawn.hpp"
#include "TestSupport.hpp"
#include "tests/support/ChildProcess.hpp"

namespace tw {
namespace {

std::vector<std::string> folderNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A pid that surely names no process: a reaped child's.
std::int32_t deadPid() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status;
  ::waitpid(pid, &status, 0);
  return pid;
}

// A whole-second time at least (`atLeast`) or at most (`!atLeast`) `seconds` ago.
std::string agoText(int seconds, bool atLeast) {
  auto when = std::chrono::system_clock::now() - std::chrono::seconds(seconds);
  auto whole = atLeast ? std::chrono::floor<std::chrono::seconds>(when) : std::chrono::ceil<std::chrono::seconds>(when);
  return ISODate::plain(std::chrono::time_point_cast<std::chrono::system_clock::duration>(whole));
}

class LockManagerTests : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::filesystem::path locks = dir / "locks";
  LockManager manager{locks};

  void writeLock(const std::string& name, const std::string& body) { test::writeFile(locks / name, body); }
};

TEST_F(LockManagerTests, ValidatesAppIdsAndPlatforms) {
  EXPECT_EQ(manager.lockURL("__portfolio__", "ios"), locks / "__portfolio__.ios.lock");
  try {
    manager.acquire("app", "web", "job", "beta", ::getpid());
    FAIL();
  } catch (const TWError& error) {
    EXPECT_EQ(error.kind(), TWError::Kind::invalidAppID);
    EXPECT_STREQ(error.what(), "invalid app id: invalid platform 'web'");
  }
  EXPECT_THROW(manager.lockURL("app", "Android"), TWError);
  EXPECT_THROW(manager.lockURL("../etc", "android"), TWError);
  EXPECT_FALSE(std::filesystem::exists(locks));
  EXPECT_FALSE(manager.release("bad id", "ios", "job"));
  EXPECT_EQ(manager.holder("bad id", "ios"), std::nullopt);
}

TEST_F(LockManagerTests, TakesAndReleasesAFreeLock) {
  auto url = manager.acquire("app", "android", "job1", "beta", ::getpid());
  EXPECT_EQ(url, locks / "app.android.lock");
  EXPECT_EQ(folderNames(locks), (std::vector<std::string>{".mutation-guard", "app.android.lock"}));
  struct stat status;
  ASSERT_EQ(::stat(url.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  std::string body = test::readFile(url);
  EXPECT_EQ(body.find('\n'), std::string::npos);
  auto json = JSONValue::parse(body);
  EXPECT_EQ(json["jobId"]->stringValue(), "job1");
  EXPECT_EQ(json["pid"]->intValue(), ::getpid());
  EXPECT_EQ(json["lane"]->stringValue(), "beta");
  EXPECT_EQ(json["platform"]->stringValue(), "android");
  auto startedAt = json["startedAt"]->stringValue();
  ASSERT_TRUE(startedAt);
  EXPECT_EQ(startedAt->size(), 20u);
  EXPECT_EQ(startedAt->back(), 'Z');

  auto holder = manager.holder("app", "android");
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->jobId, "job1");

  try {
    manager.acquire("app", "android", "job2", "beta", ::getpid());
    FAIL();
  } catch (const LockManager::HeldError& error) {
    EXPECT_EQ(error.reason, "lock held by job job1");
    EXPECT_EQ(error.lane, "beta");
    EXPECT_EQ(error.platform, "android");
  }
  EXPECT_EQ(test::readFile(url), body);

  EXPECT_FALSE(manager.release("app", "android", "job2"));
  EXPECT_TRUE(std::filesystem::exists(url));
  EXPECT_TRUE(manager.release("app", "android", "job1"));
  EXPECT_FALSE(manager.release("app", "android", "job1"));
  EXPECT_EQ(manager.holder("app", "android"), std::nullopt);
  EXPECT_EQ(folderNames(locks), (std::vector<std::string>{".mutation-guard"}));

  LockManager missing(dir / "nowhere");
  EXPECT_FALSE(missing.release("app", "ios", "job1"));
}

TEST_F(LockManagerTests, ReplacesStaleLocks) {
  const auto alive = std::to_string(::getpid());
  const auto dead = std::to_string(deadPid());
  struct Case {
    std::function<std::string()> body;
    bool stale;
  };
  auto fixed = [](std::string text) { return [text] { return text; }; };
  Case cases[] = {
      {fixed(R"({"jobId":"old","pid":0})"), true},
      {fixed(R"({"jobId":"old","pid":-4})"), true},
      {fixed(R"({"jobId":"old"})"), true},
      {fixed(R"({"jobId":"old","pid":)" + dead + "}"), true},
      {fixed("not json at all"), true},
      {fixed("[1,2]"), true},
      {fixed(R"({"jobId":"old","pid":"12"})"), true},
      {[&] { return R"({"jobId":"old","pid":)" + alive + R"(,"startedAt":")" + agoText(21600, true) + "\"}"; }, true},
      {[&] { return R"({"jobId":"old","pid":)" + alive + R"(,"startedAt":")" + agoText(21599, false) + "\"}"; }, false},
      {fixed(R"({"jobId":"old","pid":)" + alive + "}"), false},
      {fixed(R"({"jobId":"old","pid":)" + alive + R"(,"startedAt":"yesterday"})"), false},
  };
  for (const auto& c : cases) {
    const std::string body = c.body();
    writeLock("app.ios.lock", body);
    if (c.stale) {
      EXPECT_NO_THROW(manager.acquire("app", "ios", "new", "release", ::getpid())) << body;
      EXPECT_EQ(manager.holder("app", "ios")->jobId, "new") << body;
    } else {
      EXPECT_THROW(manager.acquire("app", "ios", "new", "release", ::getpid()), LockManager::HeldError) << body;
      EXPECT_EQ(test::readFile(locks / "app.ios.lock"), body);
    }
    std::filesystem::remove(locks / "app.ios.lock");
  }
  for (const auto& name : folderNames(locks)) EXPECT_EQ(name.rfind(".tmp-", 0), std::string::npos) << name;

  // The holder of a dead lock is still reported as it stands.
  writeLock("app.android.lock", R"({"jobId":"ghost","pid":)" + dead + "}");
  EXPECT_EQ(manager.holder("app", "android")->pid, std::stoi(dead));
}

// A FIFO, a link or a huge file at a lock path is no lock record: the holder is none at once
// (a blocking read of a FIFO would never return), and taking the lock replaces it.
TEST_F(LockManagerTests, OnlyRegularFilesOfABoundedSizeAreRead) {
  std::filesystem::create_directories(locks);
  ASSERT_EQ(::mkfifo((locks / "fifo.ios.lock").c_str(), 0600), 0);
  writeLock("record.json", R"({"jobId":"elsewhere","pid":)" + std::to_string(::getpid()) + "}");
  std::filesystem::create_symlink(locks / "record.json", locks / "linked.ios.lock");
  writeLock("huge.ios.lock", R"({"jobId":"huge","pid":)" + std::to_string(::getpid()) + "," +
                                 "\"pad\":\"" + std::string(70 * 1024, 'x') + "\"}");

  // Forked, so that a reader stuck on the FIFO fails the test instead of hanging it.
  pid_t child = ::fork();
  if (child == 0) {
    bool none = true;
    for (const char* app : {"fifo", "linked", "huge"}) none = none && !manager.holder(app, "ios");
    ::_exit(none ? 0 : 1);
  }
  int status = 0;
  const bool ended = testsupport::eventually([&] { return ::waitpid(child, &status, WNOHANG) == child; });
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  ASSERT_TRUE(ended) << "reading a FIFO lock blocked";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  for (const char* app : {"fifo", "linked", "huge"}) {
    EXPECT_NO_THROW(manager.acquire(app, "ios", "new", "release", ::getpid())) << app;
    EXPECT_EQ(manager.holder(app, "ios")->jobId, "new") << app;
  }
  EXPECT_TRUE(std::filesystem::exists(locks / "record.json"));
}

TEST_F(LockManagerTests, PruneRemovesOnlyStaleLockFiles) {
  LockManager fresh(dir / "new" / "locks");
  EXPECT_EQ(fresh.pruneStale(), 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "new" / "locks"));

  writeLock("a.ios.lock", R"({"jobId":"x","pid":)" + std::to_string(deadPid()) + "}");
  writeLock("b.ios.lock", "garbage");
  writeLock("c.ios.lock", R"({"jobId":"x","pid":)" + std::to_string(::getpid()) + "}");
  writeLock("notes.txt", "garbage");
  writeLock(".tmp-ABC", "garbage");
  EXPECT_EQ(manager.pruneStale(), 2);
  EXPECT_EQ(folderNames(locks), (std::vector<std::string>{".mutation-guard", ".tmp-ABC", "c.ios.lock", "notes.txt"}));
}

TEST_F(LockManagerTests, AnotherUsersLiveProcessCountsAsAlive) {
  pid_t parent = ::getpid();
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    // Signalling root's process is refused with EPERM: it is alive all the same.
    ::_exit(LockManager::isProcessAlive(parent) ? 0 : 1);
  }
  int status;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(LockManager::isProcessAlive(0));
  EXPECT_FALSE(LockManager::isProcessAlive(deadPid()));
}

TEST_F(LockManagerTests, GuardFailuresAreReported) {
  std::filesystem::create_directories(locks);
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(locks.c_str(), 0555);
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    // An unprivileged user cannot create the temporary file.
    try {
      LockManager(locks).acquire("app", "ios", "j", "l", 1);
    } catch (const TWError& error) {
      ::_exit(std::string(error.what()).rfind("lock temp create failed: ", 0) == 0 ? 0 : 1);
    } catch (...) {
    }
    ::_exit(2);
  }
  int status;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ::chmod(locks.c_str(), 0700);

  LockManager missing(dir / "missing");
  try {
    missing.withMutationGuard([] { return 1; });
    FAIL();
  } catch (const TWError& error) {
    EXPECT_EQ(std::string(error.what()), "lock guard open failed: No such file or directory");
  }
  EXPECT_EQ(manager.withMutationGuard([] { return 42; }), 42);
}

// Separate processes race for one lock: exactly one wins, the others see it held by the winner.
TEST_F(LockManagerTests, RacingProcessesGetOneLock) {
  std::filesystem::create_directories(locks);
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  constexpr int racers = 8;
  std::vector<pid_t> children;
  for (int i = 0; i < racers; ++i) {
    pid_t child = ::fork();
    if (child == 0) {
      ::close(gate[1]);
      char byte;
      [[maybe_unused]] ssize_t n = ::read(gate[0], &byte, 1);  // wait for the start
      try {
        LockManager(locks).acquire("app", "android", "job" + std::to_string(i), "beta", ::getppid());
        ::_exit(0);
      } catch (const LockManager::HeldError&) {
        ::_exit(1);
      } catch (...) {
        ::_exit(2);
      }
    }
    children.push_back(child);
  }
  ::close(gate[0]);
  ::close(gate[1]);  // everyone starts at once
  int winners = 0, held = 0;
  for (pid_t child : children) {
    int status;
    ::waitpid(child, &status, 0);
    if (WEXITSTATUS(status) == 0) ++winners;
    if (WEXITSTATUS(status) == 1) ++held;
  }
  EXPECT_EQ(winners, 1);
  EXPECT_EQ(held, racers - 1);
  auto holder = manager.holder("app", "android");
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->pid, ::getpid());
  for (const auto& name : folderNames(locks)) EXPECT_EQ(name.rfind(".tmp-", 0), std::string::npos) << name;
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Times and numbers in lock files do not follow the user's locale or time zone.
TEST(LockManagerLocaleTests, StartedAtIsUtcWhateverTheLocale) {
  test::TempDir dir;
  std::string oldTZ = std::getenv("TZ") ? std::getenv("TZ") : "";
  bool hadTZ = std::getenv("TZ") != nullptr;
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  std::string oldLocale = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "de_DE.UTF-8");

  LockManager manager(dir / "locks");
  auto before = std::chrono::system_clock::now();
  manager.acquire("app", "ios", "job", "release", ::getpid());
  auto info = manager.holder("app", "ios");
  std::setlocale(LC_ALL, oldLocale.c_str());
  if (hadTZ) ::setenv("TZ", oldTZ.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();

  ASSERT_TRUE(info && info->startedAt);
  EXPECT_EQ(info->startedAt->back(), 'Z');
  auto parsed = ISODate::parse(*info->startedAt);
  ASSERT_TRUE(parsed);
  EXPECT_LT(std::chrono::abs(*parsed - before), std::chrono::seconds(5));
  EXPECT_EQ(info->pid, ::getpid());
}

}  // namespace
}  // namespace tw
