// The crash card: its timestamps and age texts, the model's fetches and failures, the table's
// rows and "view all", each set-up state, and the crash detail with its copy and fix hand-off.
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QPushButton>

#include "../../WindowFixture.hpp"
#include "InsightFixture.hpp"
#include "TWCore/ISODate.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/AskAgentButton.hpp"
#include "Tidewell/Window/Kit/Controls/IconButton.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Screens/Insights/CrashDetailModal.hpp"
#include "Tidewell/Window/Screens/Insights/CrashSectionModel.hpp"
#include "Tidewell/Window/Screens/Insights/CrashSectionView.hpp"

namespace tw::testing {
namespace {

using namespace std::chrono_literals;

CrashItem crashNamed(int index, std::optional<std::string> version = "1.2.0", const char* platform = "ANDROID") {
  CrashItem crash;
  crash.issueId = "issue" + std::to_string(index);
  crash.title = "NullPointerException #" + std::to_string(index);
  crash.version = std::move(version);
  crash.eventCount = 1200 + index;
  crash.userCount = 30 + index;
  crash.latestAt = "2026-03-01T10:00:00Z";
  crash.platform = platform;
  return crash;
}

CrashesResponse crashAnswer(int count, const char* status = "ok") {
  CrashesResponse answer;
  answer.status = status;
  answer.currentVersion = "1.2.0";
  answer.firebaseProjectId = "shop-prod";
  answer.crashes = std::vector<CrashItem>{};
  for (int index = 0; index < count; ++index) answer.crashes->push_back(crashNamed(index, index == 1 ? "1.1.0" : "1.2.0"));
  return answer;
}

TEST(CrashTextsTest, AgesAndTimestampsReadEveryFormTheServiceSends) {
  const auto now = *ISODate::parse("2026-03-31T12:00:00Z");
  const auto at = [&](std::chrono::seconds before) { return ISODate::plain(now - before); };
  struct Case {
    std::optional<std::string> text;
    std::string label;
  };
  const Case ages[] = {
      {std::nullopt, "—"},           {"", "—"},
      {at(30s), "just now"},         {ISODate::plain(now + 1h), "just now"},
      {at(59min), "59m ago"},        {at(60min), "1h ago"},
      {at(23h + 59min), "23h ago"},  {at(24h), "yesterday"},
      {at(47h), "yesterday"},        {at(48h), "2d ago"},
      {at(29 * 24h), "29d ago"},     {at(30 * 24h), ISODate::plain(now - 30 * 24h).substr(0, 10)},
      {"0", "0"},                    {"-5", "-5"},
      {"yesterday", "yesterday"},    {" 60", " 60"},
      {std::to_string(std::chrono::duration_cast<std::chrono::seconds>((now - 2h).time_since_epoch()).count()), "2h ago"},
  };
  for (const Case& c : ages) EXPECT_EQ(crashAgeLabel(c.text, now), c.label) << c.text.value_or("none");

  const Case stamps[] = {{"2024-05-01T12:34:56.789Z", "2024-05-01 12:34:56 UTC"},
                         {"2024-05-01T12:34:56Z", "2024-05-01 12:34:56 UTC"},
                         {"60", "1970-01-01 00:01:00 UTC"},
                         {"yesterday", "yesterday"},
                         {"", "—"},
                         {std::nullopt, "—"}};
  for (const Case& c : stamps) EXPECT_EQ(crashTimestampText(c.text), c.label) << c.text.value_or("none");
  EXPECT_TRUE(crashIsAndroid("ANDROID"));
  for (const char* other : {"IOS", "android", ""}) EXPECT_FALSE(crashIsAndroid(other)) << other;
}

struct CrashCalls {
  int fetches = 0;
  int clears = 0;
  int diagnoses = 0;
  std::set<std::string> inFlight;
  std::optional<std::string> failure;
  CrashesResponse answer = crashAnswer(6);
  std::vector<HandoffService::Request> handoffs;
  std::function<HandoffService::Started()> handoff = [] { return HandoffService::Started{}; };
  std::vector<std::string> toasts;
};

CrashSectionModel::Deps crashDeps(CrashCalls& calls, HeldOffGui& offGui) {
  CrashSectionModel::Deps deps;
  deps.fetch = [&calls](const std::string& appId, const std::filesystem::path&, std::int64_t days) {
    EXPECT_EQ(appId, "shop");
    EXPECT_EQ(days, 7);
    ++calls.fetches;
    if (calls.failure) throw std::runtime_error(*calls.failure);
    return calls.answer;
  };
  deps.clearCache = [&calls] { ++calls.clears; };
  deps.diagnose = [&calls](const AppSummary& app) {
    ++calls.diagnoses;
    calls.inFlight.insert(app.id + "/firebase_crashlytics_fixes");
  };
  deps.inFlight = [&calls](const std::string& key) { return calls.inFlight.count(key) > 0; };
  deps.agentName = [] { return std::string("Claude"); };
  deps.startHandoff = [&calls](HandoffService::Request request, const AppSummary&, const std::filesystem::path& folder) {
    EXPECT_EQ(folder, std::filesystem::path("/projects/shop"));
    calls.handoffs.push_back(std::move(request));
    return calls.handoff();
  };
  deps.toastOk = [&calls](const std::string& title) { calls.toasts.push_back(title); };
  deps.offGui = offGui.bind();
  return deps;
}

TEST(CrashSectionModelTest, AFailedFetchKeepsTheLastAnswerAndRetryClearsTheError) {
  CrashCalls calls;
  HeldOffGui offGui;
  CrashSectionModel model(crashDeps(calls, offGui), insightApp());
  model.appeared();
  offGui.finishAll();
  ASSERT_TRUE(model.data());
  model.appeared();
  EXPECT_EQ(offGui.pending(), 0u) << "an answer in hand is kept";

  calls.failure = "BigQuery: quota exceeded";
  model.refresh();
  offGui.finishAll();
  EXPECT_EQ(calls.clears, 1);
  EXPECT_EQ(model.loadError(), "BigQuery: quota exceeded");
  EXPECT_EQ(model.data()->crashes->size(), 6u) << "the older answer stays behind the error";
  calls.failure.reset();
  model.load();
  EXPECT_FALSE(model.loadError()) << "a new fetch clears the error when it starts";
  EXPECT_TRUE(model.isLoading());
  offGui.finishAll();
  EXPECT_EQ(calls.clears, 1) << "retry keeps the service's cache";

  EXPECT_EQ(model.visibleCrashes().size(), 5u);
  model.setExpanded(true);
  EXPECT_EQ(model.visibleCrashes().size(), 6u);
  model.diagnose();
  model.diagnose();
  EXPECT_EQ(calls.diagnoses, 1) << "one hand-off per app in flight";
  EXPECT_TRUE(model.diagnoseInFlight());
}

class CrashSectionViewTest : public ::testing::Test {
 protected:
  void SetUp() override { offscreenApplication(); }
  void TearDown() override { view_.reset(); }

  void show(const CrashesResponse& answer, bool finish = true) {
    calls_.answer = answer;
    view_.reset();
    model_ = std::make_shared<CrashSectionModel>(crashDeps(calls_, offGui_), insightApp());
    view_ = std::make_unique<CrashSectionView>(model_, InsightCardEnv{});
    view_->resize(760, 420);
    view_->show();
    if (finish) offGui_.finishAll();
    QApplication::processEvents();
  }
  template <class Widget = QWidget>
  Widget* find(const QString& name) const {
    return view_->findChild<Widget*>(name);
  }
  int rows() const { return view_->findChildren<QWidget*>(QRegularExpression("^analytics-crash-row-")).size(); }
  void click(const QString& name) {
    auto* button = find<QPushButton>(name);
    ASSERT_TRUE(button) << name.toStdString();
    button->click();
    QApplication::processEvents();
  }

  CrashCalls calls_;
  HeldOffGui offGui_;
  std::shared_ptr<CrashSectionModel> model_;
  std::unique_ptr<CrashSectionView> view_;
};

TEST_F(CrashSectionViewTest, TheTableShowsFiveRowsUntilViewAllAndMarksTheCurrentVersion) {
  show(crashAnswer(6), false);
  EXPECT_TRUE(find("crash-table-skeleton")->isVisible());
  EXPECT_FALSE(find("analytics-crashes-diagnose")->isVisible()) << "no answer, no diagnose";
  saveLoading(view_.get(), "crash-table-skeleton", "insight-crashes-loading");
  offGui_.finishAll();
  EXPECT_EQ(rows(), 5);
  EXPECT_EQ(find<QPushButton>("analytics-crashes-view-all")->text(), QStringLiteral("view all 6"));
  EXPECT_FALSE(find("analytics-crashes-collapse"));
  EXPECT_TRUE(find<StatusBadge>("analytics-crashes-current-version")->isVisible());
  const auto versions = view_->findChildren<QLabel*>("analytics-crash-version");
  ASSERT_EQ(versions.size(), 5);
  EXPECT_EQ(versions[0]->text(), QStringLiteral("1.2.0 · current"));
  EXPECT_EQ(versions[1]->text(), QStringLiteral("1.1.0"));
  EXPECT_TRUE(find(QString::fromStdString("analytics-crash-row-" + AXID::slug("issue0"))));
  saveSettled(view_.get(), "insight-crashes-filled");

  click("analytics-crashes-view-all");
  EXPECT_EQ(rows(), 6);
  EXPECT_FALSE(find("analytics-crashes-view-all"));
  ASSERT_TRUE(find("analytics-crashes-collapse"));

  // Expanded survives a refresh with fewer crashes: "collapse" stays, no "view all".
  calls_.answer = crashAnswer(3);
  find<IconButton>("analytics-crashes-refresh")->click();
  EXPECT_TRUE(find("analytics-crashes-refreshing")) << "the table stays while a refresh runs";
  saveSettled(view_.get(), "insight-crashes-stale");
  offGui_.finishAll();
  EXPECT_EQ(rows(), 3);
  EXPECT_TRUE(find("analytics-crashes-collapse"));
  click("analytics-crashes-collapse");
  EXPECT_FALSE(find("analytics-crashes-collapse"));

  // Exactly five: all of them, neither button.
  show(crashAnswer(5));
  EXPECT_EQ(rows(), 5);
  EXPECT_FALSE(find("analytics-crashes-view-all"));
  CrashesResponse noCurrent = crashAnswer(2);
  noCurrent.currentVersion.reset();
  noCurrent.crashes->at(1).version.reset();
  show(noCurrent);
  EXPECT_FALSE(find("analytics-crashes-current-version")->isVisible());
  const auto plain = view_->findChildren<QLabel*>("analytics-crash-version");
  EXPECT_EQ(plain[0]->text(), QStringLiteral("1.2.0"));
  EXPECT_EQ(plain[1]->text(), QStringLiteral("—"));
}

TEST_F(CrashSectionViewTest, EachStatusShowsItsGuideAndAFetchErrorOffersRetry) {
  CrashesResponse exportGuide = crashAnswer(0, "needs_crashlytics_export");
  exportGuide.consoleIntegrationsUrl = "https://console.firebase.google.com/project/shop-prod/settings/integrations";
  show(exportGuide);
  EXPECT_TRUE(find("analytics-crashes-export-guide"));
  EXPECT_TRUE(find("analytics-crashes-open-console"));
  EXPECT_TRUE(find(AskAgentButton::identifier("analytics-crashes", SetupTask::crashReports)));
  EXPECT_FALSE(find("analytics-crashes-diagnose")->isVisible());
  saveSettled(view_.get(), "insight-crashes-export-guide");
  exportGuide.consoleIntegrationsUrl = "not a url";
  exportGuide.firebaseProjectId.reset();
  show(exportGuide);
  EXPECT_FALSE(find("analytics-crashes-open-console"));
  EXPECT_FALSE(find("analytics-crashes-project"));

  CrashesResponse waiting = crashAnswer(0, "awaiting_first_event");
  show(waiting);
  EXPECT_TRUE(find("analytics-crashes-waiting"));
  EXPECT_FALSE(find("analytics-crashes-stream-export"));

  CrashesResponse error = crashAnswer(0, "error");
  error.detail = "No service account configured for Crashlytics. Choose a Google service-account key in Settings → Keys & credentials.";
  show(error);
  EXPECT_TRUE(find("analytics-not-connected"));
  EXPECT_TRUE(find(AskAgentButton::identifier("analytics-crashes", SetupTask::crashReports)));
  error.detail = "No Firebase project found for shop";
  show(error);
  EXPECT_TRUE(find<QLabel>("analytics-error")->text().contains("google-services.json"));
  error.detail.reset();
  show(error);
  EXPECT_EQ(find<QLabel>("analytics-error")->text(), QStringLiteral("Unknown error"));

  show(crashAnswer(0));
  EXPECT_TRUE(find("analytics-empty-state"));
  EXPECT_FALSE(find("analytics-crashes-diagnose")->isVisible());
  saveSettled(view_.get(), "insight-crashes-empty");

  // A failure before any answer: the error row; retry shows the skeleton until the answer.
  calls_.failure = "network is down";
  show(crashAnswer(2));
  EXPECT_TRUE(find<QLabel>("analytics-error")->text() == QStringLiteral("network is down"));
  calls_.failure.reset();
  click("analytics-crashes-retry");
  EXPECT_TRUE(find("crash-table-skeleton")->isVisible());
  offGui_.finishAll();
  EXPECT_EQ(rows(), 2);
}

TEST_F(CrashSectionViewTest, DiagnoseHandsOffOnceAndARowOpensItsDetail) {
  show(crashAnswer(2));
  auto* diagnose = find<QPushButton>("analytics-crashes-diagnose");
  ASSERT_TRUE(diagnose->isVisible());
  EXPECT_EQ(diagnose->text(), QStringLiteral("diagnose with Claude"));
  diagnose->click();
  EXPECT_FALSE(diagnose->isEnabled()) << "disabled while in flight";
  EXPECT_EQ(calls_.diagnoses, 1);
  calls_.inFlight.clear();
  view_->refreshDiagnose();
  EXPECT_TRUE(diagnose->isEnabled());

  auto* row = find(QString::fromStdString("analytics-crash-row-" + AXID::slug("issue1")));
  ASSERT_TRUE(row);
  row->setFocus();
  QTest::keyClick(row, Qt::Key_Return);
  ASSERT_TRUE(model_->selected());
  EXPECT_EQ(model_->selected()->issueId, "issue1");
  ASSERT_TRUE(view_->detail());
  view_->detail()->reject();
  QApplication::processEvents();
  EXPECT_FALSE(model_->selected()) << "closing the sheet clears the selection";
}

TEST_F(CrashSectionViewTest, TheDetailShowsTheRecordCopiesTheSignatureAndHandsTheCrashOff) {
  show(crashAnswer(1));
  CrashItem crash = crashNamed(0);
  crash.issueId = "abc123";
  crash.title = "NullPointerException";
  crash.topSymbol = "main";
  crash.topLine = 42;
  crash.firstAt = "60";
  crash.errorType.reset();
  CrashDetailModal detail(model_, crash, InsightCardEnv{});
  EXPECT_EQ(detail.findChild<QLabel*>("analytics-crash-frame")->text(), QStringLiteral("main\n:42"));
  EXPECT_EQ(detail.findChild<QLabel*>("analytics-crash-fact-error-type")->text(), QStringLiteral("—"));
  EXPECT_EQ(detail.findChild<QLabel*>("analytics-crash-fact-first-seen")->text(), QStringLiteral("1970-01-01 00:01:00 UTC"));
  EXPECT_FALSE(detail.findChild<QLabel*>("analytics-crash-subtitle"));

  auto* copy = detail.findChild<QPushButton*>("analytics-crash-copy-signature");
  copy->click();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("abc123  NullPointerException"));
  EXPECT_EQ(copy->text(), QStringLiteral("copied"));
  EXPECT_TRUE(pumpUntil([&] { return !detail.copied(); }));
  EXPECT_EQ(copy->text(), QStringLiteral("copy crash signature"));

  auto* fix = detail.findChild<QPushButton*>("analytics-crash-fix");
  EXPECT_EQ(fix->text(), QStringLiteral("fix with Claude"));
  fix->click();
  EXPECT_EQ(fix->text(), QStringLiteral("staging crash…"));
  EXPECT_FALSE(fix->isEnabled());
  HandoffService::Started codex;
  codex.agent = HandoffService::Agent::codex;
  calls_.handoff = [codex] { return codex; };
  offGui_.finishAll();
  ASSERT_EQ(calls_.handoffs.size(), 1u);
  const auto& request = calls_.handoffs[0];
  EXPECT_EQ(request.feature, "cs_crash_fix");
  EXPECT_EQ(request.appId, "shop");
  EXPECT_TRUE(request.inject && request.openPanel && request.evict && !request.restart && !request.agent);
  EXPECT_EQ(request.params.at("crash"), crash.toJSON());
  EXPECT_EQ(request.params.at("firebaseProjectId"), JSONValue("shop-prod"));
  EXPECT_EQ(request.params.at("currentVersion"), JSONValue("1.2.0"));
  EXPECT_EQ(calls_.toasts, std::vector<std::string>{"Crash handed off to Codex"}) << "the agent that was used";
  EXPECT_EQ(fix->text(), QStringLiteral("sent — see Claude panel"));
  detail.show();
  saveSettled(&detail, "insight-crash-detail-filled");

  calls_.handoff = []() -> HandoffService::Started { throw AppServices::HandoffTakeoverDeclined("cs_crash_fix"); };
  fix->click();
  offGui_.finishAll();
  EXPECT_EQ(detail.fixState().kind, CrashDetailModal::FixState::Kind::idle);
  calls_.handoff = []() -> HandoffService::Started { throw std::runtime_error("the agent session is gone"); };
  fix->click();
  offGui_.finishAll();
  EXPECT_EQ(detail.fixState().kind, CrashDetailModal::FixState::Kind::error);
  EXPECT_EQ(detail.findChild<QLabel*>("analytics-crash-fix-error")->text(), QStringLiteral("the agent session is gone"));
  EXPECT_TRUE(fix->isEnabled());

  EXPECT_EQ(CrashDetailModal::fixRequest(crash, std::nullopt, std::nullopt, "shop").params.size(), 1u)
      << "without an answer only the crash goes along";
}

}  // namespace
}  // namespace tw::testing
