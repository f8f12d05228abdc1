#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "../../WindowFixture.hpp"
#include "Tidewell/Window/Kit/AskAgentPanel.hpp"
#include "Tidewell/Window/Screens/Agents/ConnectAgentPanel.hpp"
#include "Tidewell/Window/Screens/Agents/ConnectAgentSheet.hpp"

namespace tw::testing {
namespace {

class ConnectAgentSheetTest : public WindowTest {};

TEST_F(ConnectAgentSheetTest, AnUnconnectedAskAgentPanelLeadsToTheConnectSheet) {
  open();
  // No agent host is registered in the test's home: the panel offers to connect one.
  auto* panel = new AskAgentPanel(SetupTask::getStarted, std::nullopt, "portfolio", [] {}, window_.get());
  panel->show();
  ASSERT_TRUE(pumpUntil([&] { return panel->notice() != nullptr; }));
  auto* connect = panel->notice()->findChild<QPushButton*>();
  ASSERT_NE(connect, nullptr);
  EXPECT_TRUE(connect->objectName().startsWith("ask-agent-connect-"));
  EXPECT_EQ(panel->agentButton(), nullptr);
  QTest::mouseClick(connect, Qt::LeftButton);

  ConnectAgentSheet* sheet = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (sheet = find<ConnectAgentSheet>("connect-agent-sheet")) != nullptr; }));
  EXPECT_FALSE(navigation_->connectAgentRequested());
  auto* connectPanel = sheet->panel();
  EXPECT_EQ(connectPanel->place(), "setup");
  ASSERT_TRUE(pumpUntil([&] { return connectPanel->model().isInstalled().has_value(); }));
  // Whatever the machine has installed, nothing is registered in the test's home.
  EXPECT_FALSE(connectPanel->model().isConnected());
  EXPECT_FALSE(sheet->findChild<QPushButton*>("connect-agent-done")->isEnabled());
  EXPECT_TRUE(sheet->findChild<QPushButton*>("connect-agent-later")->isEnabled());
  EXPECT_FALSE(sheet->findChild<QLabel*>("connect-agent-failure-setup")->isVisibleTo(sheet));
  for (const char* id : {"next", "improve", "check", "update", "extras"}) {
    EXPECT_NE(sheet->findChild<QToolButton*>(QStringLiteral("connect-agent-copy-followup-setup-") + id), nullptr) << id;
  }
  // The first message is copied without the quotes it is shown in.
  auto* copy = sheet->findChild<QToolButton*>("connect-agent-copy-message-setup");
  copy->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), ConnectAgentModel::firstMessage());
  EXPECT_EQ(copy->property("symbol").toString(), "checkmark");
  saveScreenshot(sheet, "agents-connect-sheet");
  EXPECT_FALSE(defaults_->boolean(kConnectAgentDismissedKey).value_or(false));
  sheet->close();
  EXPECT_TRUE(pumpUntil([&] { return defaults_->boolean(kConnectAgentDismissedKey).value_or(false); }));
}

TEST(ConnectAgentSheet, TheStepsAreaFitsTheScreen) {
  const std::pair<std::optional<int>, int> cases[] = {{500, 360}, {960, 700}, {std::nullopt, 640}};
  for (const auto& [screen, limit] : cases) EXPECT_EQ(ConnectAgentSheet::stepsLimit(screen), limit);
}

}  // namespace
}  // namespace tw::testing
