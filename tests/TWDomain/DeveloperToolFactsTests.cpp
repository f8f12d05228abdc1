#include <gtest/gtest.h>

#include "TWDomain/Onboarding/DeveloperToolFacts.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

TEST(DeveloperToolFactsTests, ToolsOnPathAndTheSelectedXcode) {
  testsupport::TempFolder folder{"tw-toolfacts"};
  auto bin = folder.path() / "bin";
  for (const char* tool : {"flutter", "adb"}) testsupport::writeScript(bin / tool, "exit 0\n");
  ToolLocator::Settings settings;
  settings.environment = std::map<std::string, std::string>{{"PATH", bin.string()}};
  settings.home = (folder.path() / "home").string();
  settings.homebrewDirs = std::vector<std::string>{};
  settings.captureLoginShell = [] { return std::optional<ToolLocator::LoginShellSnapshot>(); };
  ToolLocator locator(settings);
  auto xcodeApp = folder.path() / "Xcode.app";
  std::filesystem::create_directories(xcodeApp);

  struct Case {
    std::optional<std::string> selected;
    bool xcode;
    bool notSelected;
  };
  for (const auto& c : std::vector<Case>{{"/Library/Developer/CommandLineTools", false, true},
                                         {"/Applications/Xcode.app/Contents/Developer", true, false},
                                         {std::nullopt, false, true},
                                         {"", false, true}}) {
    auto facts = SetupChecklist::ToolFacts::detect(
        locator, [] { return std::optional<std::string>(); }, [&] { return c.selected; }, xcodeApp);
    EXPECT_EQ(facts.xcode, c.xcode) << c.selected.value_or("<none>");
    EXPECT_EQ(facts.xcodeNotSelected, c.notSelected) << c.selected.value_or("<none>");
    EXPECT_TRUE(facts.flutter);
    EXPECT_TRUE(facts.androidSDK);
    EXPECT_FALSE(facts.java);  // adb without keytool leaves the Android item open
  }
}

}  // namespace
}  // namespace tw
