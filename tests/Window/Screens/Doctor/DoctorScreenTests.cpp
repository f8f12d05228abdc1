// The Doctor page over a real doctor service whose probe run the test supplies.
#include <QLabel>
#include <QPushButton>

#include <future>
#include <stdexcept>

#include "../../WindowFixture.hpp"
#include "../../ManualScheduler.hpp"
#include "TWDomain/Doctor/DoctorService.hpp"
#include "Tidewell/Container/AppVisibility.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Screens/Doctor/DoctorProbeRow.hpp"
#include "Tidewell/Window/Screens/Doctor/DoctorScreen.hpp"

namespace tw::testing {
namespace {

DoctorProbe probe(std::string id, std::string status, std::string detail = {}) {
  const std::string label = id + " check";
  return {std::move(id), label, std::move(status), std::move(detail), {}, {}, {}};
}

DoctorReport sampleReport(std::string checkedAt) {
  auto adc = probe("adc.token", "fail", "No application-default credentials.");
  adc.fixCommand = "gcloud auth application-default login --scopes='https://www.googleapis.com/auth/cloud-platform'";
  adc.fixUrl = "https://cloud.google.com/docs/authentication";
  adc.durationMs = 0;
  auto roots = probe("portfolio.roots", "ok", "2 roots, 14 apps");
  roots.durationMs = 12;
  auto socket = probe("agent.socket", "warn", "<b>x</b><img src=file:///etc/hostname>");
  socket.fixUrl = "javascript:alert(1)";
  DoctorReport report;
  report.status = "fail";
  report.checkedAt = std::move(checkedAt);
  report.durationMs = 840;
  report.sections = {makeDoctorSection("google", "Google", {adc, probe("sa.play_configured", "ok")}),
                     makeDoctorSection("portfolio", "Portfolio", {roots, probe("ios.xcode", "skipped")}),
                     makeDoctorSection("agent", "Agent access", {socket})};
  return report;
}

class DoctorScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    offscreenApplication();
    char pattern[] = "/tmp/tw-doctor-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    navigation_ = std::make_shared<NavigationModel>(scheduler_.scheduler());
  }
  void TearDown() override {
    screen_.reset();
    service_.reset();
    std::filesystem::remove_all(folder_);
  }

  void makeService(std::function<DoctorReport()> runReport, std::filesystem::path runtime = {}) {
    service_ = std::make_shared<DoctorService>(
        DoctorService::Deps{runtime.empty() ? folder_ / "doctor" : runtime, std::move(runReport)});
  }
  DoctorScreen& show() {
    screen_ = std::make_unique<DoctorScreen>(
        DoctorScreen::Deps{service_, [this] { ++invalidations_; }, navigation_, nullptr, &visibility_});
    screen_->resize(900, 900);
    screen_->show();
    return *screen_;
  }
  template <class T = QWidget>
  T* find(const char* name) const {
    return screen_->findChild<T*>(QString::fromLatin1(name));
  }

  std::filesystem::path folder_;
  ManualScheduler scheduler_;
  std::shared_ptr<NavigationModel> navigation_;
  AppVisibility visibility_{true, true};
  std::shared_ptr<DoctorService> service_;
  std::unique_ptr<DoctorScreen> screen_;
  int invalidations_ = 0;
};

TEST_F(DoctorScreenTest, FirstVisitLoadsIntoTheEmptyStateAndRunChecksShowsTheCards) {
  makeService([] { return sampleReport(doctorTimestamp(std::chrono::system_clock::now())); });
  show();
  EXPECT_TRUE(find("doctor-sections-skeleton")) << "loading until the stored report is read";
  EXPECT_TRUE(find("doctor-loading-bar"));
  saveScreenshot(screen_.get(), "doctor-loading");
  ASSERT_TRUE(pumpUntil([&] { return find("doctor-run-cta") != nullptr; }));
  EXPECT_FALSE(find("doctor-last-run"));
  saveScreenshot(screen_.get(), "doctor-never-run");

  find<QPushButton>("doctor-run-cta")->click();
  EXPECT_FALSE(find<QPushButton>("doctor-run")->isEnabled());
  ASSERT_TRUE(pumpUntil([&] { return find("doctor-sections") != nullptr && screen_->model().running() == false; }));
  EXPECT_EQ(invalidations_, 1);
  QTest::qWait(20);
  EXPECT_TRUE(find<QPushButton>("doctor-run")->isEnabled());
  EXPECT_TRUE(find("doctor-agent-banner"));
  EXPECT_FALSE(find("doctor-stale-banner"));
  EXPECT_TRUE(find<QLabel>("doctor-last-run")->text().startsWith("Last run: ")) << find<QLabel>("doctor-last-run")->text().toStdString();
  EXPECT_TRUE(find<QLabel>("doctor-last-run")->text().endsWith(" · 840ms"));

  // Failing and warning rows start open; a passing one with details starts closed.
  EXPECT_FALSE(find("probe-panel-adc.token")->isHidden());
  EXPECT_FALSE(find("probe-panel-agent.socket")->isHidden());
  EXPECT_EQ(find("probe-panel-portfolio.roots"), nullptr) << "a closed check builds its panel when it first opens";
  EXPECT_FALSE(find<QPushButton>("probe-sa.play_configured")->isEnabled()) << "no details: nothing to open";
  EXPECT_TRUE(find("doctor-fix-link-adc.token"));
  EXPECT_FALSE(find("doctor-fix-link-agent.socket")) << "not an https address: no link";
  EXPECT_TRUE(find("doctor-copy-fix-adc.token"));
  EXPECT_TRUE(find("doctor-run-fix-adc.token"));
  EXPECT_EQ(find<QPushButton>("doctor-fix-settings-adc.token")->text(), QStringLiteral("Open Keys && credentials"))
      << "an ampersand is not a shortcut mark";
  EXPECT_FALSE(find("doctor-fix-settings-portfolio.roots")) << "only failing or warning probes";
  bool literal = false;
  for (auto* label : find("probe-panel-agent.socket")->findChildren<QLabel*>())
    literal |= label->text() == QStringLiteral("<b>x</b><img src=file:///etc/hostname>") && label->textFormat() == Qt::PlainText;
  EXPECT_TRUE(literal);
  saveScreenshot(screen_.get(), "doctor-report");

  find<QPushButton>("probe-portfolio.roots")->click();
  EXPECT_FALSE(find("probe-panel-portfolio.roots")->isHidden());
  find<QPushButton>("doctor-fix-settings-agent.socket")->click();
  EXPECT_EQ(navigation_->pendingSettingsSection(), "agent");
  scheduler_.advance(std::chrono::milliseconds(50));
  EXPECT_EQ(navigation_->route().kind, NavigationModel::Route::Kind::settings);
}

TEST_F(DoctorScreenTest, AStaleReportShowsItsBannerFirstAndRerunReplacesIt) {
  makeService([] { return sampleReport(doctorTimestamp(std::chrono::system_clock::now())); });
  DoctorStateStore::save(sampleReport("2026-01-01T08:00:00.000000Z"), folder_ / "doctor");
  show();
  ASSERT_TRUE(pumpUntil([&] { return find("doctor-stale-banner") != nullptr; }));
  QTest::qWait(20);  // the new notices take their places
  auto* stale = find("doctor-stale-banner");
  auto* agent = find("doctor-agent-banner");
  ASSERT_TRUE(agent);
  EXPECT_LT(stale->mapTo(screen_.get(), QPoint()).y(), agent->mapTo(screen_.get(), QPoint()).y());
  saveScreenshot(screen_.get(), "doctor-stale");
  find<QPushButton>("doctor-rerun")->click();
  ASSERT_TRUE(pumpUntil([&] { return !screen_->model().running(); }));
  QTest::qWait(1);
  EXPECT_FALSE(find("doctor-stale-banner"));
}

TEST_F(DoctorScreenTest, AFailedRunShowsTheErrorAboveTheReportItKeeps) {
  // The state cannot be stored where a file stands in for the runtime folder.
  std::ofstream(folder_ / "blocked") << "x";
  makeService([] { return sampleReport("2026-01-01T08:00:00.000000Z"); }, folder_ / "blocked");
  show();
  ASSERT_TRUE(pumpUntil([&] { return find("doctor-run-cta") != nullptr; }));
  find<QPushButton>("doctor-run")->click();
  ASSERT_TRUE(pumpUntil([&] { return find("doctor-error") != nullptr; }));
  EXPECT_EQ(find<InlineNotice>("doctor-error")->titleLabel()->text(), QStringLiteral("The checks didn't finish."));
  EXPECT_FALSE(find<InlineNotice>("doctor-error")->detailLabel()->text().isEmpty());
  EXPECT_TRUE(find("doctor-run-cta")) << "the never-run state stays under the notice";
  EXPECT_TRUE(find<QPushButton>("doctor-run")->isEnabled());
  saveScreenshot(screen_.get(), "doctor-error");
}

TEST_F(DoctorScreenTest, TheFirstLoadFollowsARunAnotherCallerStarted) {
  std::promise<void> release;
  auto gate = release.get_future().share();
  makeService([gate] {
    gate.wait();
    return sampleReport(doctorTimestamp(std::chrono::system_clock::now()));
  });
  service_->startRun();
  ASSERT_TRUE(pumpUntil([&] { return service_->isRunning(); }));
  show();
  ASSERT_TRUE(pumpUntil([&] { return screen_->model().running(); }));
  EXPECT_FALSE(find<QPushButton>("doctor-run")->isEnabled());
  EXPECT_EQ(find<QPushButton>("doctor-run")->toolTip(), QStringLiteral("Checks are running…"));
  saveScreenshot(screen_.get(), "doctor-following");
  release.set_value();
  ASSERT_TRUE(pumpUntil([&] { return find("doctor-sections") != nullptr; }));
  EXPECT_EQ(invalidations_, 0) << "following a run does not drop the tool paths";
}

}  // namespace
}  // namespace tw::testing
