// The Competitors card offscreen over a model with scripted services: the skeleton until the
// first snapshot, each snapshot state, the manage panel's draft and search, and the memo panel.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <deque>

#include "../../WindowFixture.hpp"
#include "Tidewell/Window/Kit/Controls/IconButton.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Screens/Competitors/CompetitorsSectionView.hpp"

namespace tw::testing {
namespace {

// Widgets added to a shown parent appear on the next turn of the event loop.
void cardSnap(QWidget* widget, const std::string& name) {
  QApplication::processEvents();
  saveScreenshot(widget, name);
}

using Kind = CompetitorsSectionModel::MemoPhase::Kind;

CompetitorListing listing(CompetitorStoreKind store, std::string id, std::string name) {
  CompetitorListing made;
  made.store = store;
  made.id = std::move(id);
  made.name = std::move(name);
  return made;
}

CompetitorSuggestion suggestion(CompetitorStoreKind store, std::string id, std::string name,
                                std::optional<double> rating) {
  CompetitorSuggestion made;
  made.store = store;
  made.id = std::move(id);
  made.name = std::move(name);
  made.rating = rating;
  return made;
}

class CompetitorsCardTest : public ::testing::Test {
 protected:
  void SetUp() override { offscreenApplication(); }

  CompetitorsSectionView* show() {
    CompetitorsSectionModel::Deps deps;
    deps.list = [this](const std::filesystem::path&) {
      CompetitorListResponse response;
      response.competitors = disk_;
      return response;
    };
    deps.monitor = [this](const std::filesystem::path&, bool) { return monitor_; };
    deps.suggest = [this](const std::filesystem::path&, const std::string&) { return suggest_; };
    deps.writeMerged = [this](const std::filesystem::path&, const std::vector<CompetitorItem>& current,
                              const std::vector<CompetitorItem>& base) {
      disk_ = CompetitorsSectionModel::mergeDraft(current, base, disk_);
    };
    deps.toast = [](ToastTone, const std::string&, const std::optional<std::string>&) {};
    deps.offGui = [this](std::function<std::function<void()>(std::stop_token)> work) { jobs_.push_back(std::move(work)); };
    deps.schedule = [this](std::chrono::milliseconds, std::function<void()> task) { timers_.push_back(std::move(task)); };
    deps.startHandoff = [](const HandoffService::Request&, const AppSummary&, const std::filesystem::path&) {
      return std::string("/kel-competitor-analysis");
    };
    deps.memoMarkdown = [this](const std::filesystem::path&) { return memo_; };
    AppSummary app;
    app.id = "shop";
    app.path = "/projects/shop";
    model_ = std::make_shared<CompetitorsSectionModel>(std::move(deps), app);
    card_ = std::make_unique<CompetitorsSectionView>(model_, [this] { return agent_; });
    card_->resize(720, 520);
    card_->show();
    return card_.get();
  }

  void settle() {
    while (!jobs_.empty()) {
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      if (auto continuation = job(std::stop_token())) continuation();
    }
  }

  template <class Widget = QWidget>
  Widget* find(const QString& name) const {
    return card_->findChild<Widget*>(name);
  }
  QString text(const QString& name) const {
    auto* label = find<QLabel>(name);
    return label ? label->text() : QString();
  }
  void click(const QString& name) {
    auto* button = find<QAbstractButton>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    button->click();
  }

  std::vector<CompetitorItem> disk_;
  CompetitorMonitorResponse monitor_;
  SuggestResponse suggest_;
  std::optional<std::string> memo_;
  std::string agent_ = "Claude";
  std::deque<std::function<std::function<void()>(std::stop_token)>> jobs_;
  std::deque<std::function<void()>> timers_;
  std::shared_ptr<CompetitorsSectionModel> model_;
  std::unique_ptr<CompetitorsSectionView> card_;
};

TEST_F(CompetitorsCardTest, ShowsTheSkeletonUntilTheFirstSnapshotThenEachState) {
  monitor_.status = "no_competitors";
  show();
  auto* skeleton = find<SkeletonCanvas>("competitors-skeleton");
  ASSERT_NE(skeleton, nullptr);
  EXPECT_TRUE(skeleton->isVisibleTo(card_.get()));
  EXPECT_GE(find("competitors-content")->minimumHeight(), 160);
  EXPECT_FALSE(find("competitors-as-of")->isVisibleTo(card_.get()));
  EXPECT_EQ(find("competitors-memo-panel"), nullptr);
  cardSnap(card_.get(), "competitors-loading");

  settle();  // the disk list, then the first monitor answer
  EXPECT_EQ(find("competitors-content")->minimumHeight(), 0);
  ASSERT_NE(find("competitors-empty"), nullptr);
  cardSnap(card_.get(), "competitors-empty");
  click("competitors-add");
  EXPECT_TRUE(model_->managing());
  EXPECT_TRUE(find("competitors-manage-panel")->isVisibleTo(card_.get()));
  EXPECT_EQ(text("competitors-manage-empty"), "None yet — search below to add some.");
  EXPECT_EQ(find<QPushButton>("competitors-discard")->text(), "close");

  const struct {
    const char* status;
    std::optional<std::string> detail;
    const char* shown;
    const char* expected;
  } states[] = {
      {"no_data", std::nullopt, "competitors-no-data", nullptr},
      {"error", "the store answered 503", "competitors-error", "the store answered 503"},
      {"error", std::nullopt, "competitors-error", "Unknown error"},
  };
  for (const auto& state : states) {
    monitor_.status = state.status;
    monitor_.detail = state.detail;
    click("competitors-refresh");
    EXPECT_FALSE(find<IconButton>("competitors-refresh")->isEnabled());  // while the re-check runs
    settle();
    EXPECT_TRUE(find<IconButton>("competitors-refresh")->isEnabled());
    ASSERT_NE(find(state.shown), nullptr) << state.status;
    if (state.expected) EXPECT_EQ(text(state.shown), QString::fromUtf8(state.expected));
  }
  cardSnap(card_.get(), "competitors-error");
}

TEST_F(CompetitorsCardTest, ASnapshotShowsListingsChangesAndTheMemoPanel) {
  monitor_.status = "degraded";
  monitor_.asOf = "2026-12-01T08:00:00Z";
  auto linked = listing(CompetitorStoreKind::apple, "123", "Scanner <b>Pro</b>");
  linked.url = "https://apps.apple.com/app/id123";
  linked.rating = 4.5;
  linked.version = "2.3.0";
  linked.releaseDate = "2026-11-30";
  auto bare = listing(CompetitorStoreKind::play, "com.rival", "Rival");
  bare.url = "not a url";
  monitor_.competitors = {linked, bare};
  for (int index = 0; index < 20; ++index) {
    CompetitorChange change;
    change.name = "Rival " + std::to_string(index);
    change.changeType = CompetitorChangeType::ratingDelta;
    change.fromValue = "4.1";
    change.toValue = "4.2";
    change.lowSignal = index == 1;
    monitor_.changes.push_back(change);
  }
  agent_ = "Codex";
  show();
  settle();

  EXPECT_EQ(text("competitors-as-of"), "as of 2026-12-01");
  ASSERT_NE(find("competitors-degraded"), nullptr);
  auto* link = find<QPushButton>("competitors-listing-123");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->text(), "Scanner <b>Pro</b>");
  EXPECT_EQ(find("competitors-listing-com.rival"), nullptr);  // an address that does not parse: plain name
  const auto rows = card_->findChildren<QWidget*>("competitors-listing-row");
  ASSERT_EQ(rows.size(), 2);
  QStringList values;
  for (auto* label : rows[0]->findChildren<QLabel*>()) values << label->text();
  EXPECT_TRUE(values.contains("4.50") && values.contains("2.3.0") && values.contains("2026-11-30")) << values.join("|").toStdString();
  EXPECT_EQ(card_->findChildren<QWidget*>("competitors-change-row").size(), 12);
  EXPECT_EQ(card_->findChildren<QLabel*>("competitors-change-minor").size(), 1);
  EXPECT_EQ(card_->findChildren<QLabel*>("competitors-change-line").front()->text(), "rating 4.1 → 4.2");
  EXPECT_EQ(text("competitors-memo-caption"), "hands the snapshot to /kel-competitor-analysis in the Codex panel");
  cardSnap(card_.get(), "competitors-filled");

  click("competitors-memo");
  settle();  // started; the first poll finds nothing and waits on a timer
  ASSERT_EQ(model_->memoPhase().kind, Kind::waiting);
  auto* memoButton = find<QPushButton>("competitors-memo");
  EXPECT_EQ(memoButton->text(), "generating memo…");
  EXPECT_FALSE(memoButton->isEnabled());
  EXPECT_EQ(text("competitors-memo-state"), "Waiting for the memo… polling every 1.5s (typically 30–90s).");
  cardSnap(card_.get(), "competitors-memo-waiting");

  memo_ = "# Memo\nRivals <i>shipped</i> dark mode.";
  ASSERT_EQ(timers_.size(), 1u);
  auto timer = std::move(timers_.front());
  timers_.pop_front();
  timer();
  settle();
  EXPECT_EQ(find<QPushButton>("competitors-memo")->text(), "Generate competitor memo");
  auto* memoText = find<QPlainTextEdit>("competitors-memo-state");
  ASSERT_NE(memoText, nullptr);
  EXPECT_EQ(memoText->toPlainText().toStdString(), *memo_);
  EXPECT_LE(memoText->maximumHeight(), 360);
  cardSnap(card_.get(), "competitors-memo-ready");

  monitor_.changes.clear();
  monitor_.asOf = "2026-12";
  click("competitors-refresh");
  settle();
  EXPECT_EQ(text("competitors-no-changes"), "No substantive competitor moves in the window.");
  EXPECT_EQ(text("competitors-as-of"), "as of 2026-12");
}

TEST_F(CompetitorsCardTest, TheManagePanelEditsADraftSearchesAndSaves) {
  disk_ = {{CompetitorStoreKind::apple, "1", "Tracked", CompetitorItem::AddedBy::user, false}};
  monitor_.status = "ok";
  suggest_.status = "ok";
  suggest_.suggestions = {suggestion(CompetitorStoreKind::apple, "2", "Scanner", 4.0),
                          suggestion(CompetitorStoreKind::play, "1", "Same id, other store", std::nullopt)};
  show();
  settle();
  click("competitors-manage");
  EXPECT_EQ(find<QPushButton>("competitors-manage")->text(), "Done");
  EXPECT_EQ(find<QPushButton>("competitors-discard")->text(), "close");
  EXPECT_EQ(find("competitors-results-message"), nullptr);  // before the first search

  auto* term = find<QLineEdit>("competitors-search-term");
  QTest::keyClicks(term, "qr");
  EXPECT_EQ(model_->searchTerm(), "qr");
  QTest::keyClick(term, Qt::Key_Return);
  EXPECT_EQ(text("competitors-results-message"), "searching…");
  EXPECT_FALSE(find<QPushButton>("competitors-search")->isEnabled());
  QTest::keyClick(term, Qt::Key_Return);
  EXPECT_EQ(jobs_.size(), 1u);  // a second Return while searching starts nothing
  settle();
  EXPECT_EQ(find<QPushButton>("competitors-add-suggestion-1")->text(), "add");  // other store
  QStringList ratings;
  for (auto* label : card_->findChildren<QLabel*>("competitors-suggestion-rating")) ratings << label->text();
  EXPECT_EQ(ratings, QStringList{"4.00★"});

  click("competitors-add-suggestion-2");
  auto* added = find<QPushButton>("competitors-add-suggestion-2");
  EXPECT_EQ(added->text(), "added");
  EXPECT_FALSE(added->isEnabled());
  EXPECT_EQ(find<QPushButton>("competitors-discard")->text(), "discard");
  cardSnap(card_.get(), "competitors-managing");

  click("competitors-remove-1");
  click("competitors-remove-2");
  EXPECT_EQ(text("competitors-manage-empty"), "None yet — search below to add some.");
  EXPECT_EQ(find<QPushButton>("competitors-discard")->text(), "discard");
  click("competitors-manage");  // "Done" drops the draft
  EXPECT_FALSE(model_->items());
  EXPECT_FALSE(find("competitors-manage-panel")->isVisibleTo(card_.get()));
  click("competitors-manage");
  EXPECT_NE(find("competitors-remove-1"), nullptr);

  click("competitors-add-suggestion-2");
  click("competitors-save");
  EXPECT_EQ(find<QPushButton>("competitors-save")->text(), "saving…");
  settle();
  ASSERT_EQ(disk_.size(), 2u);
  EXPECT_EQ(disk_[1].id, "2");
  EXPECT_FALSE(model_->managing());

  suggest_.suggestions.clear();
  suggest_.status = "no_category";
  click("competitors-manage");
  click("competitors-search");
  settle();
  EXPECT_EQ(text("competitors-results-message"), "No category or App Store listing found — type a search term.");
  suggest_.status = "ok";
  click("competitors-search");
  settle();
  EXPECT_EQ(text("competitors-results-message"), "No matches.");
}

}  // namespace
}  // namespace tw::testing
