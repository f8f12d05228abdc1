// Handing a feature's prompt to the coding agent from the detail screen: a prompt that cannot be
// built, and a send of the same feature for the same app already in flight.
#include <gtest/gtest.h>

#include "TWDomain/Handoffs/PromptBuilder.hpp"
#include "Tidewell/Window/Screens/AppDetail/PromptHandoff.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw::testing {
namespace {

class PromptHandoffTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    open();
    app_.id = "shop_app";
    app_.name = "shop_app";
    app_.path = (home_ / "apps" / "shop_app").string();
    app_.androidApplicationId = "com.shop.app";
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> result;
    for (const auto& toast : toasts_->toasts()) result.push_back(toast.title);
    return result;
  }
  AppSummary app_;
};

TEST_F(PromptHandoffTest, BuildFailureAndASendAlreadyInFlight) {
  PromptHandoff::sendNow(services_, "no_such_feature", app_);
  EXPECT_EQ(titles(), std::vector<std::string>{"Prompt build failed"});
  EXPECT_TRUE(services_->agentSendsInFlight().empty());

  const std::string feature = "setup_admob";
  ASSERT_NE(PromptBuilder::featureSpec(feature), nullptr);
  const std::string key = PromptHandoff::key(app_.id, feature);
  EXPECT_EQ(key, "shop_app/setup_admob");
  ASSERT_TRUE(services_->beginAgentSend(key));
  PromptHandoff::sendNow(services_, feature, app_);  // the same send runs: nothing visible
  EXPECT_EQ(titles().size(), 1u);
  EXPECT_EQ(services_->agentSendsInFlight(), std::set<std::string>{key});  // the running send keeps it
}

}  // namespace
}  // namespace tw::testing
