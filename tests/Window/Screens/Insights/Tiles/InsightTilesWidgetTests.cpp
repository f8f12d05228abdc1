// The portfolio tiles and their sheets on screen, offscreen, over tile models whose reads the
// tests hand in: what each tile shows in each state, what clicks and Return do, and the sheets'
// rows, banners and buttons. Screenshots: build-test/screenshots/insight-<tile>-<state>.png.
#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "Tidewell/Window/Kit/Controls/SegmentedPicker.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/AttentionModal.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/AttentionTileModel.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/CrashInboxPortfolioModal.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/InboxTileModels.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/InsightTileViews.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PlanThisWeekModal.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioAggregatesModel.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioCrashDetailSheet.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioReviewRows.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioTile.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioTileModels.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/ReviewInboxBatchModal.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/ReviewInboxBatchModel.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/ReviewInboxPortfolioModal.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TopMoversModal.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TopMoversTileModel.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/WeeklyDigestModal.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"
#include "agent-protocol/AgentError.hpp"
#include "tests/Window/Screens/Insights/Tiles/TileFixture.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw::testing {
namespace {

using namespace std::chrono_literals;

template <class Widget = QWidget>
Widget* child(QWidget* root, const char* name) {
  return root->findChild<Widget*>(QString::fromLatin1(name));
}

QString textOf(QWidget* root, const char* name) {
  auto* label = child<QLabel>(root, name);
  return label ? label->text() : QString();
}

bool showsText(QWidget* root, const QString& text) {
  for (auto* label : root->findChildren<QLabel*>())
    if (label->text() == text) return true;
  return false;
}

class InsightTilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    offscreenApplication();
    navigation = std::make_shared<NavigationModel>([](std::chrono::milliseconds, std::function<void()> task) { task(); });
    environment.navigation = navigation;
    environment.agentName = [this] { return agent; };
  }

  std::shared_ptr<ReviewInboxTileModel> reviewModel() {
    ReviewInboxTileModel::Deps deps;
    deps.readSnapshot = [this] { return reviews; };
    deps.sweep = [this] { ++sweeps; };
    deps.toast = [](ToastTone, const std::string&, const std::optional<std::string>&) {};
    deps.now = [] { return std::chrono::system_clock::now(); };
    deps.offGui = work.runner();
    return std::make_shared<ReviewInboxTileModel>(deps);
  }

  std::shared_ptr<CrashInboxTileModel> crashModel() {
    CrashInboxTileModel::Deps deps;
    deps.readSnapshot = [this] { return crashes; };
    deps.sweep = [this] { ++sweeps; };
    deps.toast = [](ToastTone, const std::string&, const std::optional<std::string>&) {};
    deps.now = [] { return std::chrono::system_clock::now(); };
    deps.offGui = work.runner();
    return std::make_shared<CrashInboxTileModel>(deps);
  }

  void show(QWidget* widget, int width = 360) {
    widget->resize(width, widget->sizeHint().height());
    widget->show();
    QTest::qWait(80);
  }

  HeldWork work;
  std::shared_ptr<NavigationModel> navigation;
  TileEnvironment environment;
  std::string agent = "Claude";
  std::optional<PortfolioReviewSnapshot> reviews;
  std::optional<PortfolioCrashSnapshot> crashes;
  int sweeps = 0;
};

TEST_F(InsightTilesTest, TheTileFrameActsAsOneButtonOnlyWhenInteractiveAndTakesReturnOnlyOnThePortfolio) {
  PortfolioTile tile("calendar.badge.clock", QColor(Qt::magenta),
                     "A title far too long for one header line, so that it is cut with an ellipsis at the end",
                     navigation);
  int activations = 0;
  tile.setOnActivate([&activations] { ++activations; });
  auto* accessory = new QPushButton(QStringLiteral("sweep"));
  int accessoryClicks = 0;
  QObject::connect(accessory, &QPushButton::clicked, [&accessoryClicks] { ++accessoryClicks; });
  tile.setTrailing(accessory);
  tile.setContent(new QLabel(QStringLiteral("body")));
  show(&tile, 300);
  QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(150, tile.height() - 6));
  QTest::keyClick(&tile, Qt::Key_Return);
  EXPECT_EQ(activations, 0);
  EXPECT_EQ(tile.focusPolicy(), Qt::NoFocus);
  tile.setInteractive(true);
  EXPECT_EQ(tile.focusPolicy(), Qt::StrongFocus);
  QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(150, tile.height() - 6));
  QTest::keyClick(&tile, Qt::Key_Return);
  EXPECT_EQ(activations, 2);
  QTest::mouseClick(accessory, Qt::LeftButton);
  EXPECT_EQ(accessoryClicks, 1);
  EXPECT_EQ(activations, 2);
  EXPECT_TRUE(tile.titleLabel()->text().endsWith(QChar(0x2026)));
  EXPECT_GE(accessory->geometry().right(), tile.width() - 20);
  navigation->setRoute(NavigationModel::Route::of(NavigationModel::Route::Kind::settings));
  EXPECT_EQ(tile.focusPolicy(), Qt::NoFocus);
  QTest::keyClick(&tile, Qt::Key_Return);
  EXPECT_EQ(activations, 2);
  QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(150, tile.height() - 6));
  EXPECT_EQ(activations, 3);
}

TEST_F(InsightTilesTest, TheReviewTileShowsLoadingEmptyStaleAndFilledStates) {
  auto model = reviewModel();
  work.hold = true;
  std::unique_ptr<PortfolioTile> tile(makeReviewInboxTile(model, environment, nullptr));
  show(tile.get());
  EXPECT_TRUE(child(tile.get(), "tile-count-skeleton"));
  saveScreenshot(tile.get(), "insight-reviews-loading");
  work.runAll();
  EXPECT_TRUE(showsText(tile.get(), QStringLiteral("no snapshot yet \u2014")));
  EXPECT_FALSE(tile->interactive());
  saveScreenshot(tile.get(), "insight-reviews-empty");

  PortfolioReviewSnapshot snapshot;
  snapshot.fetchedAt = std::chrono::system_clock::now() - 26h;
  snapshot.status = AggregatorStatus::fresh;
  snapshot.apps = {tileBucket("shop", 3, 2), tileBucket("notes", 2, 0, std::string("403 forbidden"), std::string("401"))};
  snapshot.totalUnanswered = 7;
  reviews = snapshot;
  model->load();
  work.runAll();
  EXPECT_EQ(textOf(tile.get(), "tile-count"), QStringLiteral("7"));
  EXPECT_TRUE(showsText(tile.get(), QStringLiteral("2 apps")));
  EXPECT_TRUE(showsText(tile.get(), QStringLiteral("\u26a0 1 errored")));
  EXPECT_TRUE(child(tile.get(), "snapshot-age")->isVisible());
  EXPECT_TRUE(textOf(tile.get(), "snapshot-age").startsWith(QStringLiteral("\u26a0 stale")));
  EXPECT_TRUE(child(tile.get(), "inbox-reviews-batch")->isVisible());
  saveScreenshot(tile.get(), "insight-reviews-stale");
  reviews->fetchedAt = std::chrono::system_clock::now() - 30s;
  model->load();
  work.runAll();
  EXPECT_EQ(textOf(tile.get(), "snapshot-age"), QStringLiteral("as of 30s ago"));
  saveScreenshot(tile.get(), "insight-reviews-filled");
  QTest::mouseClick(tile.get(), Qt::LeftButton, {}, QPoint(40, tile->height() - 8));
  EXPECT_TRUE(model->open());

  reviews->apps = {tileBucket("errored", 0, 0, std::string("x"))};
  reviews->totalUnanswered = 0;
  model->load();
  work.runAll();
  EXPECT_EQ(textOf(tile.get(), "tile-count"), QStringLiteral("0"));
  EXPECT_FALSE(child(tile.get(), "inbox-reviews-batch")->isVisible());
  EXPECT_TRUE(tile->interactive());
  reviews->apps.clear();
  model->load();
  work.runAll();
  EXPECT_TRUE(showsText(tile.get(), QStringLiteral("all caught up \u2014 no unanswered reviews")));
  EXPECT_FALSE(tile->interactive());
}

TEST_F(InsightTilesTest, TheCrashTileCountsUrgentOrTrackedCrashesAndShowsTheSweepRunning) {
  auto model = crashModel();
  work.hold = true;
  std::unique_ptr<PortfolioTile> tile(makeCrashInboxTile(model, environment, nullptr));
  show(tile.get());
  saveScreenshot(tile.get(), "insight-crashes-loading");
  work.runAll();
  model->sweep();
  EXPECT_TRUE(showsText(tile.get(), QStringLiteral("sweeping…")));
  EXPECT_FALSE(child<QAbstractButton>(tile.get(), "inbox-crashes-sweep")->isEnabled());
  EXPECT_TRUE(child(tile.get(), "inbox-crashes-sweeping")->isVisible());
  saveScreenshot(tile.get(), "insight-crashes-empty");
  PortfolioCrashSnapshot snapshot;
  snapshot.fetchedAt = std::chrono::system_clock::now() - 2h;
  snapshot.status = AggregatorStatus::fresh;
  snapshot.totalUrgent = 3;
  snapshot.topCrashes = {tileCrash("a", "1"), tileCrash("b", "2"), tileCrash("a", "3")};
  crashes = snapshot;
  work.runAll();
  EXPECT_EQ(sweeps, 1);
  EXPECT_FALSE(model->sweeping());
  EXPECT_EQ(textOf(tile.get(), "tile-count"), QStringLiteral("3"));
  EXPECT_EQ(textOf(tile.get(), "tile-unit"), QStringLiteral("URGENT"));
  EXPECT_TRUE(showsText(tile.get(), QStringLiteral("2 apps")));
  saveScreenshot(tile.get(), "insight-crashes-filled");
  crashes->totalUrgentAll = 0;
  crashes->fetchedAt = std::chrono::system_clock::now() - 30h;
  crashes->topCrashes.clear();
  crashes->appErrors = {AppCrashError{"x", "X", AppCrashError::Status::error, std::nullopt},
                        AppCrashError{"y", "Y", AppCrashError::Status::needsReauth, std::nullopt}};
  model->load();
  work.runAll();
  EXPECT_EQ(textOf(tile.get(), "tile-count"), QStringLiteral("0"));
  EXPECT_EQ(textOf(tile.get(), "tile-unit"), QStringLiteral("TRACKED"));
  EXPECT_TRUE(showsText(tile.get(), QStringLiteral("\u26a0 2 errored")));
  EXPECT_TRUE(tile->interactive());
  saveScreenshot(tile.get(), "insight-crashes-stale");
}

TEST_F(InsightTilesTest, TheAttentionTileSumsSeveritiesAndItsModalTakesTheUserToTheApp) {
  PortfolioAttentionSnapshot snapshot;
  snapshot.generatedAt = std::chrono::system_clock::now() - 120s;
  auto model = std::make_shared<AttentionTileModel>(AttentionTileModel::Deps{[&snapshot] { return snapshot; }, work.runner()});
  work.hold = true;
  std::unique_ptr<PortfolioTile> tile(makeAttentionTile(model, environment, nullptr));
  show(tile.get(), 320);
  saveScreenshot(tile.get(), "insight-attention-loading");
  QTest::mouseClick(tile.get(), Qt::LeftButton, {}, QPoint(30, tile->height() - 8));
  EXPECT_FALSE(model->open());
  work.runAll();
  EXPECT_TRUE(showsText(tile.get(), QStringLiteral("all clear \u2014 nothing needs attention")));
  saveScreenshot(tile.get(), "insight-attention-empty");
  const auto item = [](std::string id, AttentionSeverity severity, std::optional<std::string> appId) {
    AttentionItem made;
    made.id = id;
    made.kind = appId ? AttentionKind::staleRelease : AttentionKind::cert;
    made.severity = severity;
    made.appId = appId;
    made.appName = appId;
    made.title = "Title of " + id;
    made.detail = std::string("61 days");
    return made;
  };
  snapshot.items = {item("cert:upload", AttentionSeverity::critical, std::nullopt),
                    item("release:shop", AttentionSeverity::warning, std::string("shop")),
                    item("release:notes", AttentionSeverity::warning, std::string("notes"))};
  snapshot.counts = {1, 2, 0, 3};
  snapshot.sources["crash"].stale = true;
  snapshot.sources["cert"].ok = false;
  model->load();
  work.runAll();
  EXPECT_EQ(textOf(tile.get(), "tile-count"), QStringLiteral("3"));
  EXPECT_TRUE(showsText(tile.get(), QStringLiteral("1 critical")));
  EXPECT_TRUE(showsText(tile.get(), QStringLiteral("2 warning")));
  EXPECT_FALSE(showsText(tile.get(), QStringLiteral("\u00b7")));
  saveScreenshot(tile.get(), "insight-attention-filled");
  QTest::mouseClick(tile.get(), Qt::LeftButton, {}, QPoint(30, tile->height() - 8));
  EXPECT_TRUE(model->open());

  std::vector<std::optional<std::string>> went;
  AttentionModal modal(snapshot, [&went](std::optional<std::string> appId) { went.push_back(appId); });
  modal.show();
  QTest::qWait(30);
  EXPECT_TRUE(textOf(&modal, "intel-attention-summary").startsWith(QStringLiteral("3 items \u00b7 2m ago")));
  std::vector<QString> chips;
  for (auto* chip : modal.findChildren<QLabel*>(QStringLiteral("intel-attention-source"))) chips.push_back(chip->text());
  EXPECT_EQ(chips, (std::vector<QString>{QStringLiteral("\u26a0 certs unavailable"), QStringLiteral("\u26a0 crashes stale")}));
  EXPECT_EQ(textOf(child(&modal, "intel-attention-row-release-shop"), "intel-attention-kind"), QStringLiteral("STALE RELEASE"));
  saveScreenshot(&modal, "insight-attention-modal");
  QTest::mouseClick(child(&modal, "intel-attention-row-release-shop"), Qt::LeftButton);
  EXPECT_FALSE(modal.isVisible());
  AttentionModal second(snapshot, [&went](std::optional<std::string> appId) { went.push_back(appId); });
  second.show();
  QTest::mouseClick(child(&second, "intel-attention-row-cert-upload"), Qt::LeftButton);
  EXPECT_EQ(went, (std::vector<std::optional<std::string>>{std::string("shop"), std::nullopt}));
}

TEST_F(InsightTilesTest, TheMoversTileShowsItsPickAndTheModalListsEveryMover) {
  PlayInsightsPortfolioResponse answer;
  answer.status = PlayInsightsStatus::noData;
  auto model = std::make_shared<TopMoversTileModel>(TopMoversTileModel::Deps{[&answer] { return answer; }, work.runner()});
  work.hold = true;
  std::unique_ptr<PortfolioTile> tile(makeTopMoversTile(model, environment, nullptr));
  show(tile.get());
  EXPECT_TRUE(child(tile.get(), "tile-rows-skeleton"));
  saveScreenshot(tile.get(), "insight-movers-loading");
  work.runAll();
  EXPECT_TRUE(showsText(tile.get(), QStringLiteral("no Play data yet")));
  EXPECT_FALSE(tile->interactive());
  saveScreenshot(tile.get(), "insight-movers-empty");
  const auto app = [](std::string id, std::int64_t today, std::int64_t yesterday, std::optional<double> pct) {
    PlayInsightsAppSummary made;
    made.appID = id;
    made.appName = "App " + id;
    made.installsToday = today;
    made.installsYesterday = yesterday;
    made.installsTodayPct = pct;
    return made;
  };
  answer.status = PlayInsightsStatus::ok;
  answer.asOf = "2026-12-16";
  answer.perApp = {app("up", 1300, 66, 1869.7), app("down", 10, 1510, std::nullopt), app("flat", 4, 4, 0.0)};
  model->refresh();
  EXPECT_FALSE(child<QAbstractButton>(tile.get(), "intel-movers-refresh")->isEnabled());
  work.runAll();
  EXPECT_EQ(textOf(tile.get(), "intel-movers-as-of"), QStringLiteral("as of 2026-12-16"));
  EXPECT_EQ(textOf(child(tile.get(), "intel-movers-gainer"), "intel-movers-change"), QStringLiteral("+1.2K"));
  EXPECT_EQ(textOf(child(tile.get(), "intel-movers-loser"), "intel-movers-change"), QStringLiteral("\u22121.5K"));
  EXPECT_TRUE(tile->interactive());
  saveScreenshot(tile.get(), "insight-movers-filled");

  std::vector<std::string> shown;
  TopMoversModal modal(answer.perApp, answer.asOf, [&shown](const std::string& id) { shown.push_back(id); });
  modal.show();
  QTest::qWait(30);
  EXPECT_EQ(textOf(&modal, "intel-movers-subtitle"), QStringLiteral("previous day \u2192 latest day \u00b7 as of 2026-12-16"));
  auto* loser = child(&modal, "intel-mover-row-down");
  EXPECT_EQ(textOf(loser, "intel-mover-change"), QStringLiteral("\u22121,500"));
  EXPECT_EQ(textOf(loser, "intel-mover-percent"), QStringLiteral("\u2014"));
  EXPECT_FALSE(child(&modal, "intel-mover-row-flat"));
  saveScreenshot(&modal, "insight-movers-modal");
  QTest::mouseClick(loser, Qt::LeftButton);
  EXPECT_FALSE(modal.isVisible());
  EXPECT_EQ(shown, std::vector<std::string>{"down"});
}

TEST_F(InsightTilesTest, ThePlanSheetRanksEveryAppAndSendsThroughItsThreeBanners) {
  PortfolioAggregates aggregates;
  aggregates.reviews = PortfolioReviewSnapshot{};
  for (int index = 0; index < 12; ++index)
    aggregates.reviews->apps.push_back(tileBucket("app" + std::to_string(index), index, 0));
  std::vector<std::string> failures = {"skill", "pending", ""};
  std::vector<JSONValue> payloads;
  auto model = std::make_shared<PortfolioAggregatesModel>(PortfolioAggregatesModel::Deps{
      [&aggregates] { return aggregates; },
      [&failures, &payloads](const std::string& feature, const JSONValue& payload) {
        EXPECT_EQ(feature, "plan_this_week");
        payloads.push_back(payload);
        const std::string next = failures.front();
        failures.erase(failures.begin());
        if (next == "skill") throw AgentError::notConfigured("missing", "skill");
        if (next == "pending") throw AgentError::conflict("a plan_this_week handoff is already pending", "handoff_pending");
      },
      work.runner()});
  work.hold = true;
  agent = "Codex";
  PlanThisWeekModal::Actions actions;
  actions.agentName = [this] { return agent; };
  PlanThisWeekModal sheet(model, actions);
  sheet.show();
  QTest::qWait(80);
  EXPECT_TRUE(child(&sheet, "intel-plan-skeleton"));
  EXPECT_EQ(sheet.sendButton()->text(), QStringLiteral("Send to Codex"));
  EXPECT_FALSE(sheet.sendButton()->isEnabled());
  saveScreenshot(&sheet, "insight-plan-loading");
  work.runAll();
  ASSERT_TRUE(sheet.table());
  EXPECT_EQ(sheet.table()->model()->rowCount(), 12);  // none cut
  EXPECT_EQ(sheet.table()->model()->index(11, 0).data().toString(), QStringLiteral("12"));
  EXPECT_TRUE(sheet.table()->model()->index(0, 1).data(Qt::FontRole).value<QFont>().bold());
  EXPECT_FALSE(sheet.table()->model()->index(1, 1).data(Qt::FontRole).value<QFont>().bold());
  EXPECT_TRUE(sheet.sendButton()->isEnabled());
  saveScreenshot(&sheet, "insight-plan-filled");

  QTest::mouseClick(sheet.sendButton(), Qt::LeftButton);
  EXPECT_EQ(sheet.sendButton()->text(), QStringLiteral("Sending…"));
  EXPECT_FALSE(sheet.sendButton()->isEnabled());
  work.runAll();
  EXPECT_TRUE(child(&sheet, "sheet-banner-skill-missing"));
  EXPECT_TRUE(sheet.sendButton()->isEnabled());
  QTest::mouseClick(sheet.sendButton(), Qt::LeftButton);
  work.runAll();
  EXPECT_FALSE(sheet.sendState().skillMissing);
  ASSERT_TRUE(sheet.sendState().sendError);
  EXPECT_EQ(*sheet.sendState().sendError, "a plan_this_week handoff is already pending");
  QTest::mouseClick(sheet.sendButton(), Qt::LeftButton);
  work.runAll();
  QTest::qWait(20);
  EXPECT_FALSE(sheet.sendState().sendError);
  EXPECT_EQ(sheet.sendButton()->text(), QStringLiteral("Sent"));
  EXPECT_FALSE(sheet.sendButton()->isEnabled());
  EXPECT_EQ(textOf(child(&sheet, "sheet-banner-sent"), "banner-text"),
            QStringLiteral("Prompt sent \u2014 switch to your portfolio Codex panel to watch the output."));
  ASSERT_EQ(payloads.size(), 3u);
  EXPECT_EQ(payloads[0]["ranked_apps"]->arrayValue()->size(), 12u);
  saveScreenshot(&sheet, "insight-plan-sent");
}

TEST_F(InsightTilesTest, AnEmptyPlanOffersTheGuideAndTheDigestShowsItsFigures) {
  auto empty = std::make_shared<PortfolioAggregatesModel>(PortfolioAggregatesModel::Deps{
      [] { return PortfolioAggregates{}; }, [](const std::string&, const JSONValue&) {}, work.runner()});
  int guides = 0;
  PlanThisWeekModal::Actions actions;
  actions.openGuide = [&guides] { ++guides; };
  PlanThisWeekModal plan(empty, actions);
  plan.show();
  QTest::qWait(30);
  EXPECT_TRUE(child(&plan, "intel-plan-empty"));
  EXPECT_FALSE(plan.sendButton()->isEnabled());
  saveScreenshot(&plan, "insight-plan-empty");
  QTest::mouseClick(child(&plan, "portfolio-plan-open-guide"), Qt::LeftButton);
  EXPECT_EQ(guides, 1);
  EXPECT_FALSE(plan.isVisible());

  PortfolioAggregates figures;
  figures.crashes = PortfolioCrashSnapshot{};
  figures.reviews = PortfolioReviewSnapshot{};
  figures.reviews->totalUnanswered = 14;
  figures.admob = PortfolioAggregates::AdmobAnswer{};
  figures.admob->status = "error";
  std::vector<JSONValue> payloads;
  auto model = std::make_shared<PortfolioAggregatesModel>(PortfolioAggregatesModel::Deps{
      [&figures] { return figures; },
      [&payloads](const std::string&, const JSONValue& payload) { payloads.push_back(payload); }, work.runner()});
  WeeklyDigestModal digest(model, [] { return std::string("Claude"); });
  digest.show();
  QTest::qWait(30);
  EXPECT_EQ(textOf(&digest, "intel-digest-figure-0"), QStringLiteral("\u2014"));
  EXPECT_EQ(textOf(&digest, "intel-digest-figure-4"), QStringLiteral("14"));
  EXPECT_EQ(textOf(&digest, "intel-digest-figure-5"), QStringLiteral("0"));
  EXPECT_EQ(textOf(&digest, "metric-error"), QStringLiteral("Couldn't load: AdMob: error"));
  saveScreenshot(&digest, "insight-digest-filled");
  QTest::mouseClick(digest.sendButton(), Qt::LeftButton);
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_TRUE(payloads[0]["summary"]->objectValue());
  EXPECT_FALSE(digest.sendButton()->isEnabled());
  EXPECT_EQ(digest.sendButton()->text(), QStringLiteral("Generate digest"));
}

TEST_F(InsightTilesTest, ThePortfolioReviewInboxListsStoresInOrderAndOpensOneAppsInbox) {
  PortfolioReviewSnapshot snapshot;
  snapshot.apps = {tileBucket("shop", 2, 3, std::nullopt, std::string("The request is not authorized: 401")),
                   tileBucket("notes", 0, 0, std::string("x")), tileBucket("quiet", 0, 0)};
  snapshot.apps[0].android[0].body = "<b>x</b><img src=file:///etc/hostname>";
  snapshot.totalUnanswered = 5;
  std::vector<PortfolioInboxState> chosen;
  ReviewInboxPortfolioModal modal(snapshot, [&chosen](PortfolioInboxState state) { chosen.push_back(state); });
  modal.show();
  QTest::qWait(50);
  EXPECT_EQ(textOf(&modal, "inbox-reviews-summary"), QStringLiteral("5 unanswered across 3 apps"));
  PortfolioReviewRows* rows = modal.rows();
  ASSERT_TRUE(rows);
  std::vector<QString> kinds;
  for (int row = 0; row < rows->rowCount(); ++row)
    kinds.push_back(rows->index(row).data(PortfolioReviewRows::badgeRole).toString() +
                    QString::number(rows->index(row).data(PortfolioReviewRows::kindRole).toInt()));
  EXPECT_EQ(kinds, (std::vector<QString>{"0", "Play1", "Play1", "App Store1", "App Store1", "App Store1", "2", "0", "2", "0"}));
  EXPECT_EQ(rows->index(1).data().toString(), QStringLiteral("<b>x</b><img src=file:///etc/hostname>"));
  EXPECT_EQ(rows->index(1).data(PortfolioReviewRows::starsRole).toString(), QStringLiteral("\u2605\u2605\u2605\u2605\u2606"));
  saveScreenshot(&modal, "insight-reviews-modal");
  modal.chooseRow(4);
  EXPECT_FALSE(modal.isVisible());
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].id(), "shop:ios");
  EXPECT_EQ(chosen[0].reviews.size(), 3u);

  PortfolioReviewSnapshot none;
  none.apps = {tileBucket("one", 1, 0)};
  ReviewInboxPortfolioModal single(none, nullptr);
  EXPECT_EQ(textOf(&single, "inbox-reviews-summary"), QStringLiteral("0 unanswered across 1 app"));
  ReviewInboxPortfolioModal empty(PortfolioReviewSnapshot{}, nullptr);
  EXPECT_TRUE(child(&empty, "inbox-reviews-empty"));
}

TEST_F(InsightTilesTest, TheCrashInboxShowsTenRowsUntilAskedAndGroupsFailingApps) {
  PortfolioCrashSnapshot snapshot;
  for (int index = 0; index < 11; ++index) snapshot.topCrashes.push_back(tileCrash("shop", "issue" + std::to_string(index), 1234));
  snapshot.topCrashes[0].versions = {"2.0.1", "2.0.0"};
  snapshot.topCrashes[0].appCurrentVersion = "2.0.1";
  snapshot.topCrashes[0].crash.version = std::string("2.0.1");
  snapshot.topCrashes[0].crash.subtitle = std::string("com.example.Shop.checkout");
  snapshot.appErrors = {AppCrashError{"b", "B", AppCrashError::Status::needsReauth, std::nullopt},
                        AppCrashError{"c", "C", AppCrashError::Status::error, std::string("No Firebase project found")},
                        AppCrashError{"d", "D", AppCrashError::Status::needsReauth, std::nullopt}};
  std::vector<std::string> shown;
  CrashInboxPortfolioModal modal(snapshot, [&shown](const std::string& id) { shown.push_back(id); });
  modal.show();
  QTest::qWait(50);
  const auto rowCount = [&modal] {
    int count = 0;
    for (auto* row : modal.findChildren<QWidget*>())
      if (row->objectName().startsWith(QStringLiteral("inbox-crash-row-")) && !row->property("gone").toBool()) ++count;
    return count;
  };
  EXPECT_EQ(rowCount(), 10);
  EXPECT_EQ(child<QPushButton>(&modal, "inbox-crashes-view-all")->text(), QStringLiteral("view all 11"));
  EXPECT_EQ(textOf(child(&modal, "inbox-crash-row-issue0"), "inbox-crash-counts"), QStringLiteral("1,234 events \u00b7 1 user"));
  EXPECT_TRUE(child(child(&modal, "inbox-crash-row-issue0"), "inbox-crash-version-current"));
  std::vector<QString> groups;
  for (auto* lead : modal.findChildren<QLabel*>(QStringLiteral("inbox-crash-error-lead"))) groups.push_back(lead->text());
  EXPECT_EQ(groups, (std::vector<QString>{QStringLiteral("\u26a0 1 errored \u2014"), QStringLiteral("\u26a0 2 need re-auth \u2014")}));
  EXPECT_TRUE(child(&modal, "inbox-error-app-c")->toolTip().contains(QStringLiteral("GoogleService-Info.plist")));
  saveScreenshot(&modal, "insight-crashes-modal");
  QTest::mouseClick(child(&modal, "inbox-crashes-view-all"), Qt::LeftButton);
  QTest::qWait(20);
  EXPECT_TRUE(modal.expanded());
  EXPECT_TRUE(child(&modal, "inbox-crashes-collapse"));
  EXPECT_TRUE(child(&modal, "inbox-crash-row-issue10"));

  modal.select(0);
  ASSERT_TRUE(modal.detail());
  EXPECT_EQ(textOf(modal.detail(), "inbox-crash-fact-1"), QStringLiteral("1,234"));
  EXPECT_EQ(textOf(modal.detail(), "inbox-crash-fact-3"), QStringLiteral("2.0.1"));
  EXPECT_EQ(textOf(modal.detail(), "inbox-crash-fact-4"), QStringLiteral("12"));
  saveScreenshot(modal.detail(), "insight-crash-detail");
  QTest::mouseClick(child(modal.detail(), "inbox-crash-open-app"), Qt::LeftButton);
  EXPECT_FALSE(modal.isVisible());
  EXPECT_EQ(shown, std::vector<std::string>{"shop"});

  const auto facts = PortfolioCrashDetailSheet::facts(tileCrash("x", "y", 1234567));
  EXPECT_EQ(facts[0].first, "APP");
  EXPECT_EQ(facts[1].second, "1,234,567");
  EXPECT_EQ(facts[3].second, "\u2014");
  EXPECT_EQ(facts[5].first, "ISSUE ID");

  CrashInboxPortfolioModal empty(PortfolioCrashSnapshot{}, nullptr);
  EXPECT_TRUE(child(&empty, "inbox-crashes-empty"));
}

TEST_F(InsightTilesTest, TheBatchSheetWarnsPastEightAppsFetchesAndDrafts) {
  PortfolioReviewSnapshot snapshot;
  for (int index = 0; index < 9; ++index) snapshot.apps.push_back(tileBucket("app" + std::to_string(index), 1, 1));
  ReviewInboxBatchModel::Deps deps;
  deps.fetchBatch = [](const std::vector<std::string>& ids, const std::string&, std::stop_token) {
    std::vector<BatchFetchResult> results;
    for (const auto& id : ids) results.push_back({id, id != "app1", id == "app0" ? 2 : 0, std::string("403 forbidden")});
    return results;
  };
  deps.draftBatch = [](const std::vector<std::string>& ids, std::stop_token) {
    std::vector<BatchDraftResult> results;
    for (const auto& id : ids) results.push_back({id, true, std::nullopt});
    return results;
  };
  deps.appRoot = [](const std::string&) { return std::optional<std::filesystem::path>("/p"); };
  std::vector<std::string> panels;
  deps.openPanel = [&panels](const std::string& id, const std::filesystem::path&) { panels.push_back(id); };
  deps.agentName = [] { return std::string("Codex"); };
  deps.offGui = work.runner();
  auto model = std::make_shared<ReviewInboxBatchModel>(deps, snapshot);
  ReviewInboxBatchModal modal(model);
  modal.show();
  QTest::qWait(50);
  ASSERT_TRUE(child(&modal, "inbox-batch-cap-warning"));
  EXPECT_TRUE(textOf(child(&modal, "inbox-batch-cap-warning"), "banner-text").contains(QStringLiteral("embedded Codex sessions")));
  saveScreenshot(&modal, "insight-batch-idle");
  child<QAbstractButton>(&modal, "inbox-batch-app-app8")->click();
  QTest::qWait(30);
  EXPECT_FALSE(child(&modal, "inbox-batch-cap-warning"));
  work.hold = true;
  child<QAbstractButton>(&modal, "inbox-batch-fetch")->click();
  QTest::qWait(20);
  EXPECT_TRUE(child(&modal, "inbox-batch-cancel"));
  EXPECT_FALSE(child(&modal, "inbox-batch-fetch"));
  EXPECT_FALSE(child(&modal, "inbox-batch-store")->isEnabled());
  work.runAll();
  QTest::qWait(20);
  EXPECT_EQ(child<QPushButton>(&modal, "inbox-batch-draft")->text(), QStringLiteral("Draft replies for 1 app"));
  saveScreenshot(&modal, "insight-batch-fetched");
  child<QAbstractButton>(&modal, "inbox-batch-draft")->click();
  work.runAll();
  QTest::qWait(20);
  EXPECT_TRUE(textOf(&modal, "inbox-batch-done").contains(QStringLiteral("Codex")));
  auto* open = child<QAbstractButton>(&modal, "inbox-batch-open-panel-app0");
  ASSERT_TRUE(open);
  open->click();
  EXPECT_EQ(panels, std::vector<std::string>{"app0"});
  saveScreenshot(&modal, "insight-batch-drafted");
  auto* store = dynamic_cast<SegmentedPicker*>(child(&modal, "inbox-batch-store"));
  ASSERT_TRUE(store);
  store->track()->choose(store->track()->segments()[1]->option());
  ASSERT_TRUE(pumpUntil([&] { return model->platform() == "ios"; }));
  EXPECT_TRUE(model->draftResults().empty());
  EXPECT_TRUE(model->fetchResults().empty());
  modal.reject();
  EXPECT_FALSE(model->isDrafting());
}

}  // namespace
}  // namespace tw::testing
