#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>

#include "tests/Window/Screens/StoreSetup/ShipFakes.hpp"
#include "Tidewell/Window/Kit/ConfirmDialog.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Screens/StoreSetup/ShipToIosModal.hpp"
#include "Tidewell/Window/Shell/CommandPalette.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw::testing {
namespace {

using Stage = IosShipAudit::Stage;
using Status = IosShipAudit::Status;

struct ShipModalFixture : ::testing::Test, ShipFakes {
  std::shared_ptr<NavigationModel> navigation;
  std::unique_ptr<ShipToIosModal> sheet;
  int closes = 0;
  bool auditOpened = false;
  std::function<void()> auditClosed;
  bool signingOpened = false;
  std::function<void()> signingClosed;

  void SetUp() override {
    offscreenApplication();
    navigation = std::make_shared<NavigationModel>([](std::chrono::milliseconds, std::function<void()> task) { task(); });
  }

  ShipToIosModal& open() {
    ShipToIosModal::Deps deps{navigation, nullptr, {}, {},
                              [this](QWidget*, std::function<void()> onClose) {
                                auditOpened = true;
                                auditClosed = std::move(onClose);
                              },
                              [this](QWidget*, std::function<void()> onClose) {
                                signingOpened = true;
                                signingClosed = std::move(onClose);
                              }};
    sheet = std::make_unique<ShipToIosModal>(ShipToIosModel::make(backend(), app()), deps, [this] { ++closes; });
    sheet->show();
    return *sheet;
  }
  template <class W = QWidget>
  W* find(const QString& name) {
    return sheet->findChild<W*>(name);
  }
  bool shown(const QString& name) {
    auto* widget = find(name);
    return widget && widget->isVisibleTo(sheet.get());
  }
  ShipToIosModel& model() { return *sheet->model(); }
};

TEST_F(ShipModalFixture, NinePlaceholderRowsStandInForTheFirstAudit) {
  open();
  std::vector<double> fractions;
  for (Stage stage : IosShipAudit::allStages()) {
    auto* row = find(QStringLiteral("ship-ios-placeholder-") + QString::fromUtf8(IosShipAudit::toString(stage).data()));
    ASSERT_TRUE(row);
    for (auto* child : row->findChildren<QWidget*>())
      if (child->property("widthFraction").isValid()) fractions.push_back(child->property("widthFraction").toDouble());
  }
  const std::vector<double> table{0.46, 0.74, 0.55, 0.68, 0.41, 0.58, 0.62, 0.46, 0.74};
  ASSERT_EQ(fractions.size(), table.size());
  for (std::size_t index = 0; index < table.size(); ++index) EXPECT_DOUBLE_EQ(fractions[index], table[index] * 0.8);
  EXPECT_EQ(find<QLabel>("ship-ios-progress")->text(), QStringLiteral("auditing…"));
  EXPECT_FALSE(find<QPushButton>("ship-ios-recheck")->isEnabled());
  EXPECT_FALSE(find<QPushButton>("ship-ios-run")->isEnabled());
  QApplication::processEvents();
  saveScreenshot(sheet.get(), "ship-ios-auditing");
  settle();
  EXPECT_FALSE(find("ship-ios-placeholder-scaffold"));
  EXPECT_TRUE(find("ship-ios-stage-scaffold"));
}

TEST_F(ShipModalFixture, EachRowOffersWhatItsStageNeeds) {
  statuses = {{Stage::signing, Status::needsUser},     {Stage::ascApp, Status::needsUser},
              {Stage::wiring, Status::autoRun},        {Stage::metadata, Status::needsUser},
              {Stage::assets, Status::skill},          {Stage::questionnaires, Status::needsUser},
              {Stage::privacy, Status::needsUser},     {Stage::deploy, Status::autoRun}};
  open();
  settle();
  for (const char* name : {"ship-ios-open-signing", "ship-ios-copy-bundle-id", "ship-ios-open-asc-new-app",
                           "ship-ios-recheck-asc-app", "ship-ios-run-stage-wiring", "ship-ios-run-stage-assets",
                           "ship-ios-open-questionnaires", "ship-ios-open-metadata"})
    EXPECT_TRUE(find(QString::fromLatin1(name))) << name;
  EXPECT_FALSE(find("ship-ios-run-stage-deploy"));  // the upload starts from the footer
  bool askAgent = false;
  for (auto* widget : find("ship-ios-stage-ascApp")->findChildren<QWidget*>())
    askAgent = askAgent || widget->objectName().startsWith(QStringLiteral("ask-agent-ship-ios-"));
  EXPECT_TRUE(askAgent);
  EXPECT_EQ(find("ship-ios-stage-metadata")->findChildren<QPushButton*>().size(), 0);
  QApplication::processEvents();
  saveScreenshot(sheet.get(), "ship-ios-ready");

  statuses[Stage::wiring] = Status::needsUser;
  model().refreshAudit();
  settle();
  find<QPushButton>("ship-ios-open-audit")->click();
  ASSERT_TRUE(auditOpened);
  auditClosed();  // the audit sheet closes: the readiness is audited again
  EXPECT_TRUE(model().auditing());
  settle();
  find<QPushButton>("ship-ios-open-signing")->click();
  ASSERT_TRUE(signingOpened);
  signingClosed();  // so does the signing sheet
  EXPECT_TRUE(model().auditing());
  statuses[Stage::wiring] = Status::autoRun;
  statuses[Stage::deploy] = Status::skill;
  model().refreshAudit();
  settle();
  EXPECT_TRUE(find("ship-ios-run-stage-deploy"));
  find<QPushButton>("ship-ios-run-stage-wiring")->click();
  EXPECT_TRUE(model().running());
  EXPECT_FALSE(find("ship-ios-run-stage-assets"));  // no row actions while running
  settle();
  EXPECT_EQ(executed, std::vector<Stage>{Stage::wiring});
}

TEST_F(ShipModalFixture, AnAuditThatCannotRunSaysSoAndDisablesTheRun) {
  canRun = false;
  open();
  settle();
  auto* notice = find<InlineNotice>("ship-ios-cannot-run");
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->titleLabel()->text(), QStringLiteral("audit cannot run"));
  EXPECT_FALSE(find<QPushButton>("ship-ios-run")->isEnabled());
}

TEST_F(ShipModalFixture, ThePrimaryControlFollowsWhereTheRunStopped) {
  statuses = {{Stage::signing, Status::needsUser}, {Stage::deploy, Status::autoRun}};
  open();
  settle();
  auto* run = find<QPushButton>("ship-ios-run");
  EXPECT_EQ(run->text(), QStringLiteral("Run pipeline"));
  run->click();
  settle();
  EXPECT_EQ(run->text(), QStringLiteral("Continue pipeline"));
  EXPECT_TRUE(find("ship-ios-stage-signing")->property("paused").toBool());

  statuses.erase(Stage::signing);
  run->click();
  settle();
  ASSERT_EQ(model().pausedOn(), Stage::deploy);
  EXPECT_FALSE(shown("ship-ios-run"));
  auto* upload = find<QPushButton>("ship-ios-upload");
  EXPECT_EQ(upload->text(), QStringLiteral("Upload build (TestFlight)"));
  model().setLane("ios_app_store");
  EXPECT_EQ(upload->text(), QStringLiteral("Upload build (App Store)"));
  upload->click();
  settle();
  EXPECT_EQ(executed, std::vector<Stage>{Stage::deploy});
  EXPECT_TRUE(shown("ship-ios-all-done"));
  QApplication::processEvents();
  saveScreenshot(sheet.get(), "ship-ios-done");
}

TEST_F(ShipModalFixture, ClosingOrAbortingARunAsksFirst) {
  statuses = {{Stage::wiring, Status::autoRun}};
  open();
  settle();
  model().runPipeline();
  EXPECT_TRUE(shown("ship-ios-abort"));
  EXPECT_FALSE(find<QWidget>("ship-ios-lane")->isEnabled());
  QApplication::processEvents();
  saveScreenshot(sheet.get(), "ship-ios-running");
  const auto message = [&] {
    QStringList all;
    for (auto* label : sheet->abortConfirmation()->findChildren<QLabel*>()) all << label->text();
    return all.join('\n');
  };

  find<QPushButton>("sheet-done")->click();
  ASSERT_TRUE(sheet->abortConfirmation());
  EXPECT_EQ(sheet->abortIntent(), ShipToIosModal::AbortIntent::close);
  EXPECT_TRUE(message().contains(QStringLiteral("closing cancels it mid-run.")));
  EXPECT_EQ(sheet->abortConfirmation()->confirmButton()->text(), QStringLiteral("Abort and Close"));
  sheet->abortConfirmation()->findChild<QPushButton*>(QStringLiteral("ship-ios-keep-running"))->click();
  EXPECT_FALSE(sheet->abortIntent());
  EXPECT_EQ(closes, 0);

  find<QPushButton>("ship-ios-abort")->click();
  EXPECT_TRUE(message().contains(QStringLiteral("a store upload in progress is stopped.")));
  EXPECT_EQ(sheet->abortConfirmation()->confirmButton()->text(), QStringLiteral("Abort"));
  sheet->abortConfirmation()->confirmButton()->click();
  EXPECT_EQ(closes, 0);
  settle();
  EXPECT_TRUE(executed.empty());  // the run stopped before its stage
  EXPECT_FALSE(model().running());
}

TEST_F(ShipModalFixture, OpeningATabLeavesARequestForItAndCloses) {
  statuses = {{Stage::questionnaires, Status::needsUser}};
  open();
  settle();
  navigation->setPendingShipIos(NavigationModel::ShipIosRequest{});
  find<QPushButton>("ship-ios-open-questionnaires")->click();
  EXPECT_EQ(navigation->route(), NavigationModel::Route::app("weather"));
  ASSERT_TRUE(navigation->pendingDetail());
  EXPECT_EQ(navigation->pendingDetail()->tab, CommandPalette::DetailTabTarget::questionnaires);
  EXPECT_EQ(navigation->pendingDetail()->appId, "weather");
  EXPECT_FALSE(navigation->pendingDetail()->deployLane);
  EXPECT_FALSE(navigation->pendingShipIos());
  EXPECT_EQ(closes, 1);
}

TEST_F(ShipModalFixture, TheLogShowsItsNewest200LinesWithFailuresInRed) {
  std::vector<std::string> log;
  for (int line = 1; line <= 249; ++line) log.push_back("▸ line " + std::to_string(line));
  log.push_back("⛔ blocked");
  const auto shown = ShipToIosModal::logLines(log);
  ASSERT_EQ(shown.size(), 200u);
  EXPECT_EQ(shown.front(), (std::pair<std::string, bool>{"▸ line 51", false}));
  EXPECT_EQ(shown.back(), (std::pair<std::string, bool>{"⛔ blocked", true}));
  EXPECT_TRUE(ShipToIosModal::logLines({"✖ Signing failed: x"}).front().second);

  using namespace std::chrono;
  const system_clock::time_point start{};
  const std::vector<std::pair<int, std::string>> elapsed{{0, "0s"}, {59, "59s"}, {60, "1m 00s"}, {65, "1m 05s"},
                                                         {3725, "62m 05s"}, {-5, "0s"}};
  for (const auto& [seconds, text] : elapsed)
    EXPECT_EQ(ShipToIosModal::elapsedText(start, start + std::chrono::seconds(seconds)), text) << seconds;
}

TEST_F(ShipModalFixture, TheLogFollowsItsEndOnlyWhileRunning) {
  statuses = {{Stage::wiring, Status::autoRun}, {Stage::metadata, Status::needsUser}};
  onExecute = [](Stage, const auto& log, const auto&) {
    for (int line = 1; line <= 60; ++line) log("line " + std::to_string(line));
  };
  open();
  settle();
  model().runPipeline();
  runBackground();
  // Lines land while the run is still reported as running.
  ASSERT_TRUE(drainMainUntil([&] { return model().runLog().size() > 30; }));
  sheet->flushLog();
  EXPECT_EQ(sheet->scrollsToEnd(), 1);
  // The rest is drawn once the run has ended: the view stays where it is.
  settle();
  sheet->flushLog();
  EXPECT_FALSE(model().running());
  EXPECT_EQ(sheet->scrollsToEnd(), 1);
  QApplication::processEvents();
  saveScreenshot(sheet.get(), "ship-ios-paused");
}

}  // namespace
}  // namespace tw::testing
