#include <gtest/gtest.h>

#include <filesystem>

#include "TWExecution/ToolLocator.hpp"
#include "Tidewell/Container/FlutterCreateHook.hpp"
#include "tests/support/FakeFlutter.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FlutterCreateHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    flutter_ = testsupport::writeFakeFlutter(temp_.path / "bin");
    locator_ = testsupport::locatorFindingFlutter(flutter_, temp_.path / "empty-home");
  }
  fs::path tool(const std::string& name) const { return temp_.path / "bin" / name; }

  testsupport::TempDir temp_{"tw-create"};
  fs::path flutter_;
  std::unique_ptr<ToolLocator> locator_;
};

TEST_F(FlutterCreateHookTest, KeepsOnlyStandardErrorAndTheExitCodeWithStandardInputAtItsEnd) {
  testsupport::writeText(tool("create-stderr"), "Invalid org\nSee flutter create --help\n");
  testsupport::writeText(tool("create-exit"), "1\n");
  const fs::path folder = temp_.path / "apps" / "new_app";
  const auto result = FlutterCreateHook::run(*locator_, "com.example", "new_app", folder);
  EXPECT_EQ(result, (PortfolioCreate::RunResult{1, "Invalid org\nSee flutter create --help", false}));
  EXPECT_EQ(testsupport::readText(tool("create-args")),
            "create --org com.example --project-name new_app " + folder.string() + "\n");
  EXPECT_EQ(testsupport::readText(tool("create-stdin")), "stdin: end\n");

  fs::remove(tool("create-stderr"));
  fs::remove(tool("create-exit"));
  EXPECT_EQ(FlutterCreateHook::run(*locator_, "com.example", "new_app", folder),
            (PortfolioCreate::RunResult{0, "", false}));
}

TEST_F(FlutterCreateHookTest, AHangingRunIsStoppedAtItsLimitAndReportsATimeOut) {
  testsupport::writeText(tool("create-hang"), "");
  testsupport::writeText(tool("create-stderr"), "never read\n");
  const auto result = FlutterCreateHook::run(*locator_, "com.example", "slow", temp_.path / "slow", 500ms);
  EXPECT_EQ(result, (PortfolioCreate::RunResult{-1, "", true}));
}

TEST_F(FlutterCreateHookTest, WithoutFlutterNothingStartsAndTheUserIsToldHowToInstallIt) {
  auto nowhere = testsupport::locatorFindingFlutter(std::nullopt, temp_.path / "empty-home");
  try {
    FlutterCreateHook::run(*nowhere, "com.example", "new_app", temp_.path / "new_app");
    FAIL() << "flutter create ran without flutter";
  } catch (const PortfolioCreate::CreateError& error) {
    EXPECT_EQ(error.status(), 500);
    EXPECT_EQ(error.detail().rfind("Flutter not found. Install it", 0), 0u) << error.detail();
  }
  EXPECT_FALSE(fs::exists(tool("create-args")));
}

}  // namespace
}  // namespace tw::testing
