// The portfolio tiles' two long sheets at 2,000 apps: the review inbox with 5 reviews each
// (10,000 rows; target: open within 300 ms) and the plan table's 2,000 ranked rows (300 ms).
// Opening means building the sheet and drawing its first frame; scrolling draws one page further.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QTableView>

#include "Tidewell/Window/Screens/Insights/Tiles/PlanThisWeekModal.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioAggregatesModel.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/ReviewInboxPortfolioModal.hpp"

namespace {

using namespace tw;

QApplication& offscreenBenchApplication() {
  static QApplication* application = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "bench_InsightTiles";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *application;
}

PortfolioReviewSnapshot twoThousandApps() {
  PortfolioReviewSnapshot snapshot;
  for (int app = 0; app < 2000; ++app) {
    AppReviewBucket bucket;
    bucket.appId = "app" + std::to_string(app);
    for (int review = 0; review < 5; ++review) {
      ReviewInboxItem item;
      item.reviewId = bucket.appId + "-" + std::to_string(review);
      item.rating = 1 + review;
      item.body = "A review that says what went wrong and what the person would like to see fixed next.";
      (review % 2 ? bucket.ios : bucket.android).push_back(item);
    }
    snapshot.apps.push_back(bucket);
    snapshot.totalUnanswered += 5;
  }
  return snapshot;
}

void BM_OpenPortfolioReviewInbox(benchmark::State& state) {
  offscreenBenchApplication();
  const PortfolioReviewSnapshot snapshot = twoThousandApps();
  for (auto _ : state) {
    ReviewInboxPortfolioModal modal(snapshot, nullptr);
    modal.show();
    benchmark::DoNotOptimize(modal.grab());
  }
}
BENCHMARK(BM_OpenPortfolioReviewInbox)->Unit(benchmark::kMillisecond);

// One scrolled page of the 10,000-row inbox drawn (target: 60 frames a second, 16.7 ms a frame).
void BM_ScrollPortfolioReviewInbox(benchmark::State& state) {
  offscreenBenchApplication();
  const PortfolioReviewSnapshot snapshot = twoThousandApps();
  ReviewInboxPortfolioModal modal(snapshot, nullptr);
  modal.resize(900, 700);
  modal.show();
  auto* list = modal.findChild<QListView*>();
  if (!list) {
    state.SkipWithError("no list view in the inbox sheet");
    return;
  }
  QScrollBar* bar = list->verticalScrollBar();
  for (auto _ : state) {
    const int next = bar->value() + bar->pageStep();
    bar->setValue(next > bar->maximum() ? 0 : next);
    benchmark::DoNotOptimize(list->viewport()->grab());
  }
  state.counters["rows"] = list->model() ? list->model()->rowCount() : 0;
}
BENCHMARK(BM_ScrollPortfolioReviewInbox)->Unit(benchmark::kMillisecond);

void BM_OpenPlanTable(benchmark::State& state) {
  offscreenBenchApplication();
  PortfolioAggregates aggregates;
  aggregates.reviews = twoThousandApps();
  aggregates.crashes = PortfolioCrashSnapshot{};
  TileWork inline_ = [](std::function<std::function<void()>(std::stop_token)> work) {
    if (auto continuation = work(std::stop_token())) continuation();
  };
  for (auto _ : state) {
    auto model = std::make_shared<PortfolioAggregatesModel>(PortfolioAggregatesModel::Deps{
        [&aggregates] { return aggregates; }, [](const std::string&, const JSONValue&) {}, inline_});
    PlanThisWeekModal modal(model, {});
    modal.show();
    benchmark::DoNotOptimize(modal.grab());
  }
}
BENCHMARK(BM_OpenPlanTable)->Unit(benchmark::kMillisecond);

}  // namespace
