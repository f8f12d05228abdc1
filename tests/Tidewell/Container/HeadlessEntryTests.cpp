// The real `tidewell` executable, headless: the first-run switch, arguments and stop signals.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.hpp"
#include "tests/support/TestPaths.hpp"

namespace {

namespace fs = std::filesystem;

class HeadlessEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-headless-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
    root_ = home_ / "data" / "Tidewell";
  }
  void TearDown() override { fs::remove_all(home_); }

  pid_t start(std::vector<std::string> arguments) {
    std::vector<std::string> env{"HOME=" + home_.string(), "XDG_DATA_HOME=" + (home_ / "data").string(),
                                 "XDG_CONFIG_HOME=" + (home_ / "config").string(), "PATH=/usr/bin:/bin"};
    return tw::testsupport::spawnProgram(std::string(TW_BINARY_DIR) + "/Tidewell/tidewell", std::move(arguments),
                                         std::move(env));
  }
  static bool eventually(const std::function<bool()>& condition) { return tw::testsupport::eventually(condition); }
  static int waitExit(pid_t pid) { return tw::testsupport::waitExit(pid); }

  fs::path home_;
  fs::path root_;
};

TEST_F(HeadlessEntryTest, SkipImportStartsEmptyDespiteAnEarlierConfiguration) {
  fs::create_directories(home_ / "data" / "tovrik");
  std::ofstream(home_ / "data" / "tovrik" / "config.json") << R"({"portfolio_roots": ["/srv/apps"]})";
  pid_t pid = start({"--skip-import"});
  ASSERT_TRUE(eventually([&] { return fs::exists(root_ / "config.json"); }));
  std::ifstream config(root_ / "config.json");
  std::string text((std::istreambuf_iterator<char>(config)), {});
  EXPECT_EQ(text.find("/srv/apps"), std::string::npos);
  // A second signal while the first one's shutdown runs changes nothing.
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  ::kill(pid, SIGTERM);
  EXPECT_EQ(waitExit(pid), 0);
  EXPECT_FALSE(fs::exists(root_ / "tw.lock"));
}

TEST_F(HeadlessEntryTest, UnknownArgumentsAreRefused) {
  EXPECT_EQ(waitExit(start({"--window"})), 2);
  EXPECT_EQ(waitExit(start({"--help"})), 0);
  EXPECT_FALSE(fs::exists(root_));
}

}  // namespace
