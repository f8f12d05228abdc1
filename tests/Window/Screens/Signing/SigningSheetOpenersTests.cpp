// Where the signing sheets open from: the Deploy tab's set-up button of an app without release
// signing opens the Android sheet over the detail screen.
#include <gtest/gtest.h>

#include <QPushButton>

#include "Tidewell/Window/Screens/AppDetail/AppDetailScreen.hpp"
#include "tests/Window/Screens/Signing/SigningFixture.hpp"

namespace tw::testing {
namespace {

class SigningSheetOpenersTest : public SigningFixture {};

TEST_F(SigningSheetOpenersTest, TheDeployTabsSetUpButtonOpensTheAndroidSheet) {
  ASSERT_TRUE(pumpUntil([&] { return services_->scan() && !services_->scan()->apps.empty(); }));
  navigation_->setRoute(NavigationModel::Route::app(services_->scan()->apps.front().id));
  ASSERT_TRUE(pumpUntil([&] { return find<QPushButton>("detail-tab-deploy") != nullptr; }));
  QTest::mouseClick(find<QPushButton>("detail-tab-deploy"), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] {
    auto* button = find<QPushButton>("deploy-setup-signing-android");
    return button && button->isVisible();
  }));
  find<QPushButton>("deploy-setup-signing-android")->click();
  ASSERT_TRUE(pumpUntil([&] { return find("wire-android") && find("wire-android")->isVisible(); }));
  EXPECT_FALSE(find("deploy-signing-placeholder"));
  auto* close = find("wire-android")->findChild<QPushButton*>(QStringLiteral("sheet-done"));
  close->click();
  ASSERT_TRUE(pumpUntil([&] { return find("wire-android") == nullptr; }));
}

}  // namespace
}  // namespace tw::testing
