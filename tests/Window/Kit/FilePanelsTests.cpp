// Typed paths for file choosers: trimming, "~", the nearest existing folder and file tests.
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Tidewell/Window/Kit/FilePanels.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class FilePanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-panels-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
    const char* saved = std::getenv("HOME");
    savedHome_ = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("HOME", home_.c_str(), 1);
    fs::create_directories(home_ / "docs");
    std::ofstream(home_ / "docs" / "key.jks") << "k";
  }
  void TearDown() override {
    if (savedHome_) ::setenv("HOME", savedHome_->c_str(), 1); else ::unsetenv("HOME");
    fs::remove_all(home_);
  }
  fs::path home_;
  std::optional<std::string> savedHome_;
};

TEST_F(FilePanelsTest, NearestExistingDirectoryWalksUpFromWhatWasTyped) {
  const auto docs = (home_ / "docs").string();
  EXPECT_EQ(nearestExistingDirectory(std::nullopt), std::nullopt);
  EXPECT_EQ(nearestExistingDirectory(" \n"), std::nullopt);
  EXPECT_EQ(nearestExistingDirectory(docs + "\n"), docs);
  EXPECT_EQ(nearestExistingDirectory("~/docs/missing.jks"), docs);
  EXPECT_EQ(nearestExistingDirectory(docs + "/key.jks"), docs);
  EXPECT_EQ(nearestExistingDirectory("/no-such-top-folder/x/y"), "/");
}

TEST_F(FilePanelsTest, ExistingFileMeansAFileOrALinkToOne) {
  const auto docs = home_ / "docs";
  fs::create_symlink(docs / "key.jks", docs / "link.jks");
  fs::create_symlink(docs / "gone", docs / "dangling");
  EXPECT_FALSE(isExistingFile(docs.string()));
  EXPECT_TRUE(isExistingFile("  " + (docs / "key.jks").string() + " "));
  EXPECT_TRUE(isExistingFile("~/docs/link.jks"));
  EXPECT_FALSE(isExistingFile((docs / "dangling").string()));
  EXPECT_FALSE(isExistingFile(""));
  EXPECT_FALSE(isExistingFile((docs / "missing").string()));
}

}  // namespace
}  // namespace tw
