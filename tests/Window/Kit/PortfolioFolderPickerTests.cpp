// The portfolio folder picker's vetting under scripted answers, over real folders.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "Tidewell/Window/Kit/PortfolioFolderPicker.hpp"
#include "tests/support/TestPaths.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

struct Script {
  std::deque<std::optional<fs::path>> choices;
  std::deque<int> answers;
  std::vector<std::string> chooserMessages;
  std::vector<std::string> alerts;

  PortfolioFolderPicker picker(const fs::path& home) {
    return PortfolioFolderPicker(
        {[this](const std::string& message) {
           chooserMessages.push_back(message);
           auto next = choices.front();
           choices.pop_front();
           return next;
         },
         [this](const PortfolioFolderPicker::Alert& alert) {
           alerts.push_back(alert.message);
           const int answer = answers.front();
           answers.pop_front();
           return answer;
         }},
        home);
  }
};

class PortfolioFolderPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-picker-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
    fs::create_directories(home_ / "FlutterApps" / "weather");
    std::ofstream(home_ / "FlutterApps" / "weather" / "pubspec.yaml") << "name: weather\n";
    fs::create_directories(home_ / "my_app");
    std::ofstream(home_ / "my_app" / "pubspec.yaml") << "name: my_app\n";
  }
  void TearDown() override { fs::remove_all(home_); }
  fs::path home_;
};

TEST_F(PortfolioFolderPickerTest, PlainFoldersPassAndCancelGivesNothing) {
  Script script;
  script.choices = {home_ / "FlutterApps", std::nullopt};
  auto picker = script.picker(home_);
  EXPECT_EQ(picker.choose("Choose a folder that contains your Flutter apps"), home_ / "FlutterApps");
  EXPECT_EQ(picker.choose("again"), std::nullopt);
  EXPECT_TRUE(script.alerts.empty());
}

TEST_F(PortfolioFolderPickerTest, OneAppOffersItsFolderAndTheHomeFolderIsQuestioned) {
  Script script;
  // One app inside a dedicated folder: its parent is offered and used.
  script.choices = {home_ / "FlutterApps" / "weather"};
  script.answers = {0};
  auto picker = script.picker(home_);
  EXPECT_EQ(picker.choose("m"), home_ / "FlutterApps");
  ASSERT_EQ(script.alerts.size(), 1u);
  EXPECT_EQ(script.alerts[0], "\u201cweather\u201d is a Flutter app");

  // One app right in the home folder: taking its parent must not slip past the size check.
  script.alerts.clear();
  script.choices = {home_ / "my_app", std::nullopt};
  script.answers = {0, 0};
  EXPECT_EQ(picker.choose("m"), std::nullopt);
  ASSERT_EQ(script.alerts.size(), 2u);
  EXPECT_EQ(script.alerts[1], "Use your whole home folder as the apps folder?");
  EXPECT_EQ(script.chooserMessages.back(),
            "Choose the folder that holds your Flutter apps, or create a new one for them");

  // The home folder through dot segments, "Use It Anyway"; the whole disk.
  script.alerts.clear();
  script.choices = {home_ / "FlutterApps" / ".." / ".", fs::path("/")};
  script.answers = {1, 1};
  EXPECT_EQ(picker.choose("m"), home_);
  EXPECT_EQ(picker.choose("m"), fs::path("/"));
  EXPECT_EQ(script.alerts, (std::vector<std::string>{"Use your whole home folder as the apps folder?",
                                                     "Use your whole disk as the apps folder?"}));

  // "Use This Folder Anyway" keeps the app folder; Cancel gives nothing.
  script.alerts.clear();
  script.choices = {home_ / "my_app", home_ / "my_app"};
  script.answers = {1, 2};
  EXPECT_EQ(picker.choose("m"), home_ / "my_app");
  EXPECT_EQ(picker.choose("m"), std::nullopt);
}

}  // namespace
}  // namespace tw
