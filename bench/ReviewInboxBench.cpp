// The review inbox with 200 drafted reviews: opening the sheet and drawing its first screen of
// cards (target: 300 ms), and one key press in the live card's reply editor, which must update
// only that card (target: 16 ms).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <QApplication>
#include <QListView>
#include <QPlainTextEdit>

#include "Tidewell/Window/Screens/Reviews/ReviewCardText.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewInboxModal.hpp"

namespace {

using namespace tw;

QApplication& offscreenBenchApplication() {
  static QApplication* application = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "bench_ReviewInbox";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *application;
}

std::vector<ReviewInboxItem> drafted(int count) {
  std::vector<ReviewInboxItem> reviews;
  for (int i = 0; i < count; ++i) {
    ReviewInboxItem item;
    item.reviewId = "review-" + std::to_string(i);
    item.author = "Reviewer " + std::to_string(i);
    item.rating = 1 + i % 5;
    item.locale = "en-GB";
    item.body = "The app keeps logging me out after the last update, and the sync of my lists takes minutes. " +
                std::string(static_cast<std::size_t>(i % 4) * 40, 'x');
    item.variations = {"Thanks for the report — we fixed the logout in 2.3.1.", "Sorry about that! Please update.",
                       "We hear you: sync is faster in the next release."};
    reviews.push_back(std::move(item));
  }
  return reviews;
}

ReviewInboxModalModel::Deps idleDeps() {
  ReviewInboxModalModel::Deps deps;
  deps.projectRoot = [](const std::string&) { return std::optional<std::filesystem::path>(); };
  deps.app = [](const std::string&) { return std::optional<AppSummary>(); };
  deps.offGui = [](std::function<std::function<void()>(std::stop_token)>) {};
  deps.after = [](std::chrono::milliseconds, std::function<void()>) {};
  deps.toast = [](ToastTone, const std::string&, const std::optional<std::string>&) {};
  deps.now = [] { return std::chrono::nanoseconds(0); };
  return deps;
}

void BM_OpenTwoHundredCards(benchmark::State& state) {
  offscreenBenchApplication();
  const auto reviews = drafted(200);
  for (auto _ : state) {
    auto model = std::make_shared<ReviewInboxModalModel>(idleDeps(), "shop", "android", reviews);
    ReviewInboxModal sheet(model, nullptr);
    sheet.show();
    benchmark::DoNotOptimize(sheet.grab());
  }
}
BENCHMARK(BM_OpenTwoHundredCards)->Unit(benchmark::kMillisecond);

void BM_KeyPressInOneCard(benchmark::State& state) {
  offscreenBenchApplication();
  auto model = std::make_shared<ReviewInboxModalModel>(idleDeps(), "shop", "android", drafted(200));
  ReviewInboxModal sheet(model, nullptr);
  sheet.show();
  sheet.list()->setCurrentIndex(sheet.list()->model()->index(3, 0));
  QApplication::processEvents();
  auto* editor = sheet.findChild<QPlainTextEdit*>(QString::fromStdString(ReviewCardText::identifier("edit", "review-3")));
  if (!editor) {
    state.SkipWithError("no live card");
    return;
  }
  for (auto _ : state) {
    editor->insertPlainText(QStringLiteral("a"));
    QApplication::processEvents();
    if (editor->toPlainText().size() > 300) editor->clear();
  }
}
BENCHMARK(BM_KeyPressInOneCard)->Unit(benchmark::kMicrosecond);

}  // namespace
