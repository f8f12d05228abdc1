// The Assets tab with 100 screenshots of 1320×2868 in one slot: how soon the first row shows its
// cards (target 100 ms) and all ten rows are mounted (target 250 ms), how many images decode at
// once (at most 4, the kit's pool), how much memory the tab grows by once the thumbnails on
// screen are in and once all 100 are (cards decode when first drawn; under 300 MB), the longest
// stretch the GUI thread is busy while scrolling through the cards (a frame is 16 ms), and the
// longest GUI stretch while the lightbox decodes a 6000×4000 image (target 16 ms).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollArea>
#include <QRegion>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <vector>
#include <fstream>
#include <memory>
#include <string>

#include "Tidewell/Window/Kit/ImageLightbox.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/ThumbnailStore.hpp"
#include "Tidewell/Window/Screens/Assets/AssetCardGrid.hpp"
#include "Tidewell/Window/Screens/Assets/AssetCardsModel.hpp"
#include "Tidewell/Window/Screens/Assets/AssetsScreen.hpp"
#include "Tidewell/Window/Screens/Assets/AssetsTabModel.hpp"
#include "Tidewell/Window/Screens/Assets/SourceSlotRow.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"
#include "bench/WindowBenchServices.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tw;

double residentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Project {
  fs::path root;
  Project() {
    root = fs::temp_directory_path() / ("tw-bench-assets-" + std::to_string(::getpid()));
    const fs::path folder = root / "store-assets/ios/screenshots/iphone-6.9";
    fs::create_directories(folder);
    for (int i = 1; i <= 100; ++i) {
      QImage image(1320, 2868, QImage::Format_RGB32);
      image.fill(QColor((i * 37) % 255, (i * 91) % 255, (i * 53) % 255));
      for (int y = 0; y < 2868; y += 97) {
        for (int x = 0; x < 1320; ++x) image.setPixel(x, y, qRgb(x % 255, y % 255, i));  // not one flat colour
      }
      image.save(QString::fromStdString((folder / (std::to_string(i) + ".png")).string()));
    }
    QImage(6000, 4000, QImage::Format_RGB32).save(QString::fromStdString((root / "huge.png").string()));
  }
  ~Project() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  AppSummary app() const {
    AppSummary summary;
    summary.id = "bench";
    summary.name = "Bench";
    summary.path = root.string();
    summary.platforms = {Platform::ios};
    return summary;
  }
};

Project& project() {
  static Project made;
  return made;
}

bench::BootedWindowServices& services() {
  static bench::BootedWindowServices booted(1);
  return booted;
}

template <class Condition>
void pumpUntil(Condition condition) {
  while (!condition()) QApplication::processEvents(QEventLoop::AllEvents, 2);
}

// The cards drawn on screen have their thumbnails (cards off screen decode once drawn).
bool shownCardsLoaded(SourceSlotRow* row) {
  AssetCardGrid* grid = row->grid();
  if (!grid) return false;
  const QRegion shown = grid->viewport()->visibleRegion();
  for (int card = 0; card < grid->count(); ++card) {
    if (!grid->item(card).file || !shown.intersects(grid->visualRect(grid->cards()->index(card)))) continue;
    if (!(grid->thumbnailLoaded(card) || grid->thumbnailUnavailable(card))) return false;
  }
  return true;
}

bool allCardsLoaded(SourceSlotRow* row) {
  AssetCardGrid* grid = row->grid();
  for (int card = 0; grid && card < grid->count(); ++card) {
    if (!(grid->thumbnailLoaded(card) || grid->thumbnailUnavailable(card))) return false;
  }
  return grid != nullptr;
}

// Opening the tab: the first row with its 100 cards, then all ten rows mounted.
void BM_OpenTab100Screenshots(benchmark::State& state) {
  project();
  auto& booted = services();
  double firstRow = 0;
  double allRows = 0;
  double grown = 0;
  for (auto _ : state) {
    const double before = residentMegabytes();
    QElapsedTimer timer;
    timer.start();
    auto screen = std::make_unique<AssetsScreen>(booted.context(), project().app(), Platform::ios);
    screen->resize(1200, 900);
    screen->show();
    pumpUntil([&] {
      return screen->model().listingLoaded() && screen->sourceRows()[1]->grid() &&
             screen->sourceRows()[1]->grid()->count() == 100;
    });
    firstRow = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    pumpUntil([&] { return screen->mountedRows() == INT_MAX; });
    allRows = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    pumpUntil([&] { return shownCardsLoaded(screen->sourceRows()[1]); });
    grown = residentMegabytes() - before;
    state.SetIterationTime(firstRow / 1e3);
  }
  state.counters["firstRow_ms"] = firstRow;
  state.counters["tenRowsMounted_ms"] = allRows;
  state.counters["memoryGrowth_MB"] = grown;
  state.counters["decodeThreads"] = static_cast<double>(OffGuiRunner::thumbnails().threadCount());
  state.counters["targets_ms_first_ten"] = 100.250;
}
BENCHMARK(BM_OpenTab100Screenshots)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Scrolling through the 100 cards, a step a frame: the longest GUI stretch per step.
void BM_ScrollThrough100Cards(benchmark::State& state) {
  project();
  auto& booted = services();
  auto screen = std::make_unique<AssetsScreen>(booted.context(), project().app(), Platform::ios);
  screen->resize(1200, 900);
  screen->show();
  pumpUntil([&] { return screen->mountedRows() == INT_MAX && shownCardsLoaded(screen->sourceRows()[1]); });
  const double before = residentMegabytes();
  auto* scroll = screen->findChild<QScrollArea*>(QStringLiteral("assets-scroll"));
  std::vector<double> frames;
  for (auto _ : state) {
    QScrollBar* bar = scroll->verticalScrollBar();
    for (int value = 0; value <= bar->maximum(); value += 120) {
      QElapsedTimer step;
      step.start();
      bar->setValue(value);
      screen->repaint();
      QApplication::processEvents();
      frames.push_back(static_cast<double>(step.nsecsElapsed()) / 1e6);
    }
  }
  // Every card has been on screen once: all 100 thumbnails are in.
  pumpUntil([&] { return allCardsLoaded(screen->sourceRows()[1]); });
  state.counters["memoryAfterAllThumbnails_MB"] = residentMegabytes() - before;
  std::sort(frames.begin(), frames.end());
  state.counters["medianFrame_ms"] = frames.empty() ? 0 : frames[frames.size() / 2];
  state.counters["p90Frame_ms"] = frames.empty() ? 0 : frames[frames.size() * 9 / 10];
  state.counters["longestFrame_ms"] = frames.empty() ? 0 : frames.back();
  state.counters["target_ms"] = 16.0;
}
BENCHMARK(BM_ScrollThrough100Cards)->Unit(benchmark::kMillisecond)->Iterations(1);

// The lightbox on a 6000×4000 image: the GUI thread's longest stretch until the image is shown.
void BM_LightboxLargeImage(benchmark::State& state) {
  project();
  services();
  QWidget window;  // the lightbox alone: no tab building its rows meanwhile
  window.resize(1200, 900);
  window.show();
  double worst = 0;
  for (auto _ : state) {
    ImageLightboxCenter::shared().close();
    QApplication::processEvents();
    ImageLightboxCenter::shared().open({(project().root / "huge.png").string(), "huge.png"}, &window);
    ImageLightboxView* view = ImageLightboxCenter::shared().view();
    while (!(view->showsFull() || view->fullFailed())) {
      QElapsedTimer step;
      step.start();
      QApplication::processEvents(QEventLoop::AllEvents, 2);
      worst = std::max(worst, static_cast<double>(step.nsecsElapsed()) / 1e6);
    }
  }
  ImageLightboxCenter::shared().close();
  state.counters["longestGuiStretch_ms"] = worst;
  state.counters["target_ms"] = 16.0;
}
BENCHMARK(BM_LightboxLargeImage)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
