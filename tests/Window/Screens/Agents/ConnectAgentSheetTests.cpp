#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "../../WindowFixture.hpp"
#include "Tidewell/Window/Kit/AskAgentPanel.hpp"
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
  auto* status = sheet->findChild<QLabel*>("connect-agent-status");
  ASSERT_TRUE(pumpUntil([&] { return !status->text().startsWith("Checking"); }));
  // Whether the machine has the claude tool or not, it is not registered in the test's home.
  EXPECT_TRUE(status->text().startsWith("Claude Code is ")) << status->text().toStdString();
  EXPECT_FALSE(status->text().contains("connected to Tidewell"));
  EXPECT_FALSE(sheet->findChild<QLabel*>("connect-agent-failure")->isVisible());
  EXPECT_EQ(sheet->findChild<QLabel*>("connect-agent-manual-caption")->text(), "Or run this in Terminal:");
  // A missing tool is offered its installer (a command to run in a terminal) and a new look.
  const bool missing = status->text().contains("not installed");
  EXPECT_EQ(sheet->findChild<QWidget*>("connect-agent-install-row")->isVisible(), missing);
  if (missing) {
    EXPECT_NE(sheet->findChild<QPushButton*>("connect-agent-install-run"), nullptr);
    EXPECT_TRUE(sheet->findChild<QPushButton*>("connect-agent-check-again")->isVisible());
  }
  saveScreenshot(sheet, "agents-connect-sheet");
  sheet->close();
}

}  // namespace
}  // namespace tw::testing
