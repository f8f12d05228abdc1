// One key press in a Metadata field card holding 4,000 characters: the editor's change, the
// session's dirty and limit state and the card's counter, status and notices (target: 2 ms).
// Opening the pull log sheet over a 10 MB log and drawing it (target: 500 ms).
#include <benchmark/benchmark.h>

#include <memory>

#include <stdlib.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "Tidewell/Window/Kit/CountedField.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataFieldCard.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataFieldSession.hpp"
#include "Tidewell/Window/Screens/Metadata/PullLogSheet.hpp"
#include "TWDomain/Metadata/MetadataStore.hpp"

namespace {

using namespace tw;

QApplication& offscreenBenchApplication() {
  static QApplication* application = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "bench_MetadataField";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *application;
}

void keyPressIn4000CharacterField(benchmark::State& state) {
  offscreenBenchApplication();
  const MetadataFieldConfig& config = MetadataFieldConfig::playFields()[2];  // full description, 4000
  std::string text;
  while (text.size() < 3990) text += "Notes that sync across devices. ";
  text.resize(3990);
  MetadataField source = MetadataStore::makeField(text, config.limit, Platform::android);
  MetadataFieldSession session(metadataEditKey(Platform::android, "en-US", config.key), config.limit,
                               [](const std::string&, const std::optional<std::string>&,
                                  MetadataFieldSession::SaveDone) {});
  session.syncFromSource(source);
  MetadataFieldCard::Extras extras;
  extras.storeName = "Play Console";
  MetadataFieldCard card(config, &session, std::move(extras));
  card.resize(900, 400);
  card.show();
  QApplication::processEvents();
  QPlainTextEdit* editor = card.field()->editor();
  bool insert = true;
  for (auto _ : state) {
    QTextCursor cursor = editor->textCursor();
    cursor.movePosition(QTextCursor::End);
    if (insert) {
      cursor.insertText(QStringLiteral("x"));
    } else {
      cursor.deletePreviousChar();
    }
    insert = !insert;
  }
  benchmark::DoNotOptimize(session.count());
}
BENCHMARK(keyPressIn4000CharacterField)->Unit(benchmark::kMicrosecond);

void pullLogSheetOf10MB(benchmark::State& state) {
  offscreenBenchApplication();
  std::string log;
  for (int line = 0; log.size() < 10 * 1024 * 1024; ++line)
    log += "[12:00:00]: deliver: Downloading screenshots for locale en-US, device APP_IPHONE_67, file " +
           std::to_string(line) + ".png\n";
  for (auto _ : state) {
    auto sheet = std::make_unique<PullLogSheet>("ASC pull log", log, [] {});
    sheet->show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(sheet->grab());
    // Closing the sheet is not part of opening it.
    state.PauseTiming();
    sheet.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(pullLogSheetOf10MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
