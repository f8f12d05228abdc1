// The Deploy tab offscreen: lanes, the confirmation, a deploy of a fake lane followed from the
// click to its record, and the failed, no-Fastfile and production states.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include "Tidewell/Window/Kit/Controls/TWSlider.hpp"

#include "TWDomain/Deploy/DeployService.hpp"
#include "TWDomain/FastlaneRunner/FastlaneRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/ElidedLabel.hpp"
#include "Tidewell/Window/Kit/Controls/RadioPicker.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployConfirmSheet.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployDiffTable.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployConsoleSection.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployStatusStrip.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployTab.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployTabModel.hpp"
#include "tests/Window/Screens/Deploy/DeployTabTestKit.hpp"
#include "tests/Window/WindowFixture.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testing::pumpUntil;

// Lets queued shows and layout requests land before the picture is taken.
void shot(QWidget* widget, const std::string& name) {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  testing::saveScreenshot(widget, name);
}

class DeployTabTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    world_ = std::make_unique<testing::DeployTabWorld>(home_);
    bin_ = home_ / "bin";
    world_->writeFile(world_->project / "pubspec.yaml", "name: alpha\nversion: 1.2.3+41\n");
    world_->writeFile(world_->project / "android/app/build.gradle",
                      "android {\n  defaultConfig {\n    applicationId \"com.acme.alpha\"\n  }\n}\n");
    world_->app.versionLocal = "1.2.3+41";
  }

  // The fake `bundle exec fastlane <lane>`: prints, waits for the test's go file when asked,
  // and exits with `code`.
  void fakeBundle(int code, bool waitForGo) {
    std::string body = "[ \"$1\" = exec ] || exit 0\necho \"fastlane $3 starting\"\n";
    if (waitForGo) body += "while [ ! -f '" + (home_ / "go").string() + "' ]; do sleep 0.05; done\n";
    body += "echo 'upload done'\nexit " + std::to_string(code) + "\n";
    testsupport::writeScript(bin_ / "bundle", body);
    testsupport::writeScript(bin_ / "flutter", "exit 0\n");
  }

  DeployTabBackend liveBackend() {
    FastlaneRunner::Settings settings;
    settings.rubyFolders = std::vector<std::string>{};
    runner_ = FastlaneRunner::make(world_->jobs, world_->locks, world_->jobsFolder, {},
                                   {{"PATH", bin_.string() + ":/usr/bin:/bin"}, {"HOME", home_.string()}}, settings);
    DeployService::Collaborators collaborators;
    collaborators.storeKeyAvailable = [](const std::string&, const fs::path&) { return true; };
    service_ = std::make_shared<DeployService>(world_->jobs, world_->locks, runner_, collaborators);
    auto backend = world_->backend();
    backend.startDeploy = [service = service_](const std::string& appId, const fs::path& project,
                                               const DeployRequest& request) {
      return service->start(appId, project, request);
    };
    return backend;
  }

  std::unique_ptr<DeployTab> showTab(DeployTabBackend backend, Platform platform = Platform::android) {
    auto tab = std::make_unique<DeployTab>(std::move(backend), world_->app, platform);
    tab->resize(1100, 820);
    tab->show();
    EXPECT_TRUE(pumpUntil([&] { return tab->model().lanesLoaded() && tab->model().releasesLoaded(); }));
    return tab;
  }

  template <class T = QWidget>
  static T* child(QWidget* root, const char* name) {
    return root->findChild<T*>(QString::fromLatin1(name));
  }

  void TearDown() override {
    if (runner_) runner_->waitUntilIdle();
    WindowTest::TearDown();
  }

  std::unique_ptr<testing::DeployTabWorld> world_;
  fs::path bin_;
  std::shared_ptr<FastlaneRunner> runner_;
  std::shared_ptr<DeployService> service_;
};

TEST_F(DeployTabTest, ADeployOfAFakeLaneRunsFromTheClickToItsRecord) {
  world_->fastfile("android", {"internal", "beta"});
  fakeBundle(0, true);
  auto tab = showTab(liveBackend());
  auto* internal = child<QAbstractButton>(tab.get(), "deploy-lane-internal");
  ASSERT_TRUE(internal);
  EXPECT_TRUE(internal->isEnabled());
  EXPECT_FALSE(child<QAbstractButton>(tab.get(), "deploy-lane-production")->isEnabled());
  ASSERT_TRUE(pumpUntil([&] { return !tab->model().preflightRunning(); }));
  shot(tab.get(), "deploy-lanes-ready");

  internal->click();
  ASSERT_TRUE(pumpUntil([&] { return tab->confirmSheet() && tab->confirmSheet()->contextLoaded(); }));
  auto* sheet = tab->confirmSheet();
  child<QCheckBox>(sheet, "deploy-confirm-bump-version")->setChecked(false);
  ASSERT_TRUE(pumpUntil([&] { return sheet->canDeploy(); }));
  shot(sheet, "deploy-confirm-internal");
  child<QPushButton>(sheet, "deploy-confirm")->click();

  ASSERT_TRUE(pumpUntil([&] { return tab->model().activeJobId().has_value(); }));
  EXPECT_FALSE(tab->confirmSheet());
  const std::string jobId = *tab->model().activeJobId();
  ASSERT_TRUE(pumpUntil([&] { return !tab->model().streamLines().empty(); }));
  EXPECT_TRUE(child(tab.get(), "deploy-cancel-job")->isVisibleTo(tab.get()));
  EXPECT_FALSE(internal->isEnabled());
  shot(tab.get(), "deploy-running");

  world_->writeFile(home_ / "go", "");
  ASSERT_TRUE(pumpUntil([&] { return tab->model().finishedJobId() == jobId; }));
  EXPECT_EQ(DeployConsoleSection::bannerText(tab->model()), "Deploy finished — exit 0");
  EXPECT_TRUE(child(tab.get(), "deploy-finished-banner")->isVisibleTo(tab.get()));
  EXPECT_FALSE(child(tab.get(), "deploy-cancel-job")->isVisibleTo(tab.get()));
  ASSERT_TRUE(pumpUntil([&] {
    return child(tab.get(), ("deploy-record-" + jobId).c_str()) != nullptr;
  }));
  EXPECT_TRUE(fs::exists(world_->jobsFolder / (jobId + ".json")));
  EXPECT_TRUE(internal->isEnabled());

  // The run's saved log opens from its row and closes again.
  static_cast<QPushButton*>(child(tab.get(), ("deploy-record-" + jobId).c_str()))->click();
  ASSERT_TRUE(pumpUntil([&] { return tab->model().inspectedLoadedJobId() == jobId; }));
  EXPECT_TRUE(child(tab.get(), "deploy-close-log")->isVisibleTo(tab.get()));
  child<QPushButton>(tab.get(), "deploy-close-log")->click();
  EXPECT_FALSE(tab->model().inspectedJobId());
}

TEST_F(DeployTabTest, AFailedDeployShowsItsExitInTheBadgeAndTheBanner) {
  world_->fastfile("android", {"internal"});
  fakeBundle(3, false);
  auto tab = showTab(liveBackend());
  ASSERT_TRUE(pumpUntil([&] { return !tab->model().preflightRunning(); }));
  DeployRequest request;
  request.platform = "android";
  request.lane = "internal";
  bool answered = false;
  tab->model().start(request, [&](std::optional<std::string> reason) {
    EXPECT_FALSE(reason) << reason.value_or("");
    answered = true;
  });
  ASSERT_TRUE(pumpUntil([&] { return answered && tab->model().finishedJobId().has_value(); }));
  auto* badge = child<StatusBadge>(tab.get(), "deploy-state-badge");
  EXPECT_EQ(badge->tone(), Theme::Tone::critical);
  EXPECT_TRUE(child(tab.get(), "deploy-finished-banner")->isVisibleTo(tab.get()));
  EXPECT_NE(child<QLabel>(tab.get(), "deploy-banner-text")->text().indexOf(QStringLiteral("Deploy failed — ")), -1);
  shot(tab.get(), "deploy-failed");
  child<QPushButton>(tab.get(), "deploy-dismiss-banner")->click();
  EXPECT_FALSE(child(tab.get(), "deploy-finished-banner")->isVisibleTo(tab.get()));
  EXPECT_TRUE(tab->model().finishedJobId());
}

TEST_F(DeployTabTest, WithoutAFastfileTheCalloutPointsToTheWiringAndEveryCardIsOff) {
  auto tab = showTab(world_->backend());
  auto* callout = child(tab.get(), "deploy-no-fastlane");
  ASSERT_TRUE(callout);
  EXPECT_TRUE(callout->isVisibleTo(tab.get()));
  EXPECT_TRUE(child(tab.get(), "deploy-wire-android"));
  for (const char* name : {"deploy-lane-metadata_only", "deploy-lane-internal", "deploy-lane-beta",
                           "deploy-lane-production"}) {
    auto* card = child<QAbstractButton>(tab.get(), name);
    ASSERT_TRUE(card) << name;
    EXPECT_FALSE(card->isEnabled()) << name;
    EXPECT_EQ(card->toolTip(), QStringLiteral("This lane is not defined in the android Fastfile"));
  }
  EXPECT_FALSE(child(tab.get(), "deploy-lane-caption-internal"));
  EXPECT_EQ(DeployConsoleSection::emptyHint(tab->model()), "set up deploys above to enable the lanes");
  shot(tab.get(), "deploy-no-fastfile");
}

TEST_F(DeployTabTest, ProductionConfirmationShowsTheShareThatShipsAndWaitsForTheTypedWord) {
  world_->fastfile("android", {"internal", "production"});
  auto tab = showTab(world_->backend());
  ASSERT_TRUE(pumpUntil([&] { return !tab->model().preflightRunning(); }));
  child<QAbstractButton>(tab.get(), "deploy-lane-production")->click();
  ASSERT_TRUE(pumpUntil([&] { return tab->confirmSheet() && tab->confirmSheet()->contextLoaded(); }));
  auto* sheet = tab->confirmSheet();
  child<TWSlider>(sheet, "deploy-confirm-rollout-pct")->setValue(35);
  EXPECT_EQ(child<QLabel>(sheet, "deploy-confirm-rollout-note")->text(),
            QStringLiteral("Ships to 35% of users on production"));
  const auto plan = sheet->currentPlan();
  ASSERT_TRUE(plan);
  ASSERT_TRUE(plan->request.rollout);
  EXPECT_DOUBLE_EQ(*plan->request.rollout, 0.35);
  const QString typePrompt = child<QLabel>(sheet, "deploy-confirm-type-prompt")->text();
  EXPECT_NE(typePrompt.indexOf(QStringLiteral("35%")), -1);
  EXPECT_NE(typePrompt.indexOf(QStringLiteral("\">") + QString::fromStdString(plan->confirmWord) + QStringLiteral("</b>")),
            -1)
      << typePrompt.toStdString();
  EXPECT_FALSE(child<QPushButton>(sheet, "deploy-confirm")->isEnabled());
  child<QLineEdit>(sheet, "deploy-type-to-confirm")->setText(QString::fromStdString(plan->confirmWord));
  EXPECT_TRUE(sheet->currentPlan()->typedMatches);
  auto* diff = child<DeployDiffTable>(sheet, "deploy-diff-table");
  ASSERT_TRUE(diff);
  QStringList subjects;
  for (auto* label : diff->findChildren<ElidedLabel*>(QStringLiteral("deploy-diff-subject"))) subjects << label->fullText();
  EXPECT_TRUE(subjects.contains(QStringLiteral("Play Console track")));
  EXPECT_TRUE(subjects.contains(QStringLiteral("build/app/outputs/bundle/release/app-release.aab")));
  EXPECT_TRUE(subjects.contains(QStringLiteral("metadata + images")));
  shot(sheet, "deploy-confirm-production");

  // Closing the sheet returns the lane, so the same lane opens it again.
  child<QPushButton>(sheet, "deploy-cancel")->click();
  ASSERT_TRUE(pumpUntil([&] { return !tab->confirmSheet(); }));
  EXPECT_FALSE(tab->model().pickedLane());
  child<QAbstractButton>(tab.get(), "deploy-lane-production")->click();
  EXPECT_TRUE(tab->confirmSheet());
}

TEST_F(DeployTabTest, AFailingPreflightHoldsDeployUntilSkipIsTicked) {
  world_->fastfile("android", {"internal"});
  auto backend = world_->backend();
  backend.runPreflight = [](const std::string& appId, const fs::path&, Platform) {
    PreflightResult result;
    result.appId = appId;
    result.ok = false;
    result.checks.push_back({"<b>keystore</b>", false, "key.properties missing", std::string("run the wiring"),
                             std::nullopt});
    return result;
  };
  auto tab = showTab(backend);
  ASSERT_TRUE(pumpUntil([&] { return tab->model().preflight().has_value(); }));
  auto* details = child<QPushButton>(tab.get(), "deploy-preflight-details");
  ASSERT_TRUE(details);
  std::unique_ptr<QWidget> failures(DeployStatusStrip::makePreflightFailures(tab->model().preflight()->checks));
  auto labels = failures->findChildren<PlainLabel*>();
  ASSERT_GE(labels.size(), 2);
  EXPECT_EQ(labels[0]->text(), QStringLiteral("Preflight found 1 problem"));
  EXPECT_EQ(labels[1]->text(), QStringLiteral("<b>keystore</b>"));
  EXPECT_EQ(labels[1]->textFormat(), Qt::PlainText);

  child<QAbstractButton>(tab.get(), "deploy-lane-internal")->click();
  ASSERT_TRUE(pumpUntil([&] { return tab->confirmSheet() && tab->confirmSheet()->contextLoaded(); }));
  auto* sheet = tab->confirmSheet();
  EXPECT_FALSE(sheet->canDeploy());
  auto* skip = child<QCheckBox>(sheet, "deploy-confirm-skip-preflight");
  EXPECT_TRUE(skip->isVisibleTo(sheet));
  skip->setChecked(true);
  EXPECT_TRUE(sheet->canDeploy());
  EXPECT_TRUE(sheet->currentPlan()->request.skipPreflight);
}

TEST_F(DeployTabTest, AnIosBuildIdentityTypedByHandMustReadVersionPlusBuild) {
  world_->fastfile("ios", {"ios_testflight"});
  auto tab = showTab(world_->backend(), Platform::ios);
  ASSERT_TRUE(pumpUntil([&] { return !tab->model().preflightRunning(); }));
  child<QAbstractButton>(tab.get(), "deploy-lane-ios_testflight")->click();
  ASSERT_TRUE(pumpUntil([&] { return tab->confirmSheet() && tab->confirmSheet()->contextLoaded(); }));
  auto* sheet = tab->confirmSheet();
  // The kit's pickers carry no meta-object of their own: found by name, then cast.
  auto* choice = dynamic_cast<RadioPicker*>(child<QWidget>(sheet, "deploy-confirm-ios-version-choice"));
  ASSERT_TRUE(choice);
  ASSERT_EQ(choice->radioOptions().size(), 3u);
  EXPECT_TRUE(choice->radioOptions()[0]->selected());  // no store mismatch to match
  EXPECT_EQ(choice->radioOptions()[1]->text().toStdString(), "match ASC (no mismatch)");
  choice->radioOptions()[2]->click();
  EXPECT_TRUE(choice->radioOptions()[2]->selected());
  auto* custom = child<QLineEdit>(sheet, "deploy-confirm-ios-custom-version");
  struct Case {
    const char* typed;
    bool ok;
  };
  for (const Case& c : {Case{"1.4", false}, Case{"1.4.0+0", false}, Case{" 2.0.0+7 ", true}}) {
    custom->setText(QString::fromLatin1(c.typed));
    const auto plan = sheet->currentPlan();
    ASSERT_TRUE(plan);
    EXPECT_EQ(!plan->iosChoiceError.has_value(), c.ok) << c.typed;
    EXPECT_EQ(sheet->canDeploy(), c.ok) << c.typed;
  }
  EXPECT_EQ(sheet->currentPlan()->request.iosBuildName, "2.0.0");
  QStringList details;
  for (auto* label : child<QWidget>(sheet, "deploy-diff-table")->findChildren<QLabel*>(QStringLiteral("deploy-diff-detail")))
    details << label->text();
  EXPECT_TRUE(details.contains(QStringLiteral("2.0.0 (7) — env override"))) << details.join(QStringLiteral(" | ")).toStdString();
  shot(sheet, "deploy-confirm-ios-identity");
  EXPECT_FALSE(child(sheet, "deploy-confirm-bump-version")->isVisibleTo(sheet));
}

TEST_F(DeployTabTest, TheHistoryBandTakesWhatIsLeftAboveTheConsoleFloor) {
  struct Case {
    int available;
    int wished;
    int band;
  };
  for (const Case& c : {Case{230, 100, 0}, Case{200, 100, 0}, Case{600, 102, 102}, Case{600, 500, 240},
                        Case{400, 500, 170}}) {
    EXPECT_EQ(DeployTab::bandHeight(c.available, c.wished), c.band) << c.available << " " << c.wished;
  }
}

}  // namespace
}  // namespace tw
