// The guide reader: where it stands, paging, the stored page, blocks parsed once, and the page's
// drawing with Run and Copy on command blocks.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "../../WindowFixture.hpp"
#include "Platform/UserDefaults.hpp"
#include "TWCore/JSONValue.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/AskAgentCard.hpp"
#include "Tidewell/Window/Kit/CopyButton.hpp"
#include "Tidewell/Window/Screens/Guide/GuideScreen.hpp"

namespace tw::testing {
namespace {

class GuideReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    offscreenApplication();
    char pattern[] = "/tmp/tw-guide-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    defaults_ = std::make_unique<UserDefaults>(folder_ / "defaults.json");
  }
  void TearDown() override {
    defaults_.reset();
    std::filesystem::remove_all(folder_);
  }

  std::filesystem::path folder_;
  std::unique_ptr<UserDefaults> defaults_;
};

TEST_F(GuideReaderTest, PagingStopsAtTheEndsAndAnUnknownStoredPageFallsBackToTheFirst) {
  int changes = 0;
  GuideReaderModel model(defaults_.get(), [&] { ++changes; });
  const auto ids = GuideContent::pageIDs();
  ASSERT_EQ(ids.size(), 10u);
  EXPECT_EQ(model.currentPage().id, ids.front());
  model.go(-1);
  EXPECT_EQ(model.currentIndex(), 0u);
  EXPECT_EQ(changes, 0);
  model.go(1);
  EXPECT_EQ(model.currentPage().id, ids[1]);
  EXPECT_EQ(defaults_->string(GuideReaderModel::pageKey), ids[1]);
  model.setPageID(ids.back());
  model.go(1);
  EXPECT_EQ(model.currentIndex(), 9u);

  defaults_->set(GuideReaderModel::pageKey, JSONValue(std::string("no-such-page")));
  EXPECT_EQ(model.currentPage().id, ids.front());
  EXPECT_EQ(model.currentIndex(), 0u);
  EXPECT_EQ(defaults_->string(GuideReaderModel::pageKey), "no-such-page");  // not rewritten
}

TEST_F(GuideReaderTest, AgentTasksAndParsedBlocksPerPage) {
  EXPECT_EQ(GuideReaderModel::agentTask("troubleshooting"), SetupTask::doctor);
  EXPECT_EQ(GuideReaderModel::agentTask("extra-features"), SetupTask::extras);
  EXPECT_EQ(GuideReaderModel::agentTask("setting-up-ios"), SetupTask::getStarted);
  EXPECT_EQ(GuideReaderModel::agentTask("running"), std::nullopt);
  const GuidePage& page = *GuideContent::page("running");
  const auto* first = &GuideReaderModel::blocks(page);
  EXPECT_FALSE(first->empty());
  EXPECT_EQ(&GuideReaderModel::blocks(page), first);  // parsed once, kept for the process
}

TEST_F(GuideReaderTest, InlineCodeIsMonospacedAndEverythingIsEscaped) {
  const QString html = guideInlineHTML("run `flutter <doctor>` now");
  EXPECT_TRUE(html.startsWith("run "));
  EXPECT_TRUE(html.contains("font-size: 12px;\">flutter &lt;doctor&gt;</span>"));
  EXPECT_TRUE(html.endsWith(" now"));
  EXPECT_TRUE(guideInlineHTML("`a` b").startsWith("<span"));
  EXPECT_EQ(guideInlineHTML("x``y"), "xy");
}

TEST_F(GuideReaderTest, TheScreenFollowsTheListTheFooterTheShortcutsAndOtherScreens) {
  std::vector<std::string> failures;
  std::vector<std::string> ran;
  GuideScreen screen(
      defaults_.get(), [&](const std::string& command, auto) { ran.push_back(command); },
      [&](const std::string& detail) { failures.push_back(detail); });
  screen.resize(1000, 700);
  screen.show();
  screen.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
  const auto ids = GuideContent::pageIDs();
  auto current = [&] { return screen.findChild<QLabel*>("guide-top")->text(); };
  EXPECT_EQ(current(), "Guide · page 1 of 10");
  EXPECT_EQ(screen.findChild<QPushButton*>("guide-previous"), nullptr);
  EXPECT_NE(screen.findChild<QPushButton*>("guide-next"), nullptr);
  EXPECT_TRUE(screen.findChild<QPushButton*>(QString::fromStdString("guide-page-" + ids[0]))->isChecked());
  EXPECT_NE(screen.findChild<AskAgentCard*>("guide-agent-card"), nullptr);
  saveScreenshot(&screen, "guide-" + ids[0]);

  QTest::keyClick(&screen, Qt::Key_BracketLeft, Qt::ControlModifier);
  EXPECT_EQ(current(), "Guide · page 1 of 10");
  QTest::keyClick(&screen, Qt::Key_BracketRight, Qt::ControlModifier);
  ASSERT_TRUE(pumpUntil([&] { return current() == "Guide · page 2 of 10"; }));
  EXPECT_TRUE(screen.findChild<QPushButton*>(QString::fromStdString("guide-page-" + ids[1]))->isChecked());

  screen.findChild<QPushButton*>("guide-page-running")->click();
  ASSERT_TRUE(pumpUntil([&] { return screen.findChild<QLabel*>("guide-title")->text() == QString::fromStdString(GuideContent::page("running")->title); }));
  EXPECT_EQ(screen.findChild<AskAgentCard*>("guide-agent-card"), nullptr);

  // Another screen stores a page while the guide is shown.
  defaults_->set(GuideReaderModel::pageKey, JSONValue(std::string("extra-features")));
  ASSERT_TRUE(pumpUntil([&] { return screen.findChild<QPushButton*>("guide-page-extra-features")->isChecked(); }));
  EXPECT_EQ(screen.reader()->verticalScrollBar()->value(), 0);

  screen.findChild<QPushButton*>(QString::fromStdString("guide-page-" + ids.back()))->click();
  ASSERT_TRUE(pumpUntil([&] { return current() == "Guide · page 10 of 10"; }));
  EXPECT_EQ(screen.findChild<QPushButton*>("guide-next"), nullptr);
  QTest::keyClick(&screen, Qt::Key_BracketRight, Qt::ControlModifier);
  EXPECT_EQ(current(), "Guide · page 10 of 10");
  screen.findChild<QPushButton*>("guide-previous")->click();
  ASSERT_TRUE(pumpUntil([&] { return current() == "Guide · page 9 of 10"; }));
}

TEST_F(GuideReaderTest, CommandBlocksRunAndCopyTheWholeCommand) {
  std::vector<std::string> ran;
  std::vector<std::string> failures;
  // The page whose blocks hold a command.
  std::optional<std::string> pageWithCode;
  for (const auto& page : GuideContent::pages())
    for (const auto& block : GuideReaderModel::blocks(page))
      if (block.kind == GuideBlock::Kind::code && !pageWithCode) pageWithCode = page.id;
  ASSERT_TRUE(pageWithCode);
  defaults_->set(GuideReaderModel::pageKey, JSONValue(*pageWithCode));
  GuideScreen screen(
      defaults_.get(),
      [&](const std::string& command, std::function<void(const std::string&)> failed) {
        ran.push_back(command);
        failed("Copy the command and run it in Terminal instead.");
      },
      [&](const std::string& detail) { failures.push_back(detail); });
  screen.resize(1000, 700);
  std::string command;
  for (const auto& block : GuideReaderModel::blocks(*GuideContent::page(*pageWithCode)))
    if (block.kind == GuideBlock::Kind::code) {
      command = block.text;
      break;
    }
  const QString hash = QString::fromStdString(AXID::stableHash(command));
  auto* run = screen.findChild<QPushButton*>("guide-run-" + hash);
  auto* copy = screen.findChild<CopyButton*>("guide-copy-" + hash);
  ASSERT_NE(run, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(run->accessibleName().toStdString(), "Run in Terminal: " + CommandBox::firstLine(command));
  copy->click();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), command);
  EXPECT_TRUE(copy->showsCopied());
  run->click();
  EXPECT_EQ(ran, (std::vector<std::string>{command}));
  ASSERT_TRUE(pumpUntil([&] { return failures.size() == 1; }));
  saveScreenshot(&screen, "guide-" + *pageWithCode);
}

}  // namespace
}  // namespace tw::testing
