#include <QLabel>
#include <QPushButton>

#include <deque>

#include "Tidewell/Window/Kit/ConfirmDialog.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Screens/StoreSetup/IosBootstrapAuditModal.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw::testing {
namespace {

using Severity = IosBootstrapAudit::Severity;

struct AuditModalFixture : ::testing::Test {
  std::deque<std::function<void(std::stop_token)>> background;
  std::deque<std::function<void()>> main;
  IosBootstrapAudit::Result result;
  std::vector<std::string> sent;
  std::unique_ptr<IosBootstrapAuditModal> sheet;
  int closes = 0;

  void SetUp() override {
    offscreenApplication();
    result.appId = "weather";
    result.canRun = true;
  }
  void open() {
    IosBootstrapAuditModel::Backend fake;
    fake.audit = [this](const std::string&, const std::filesystem::path&) { return result; };
    fake.start = [this](const HandoffService::Request& request, const AppSummary&) {
      sent.push_back(*request.params.at("slashCommands").arrayValue()->front().stringPointer());
    };
    fake.agentName = [] { return std::string("Claude"); };
    fake.toast = [](ToastTone, const std::string&, const std::optional<std::string>&) {};
    fake.background = [this](std::function<void(std::stop_token)> work) { background.push_back(std::move(work)); };
    fake.toMain = [this](std::function<void()> task) { main.push_back(std::move(task)); };
    fake.after = [this](std::chrono::milliseconds, std::function<void()> task) { main.push_back(std::move(task)); };
    AppSummary app;
    app.id = "weather";
    app.path = "/projects/weather";
    app.name = "Weather Now";
    sheet = std::make_unique<IosBootstrapAuditModal>(IosBootstrapAuditModel::make(fake, app), [this] { ++closes; });
    sheet->show();
  }
  void settle() {
    while (!background.empty() || !main.empty()) {
      while (!background.empty()) {
        auto work = std::move(background.front());
        background.pop_front();
        work({});
      }
      while (!main.empty()) {
        auto task = std::move(main.front());
        main.pop_front();
        task();
      }
    }
  }
  template <class W = QWidget>
  W* find(const QString& name) {
    return sheet->findChild<W*>(name);
  }
};

TEST_F(AuditModalFixture, TheSkeletonGivesWayToTheFindingsBySeverity) {
  IosBootstrapAudit::Finding blocker{IosBootstrapAudit::Category::signing, Severity::blocker, "No signing",
                                     "ios/fastlane/Appfile missing", std::string("/kel-flutter-ios-signing"), std::nullopt};
  IosBootstrapAudit::Finding polish{IosBootstrapAudit::Category::deepLinks, Severity::polish, "No <b>links</b>",
                                    "Info.plist", std::string("/kel-unknown-skill"), std::nullopt};
  result.findings = {blocker, polish};
  result.recommendedSkills = {"/kel-flutter-ios-signing", "/kel-unknown-skill"};
  open();
  EXPECT_TRUE(find("ios-audit-skeleton"));
  EXPECT_FALSE(find<QPushButton>("ios-audit-copy-report")->isEnabled());
  EXPECT_FALSE(find("ios-audit-run-all")->isVisibleTo(sheet.get()));
  QApplication::processEvents();
  saveScreenshot(sheet.get(), "ios-audit-loading");
  settle();
  EXPECT_FALSE(find("ios-audit-skeleton"));
  auto* pill = dynamic_cast<StatusBadge*>(find("ios-audit-pill"));
  ASSERT_TRUE(pill);
  EXPECT_EQ(pill->text(), QStringLiteral("1 blocker"));
  EXPECT_EQ(pill->tone(), Theme::Tone::critical);
  EXPECT_TRUE(find("ios-audit-group-blocker"));
  EXPECT_FALSE(find("ios-audit-group-important"));
  EXPECT_TRUE(find("ios-audit-apply-fix-kel-flutter-ios-signing"));
  EXPECT_TRUE(find("ios-audit-uncovered"));
  bool literal = false;
  for (auto* label : sheet->findChildren<QLabel*>()) literal = literal || label->text() == QStringLiteral("No <b>links</b>");
  EXPECT_TRUE(literal);
  QApplication::processEvents();
  saveScreenshot(sheet.get(), "ios-audit-findings");

  find<QPushButton>("ios-audit-run-all")->click();
  auto* confirmation = sheet->runAllConfirmation();
  ASSERT_TRUE(confirmation);
  bool titled = false;
  for (auto* label : confirmation->findChildren<QLabel*>())
    titled = titled || label->text() == QStringLiteral("This will queue 2 skills into the embedded Claude panel one at a "
                                                       "time. Continue?");
  EXPECT_TRUE(titled);
  confirmation->confirmButton()->click();
  EXPECT_EQ(find<QPushButton>("ios-audit-run-all")->text(), QStringLiteral("Running… (1/2)"));
  EXPECT_TRUE(find("ios-audit-cancel-run-all")->isVisibleTo(sheet.get()));
  settle();
  EXPECT_EQ(sent, std::vector<std::string>{"/kel-flutter-ios-signing"});
  EXPECT_EQ(find<QPushButton>("ios-audit-run-all")->text(), QStringLiteral("Run all recommended"));
}

TEST_F(AuditModalFixture, AnAuditThatCannotRunShowsItsReasonAlone) {
  result.canRun = false;
  open();
  settle();
  auto* notice = find<InlineNotice>("ios-audit-cannot-run");
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->titleLabel()->text(), QStringLiteral("Audit could not run."));
  EXPECT_FALSE(find("ios-audit-pill"));
  EXPECT_TRUE(find<QPushButton>("ios-audit-copy-report")->isEnabled());
  find<QPushButton>("sheet-done")->click();
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(sheet->model()->aborted());
}

}  // namespace
}  // namespace tw::testing
