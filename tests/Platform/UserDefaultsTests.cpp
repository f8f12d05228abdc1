#include "Platform/UserDefaults.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class UserDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-defaults-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    file_ = dir_ / "config" / "Tidewell" / "defaults.json";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string read(const fs::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  fs::path dir_;
  fs::path file_;
};

TEST_F(UserDefaultsTest, DefaultFileFollowsXDGConfigHome) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", (dir_ / "cfg").c_str(), 1);
  EXPECT_EQ(tw::UserDefaults::defaultFile(), dir_ / "cfg" / "Tidewell" / "defaults.json");
  ::setenv("XDG_CONFIG_HOME", "relative/not/used", 1);
  EXPECT_NE(tw::UserDefaults::defaultFile().string().find("/.config/Tidewell/defaults.json"), std::string::npos);
  if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(UserDefaultsTest, SetWritesAPrivateFileAndNotifiesOnlyOnChange) {
  tw::UserDefaults defaults(file_);
  EXPECT_FALSE(defaults.string("agentSessions.engine"));
  std::vector<std::string> heard;
  defaults.addObserver([&](const std::string& key) { heard.push_back(key); });

  defaults.set("agentSessions.engine", "terminal");
  defaults.set("agentSessions.engine", "terminal");
  EXPECT_EQ(heard, std::vector<std::string>{"agentSessions.engine"});
  EXPECT_EQ(defaults.string("agentSessions.engine"), "terminal");
  struct stat info{};
  ASSERT_EQ(::stat(file_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A second reader over the same file sees the value; removing it notifies again.
  tw::UserDefaults other(file_);
  EXPECT_EQ(other.string("agentSessions.engine"), "terminal");
  defaults.remove("agentSessions.engine");
  EXPECT_EQ(heard.size(), 2u);
  EXPECT_FALSE(other.value("agentSessions.engine"));
}

TEST_F(UserDefaultsTest, AnUnreadableFileReadsAsEmptyAndIsKeptAsideBeforeTheNextWrite) {
  fs::create_directories(file_.parent_path());
  std::ofstream(file_) << "[1, 2";
  tw::UserDefaults defaults(file_);
  EXPECT_FALSE(defaults.value("x"));
  defaults.set("x", true);
  EXPECT_EQ(read(fs::path(file_.string() + ".corrupt")), "[1, 2");
  EXPECT_EQ(defaults.boolean("x"), true);
}

TEST_F(UserDefaultsTest, AWriteThatCannotHappenThrows) {
  // A plain file stands where the folder would have to be.
  fs::create_directories(file_.parent_path().parent_path());
  std::ofstream(file_.parent_path()) << "blocker";
  tw::UserDefaults defaults(file_);
  EXPECT_ANY_THROW(defaults.set("k", "b"));
  EXPECT_FALSE(defaults.string("k"));
}

}  // namespace
