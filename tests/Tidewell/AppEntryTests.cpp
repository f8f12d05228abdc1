// Runs the real `tidewell` executable against a temporary data root.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.hpp"
#include "tests/support/TestPaths.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kTidewell = std::string(TW_BINARY_DIR) + "/Tidewell/tidewell";

class AppEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-app-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
    dataRoot_ = home_ / "data" / "Tidewell";
  }
  void TearDown() override { fs::remove_all(home_); }

  pid_t start() {
    std::vector<std::string> env{"HOME=" + home_.string(), "XDG_DATA_HOME=" + (home_ / "data").string(),
                                 "XDG_CONFIG_HOME=" + (home_ / "config").string(), "PATH=/usr/bin:/bin"};
    return tw::testsupport::spawnProgram(kTidewell, {}, std::move(env));
  }

  static bool eventually(const std::function<bool()>& condition) { return tw::testsupport::eventually(condition); }
  static int waitExit(pid_t pid) { return tw::testsupport::waitExit(pid); }

  fs::path home_;
  fs::path dataRoot_;
};

TEST_F(AppEntryTest, OwnsTheDataRootUntilStoppedAndRefusesASecondInstance) {
  pid_t first = start();
  ASSERT_TRUE(eventually([&] { return fs::exists(dataRoot_ / "config.json"); }));
  std::ifstream lock(dataRoot_ / "tw.lock");
  std::string holder;
  lock >> holder;
  EXPECT_EQ(holder, std::to_string(first));
  EXPECT_EQ(fs::status(dataRoot_).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(fs::is_directory(dataRoot_ / "run"));

  pid_t second = start();
  EXPECT_EQ(waitExit(second), 1);

  ASSERT_EQ(::kill(first, SIGTERM), 0);
  EXPECT_EQ(waitExit(first), 0);
  EXPECT_FALSE(fs::exists(dataRoot_ / "tw.lock"));
}

TEST_F(AppEntryTest, ReplacesTheLockOfADeadInstance) {
  fs::create_directories(dataRoot_);
  std::ofstream(dataRoot_ / "tw.lock") << "999999\n";  // above pid_max on a default kernel
  pid_t pid = start();
  ASSERT_TRUE(eventually([&] {
    std::ifstream lock(dataRoot_ / "tw.lock");
    std::string holder;
    lock >> holder;
    return holder == std::to_string(pid);
  }));
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  EXPECT_EQ(waitExit(pid), 0);
}

TEST_F(AppEntryTest, KeepsAnUndecodableConfigurationAndStillRuns) {
  fs::create_directories(dataRoot_);
  std::ofstream(dataRoot_ / "config.json") << "{ not json";
  pid_t pid = start();
  ASSERT_TRUE(eventually([&] { return fs::exists(dataRoot_ / "tw.lock"); }));
  ASSERT_TRUE(eventually([&] { return fs::exists(dataRoot_ / "logs" / "errors.jsonl"); }));
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(waitExit(pid), 0);
  std::ifstream config(dataRoot_ / "config.json");
  std::string text((std::istreambuf_iterator<char>(config)), {});
  EXPECT_EQ(text, "{ not json");
}

}  // namespace
