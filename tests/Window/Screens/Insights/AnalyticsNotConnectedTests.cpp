// The card the usage, retention and crash cards show while no service account is configured.
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include "../../ManualScheduler.hpp"
#include "../../WindowFixture.hpp"
#include "InsightFixture.hpp"
#include "Tidewell/Window/Kit/AskAgentButton.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/OpenCredentialsButton.hpp"
#include "Tidewell/Window/Screens/Insights/AnalyticsNotConnected.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"

namespace tw::testing {
namespace {

TEST(AnalyticsNotConnectedTest, TheGatePicksTheTaskAndNamesBothButtons) {
  offscreenApplication();
  struct Case {
    std::string gate;
    SetupTask task;
  };
  for (const Case& c : {Case{"analytics-crashes", SetupTask::crashReports}, Case{"analytics-dau", SetupTask::analytics},
                        Case{"analytics-retention", SetupTask::analytics}, Case{"Analytics-Crashes", SetupTask::analytics},
                        Case{"", SetupTask::analytics}}) {
    EXPECT_EQ(notConnectedTask(c.gate), c.task) << c.gate;
    std::unique_ptr<QWidget> card(makeAnalyticsNotConnected(c.gate, std::nullopt, {}));
    auto* ask = static_cast<AskAgentButton*>(card->findChildren<QPushButton*>(QRegularExpression("^ask-agent-")).value(0));
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->objectName(), AskAgentButton::identifier(c.gate, c.task));
    EXPECT_FALSE(ask->target().app) << "no app is handed on as none";
    auto* credentials = card->findChild<QPushButton*>(OpenCredentialsButton::identifier(c.gate));
    ASSERT_TRUE(credentials);
    EXPECT_EQ(credentials->text(), QStringLiteral("Open Keys && credentials")) << "the ampersand shows as one, no shortcut";
    EXPECT_EQ(static_cast<InlineNotice*>(card.get())->titleLabel()->text(), QStringLiteral("Not connected yet"));
  }
  EXPECT_TRUE(meansNotConnected("Error: No service account configured."));
  EXPECT_FALSE(meansNotConnected("no service account configured"));
  EXPECT_FALSE(meansNotConnected(std::nullopt));
}

TEST(AnalyticsNotConnectedTest, OpeningCredentialsGoesToSettingsAtTheCredentialsSection) {
  offscreenApplication();
  ManualScheduler clock;
  auto navigation = std::make_shared<NavigationModel>(clock.scheduler());
  std::unique_ptr<QWidget> card(makeAnalyticsNotConnected("analytics-crashes", insightApp(), navigation));
  EXPECT_EQ(static_cast<AskAgentButton*>(card->findChildren<QPushButton*>(QRegularExpression("^ask-agent-")).value(0))->target().app->id, "shop");
  card->findChild<QPushButton*>(OpenCredentialsButton::identifier("analytics-crashes"))->click();
  clock.advance(NavigationModel::commitDelay);
  EXPECT_EQ(navigation->pendingSettingsSection(), std::optional<std::string>("credentials"));
  EXPECT_EQ(navigation->route(), NavigationModel::Route::of(NavigationModel::Route::Kind::settings));
  card->resize(640, card->sizeHint().height());
  card->show();
  saveSettled(card.get(), "insight-not-connected-filled");
}

}  // namespace
}  // namespace tw::testing
