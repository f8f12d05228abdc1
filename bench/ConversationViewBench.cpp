// The conversation view over a transcript of 5,000 rows: a scroll by one screen with its paint
// (target: one frame at 60 fps, 16.7 ms), and a streamed delta of a 20 KB Markdown message, which
// lays out its own row again and no other (target: 4 ms).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <QApplication>
#include <QScrollBar>

#include <string>
#include <vector>

#include "Tidewell/Window/Kit/Terminal/LiveFollowingTerminalView.hpp"
#include "Tidewell/Window/Screens/Agents/ConversationTranscript.hpp"
#include "Tidewell/Window/Screens/Agents/ConversationView.hpp"
#include "Tidewell/Window/Screens/TerminalPanel/TerminalSessionModel.hpp"

namespace {

using namespace tw;

QApplication& offscreenBenchApplication() {
  static QApplication* application = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "bench_ConversationView";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *application;
}

AgentItem row(int index) {
  const auto at = std::chrono::system_clock::now();
  const std::string id = "item-" + std::to_string(index);
  switch (index % 4) {
    case 0: return {id, at, AgentUserMessage{"Please look at screen " + std::to_string(index), {}, {}, {}}};
    case 1: {
      AgentToolCall call;
      call.name = "Bash";
      call.category = AgentToolCall::Category::command;
      call.title = "flutter test test/widget_" + std::to_string(index) + "_test.dart";
      call.status = AgentToolCall::Status::completed;
      call.output = "00:02 +12: All tests passed!";
      return {id, at, call};
    }
    case 2: return {id, at, AgentReasoningText{"Thinking about the layout of row " + std::to_string(index)}};
    default:
      return {id, at,
              AgentAssistantText{"The **widget** at `lib/screen_" + std::to_string(index) +
                                     ".dart` rebuilds on every frame.\n\n- cache the list\n- keep the key stable\n",
                                 true}};
  }
}

std::string markdown20KB(int variant) {
  std::string text = "## Plan " + std::to_string(variant) + "\n\n";
  while (text.size() < 20'000) text += "A paragraph with **bold**, `code` and a [link](https://example.com) to read.\n\n";
  return text;
}

struct Fixture {
  TerminalSessionModel model{TerminalSessionModel::Identity{AgentKind::claude, "notes", "Notes", "/tmp", std::nullopt, false},
                             nullptr, nullptr, AgentEngine::structured};
  std::unique_ptr<ConversationView> view;

  explicit Fixture(int rows) {
    offscreenBenchApplication();
    AgentTranscript transcript;
    transcript.meta.phase = AgentTranscriptMeta::Phase::idle;
    for (int i = 0; i < rows; ++i) transcript.items.push_back(row(i));
    model.applySnapshot(transcript);
    ConversationView::Options options;
    options.attachesOnAppear = false;
    view = std::make_unique<ConversationView>(model, options);
    view->resize(720, 800);
    view->show();
    QApplication::processEvents();
  }
};

void BM_ScrollOneScreenOf5000Rows(benchmark::State& state) {
  Fixture fixture(5000);
  auto* list = fixture.view->transcript();
  auto* bar = list->verticalScrollBar();
  int value = 0;
  for (auto _ : state) {
    value = (value + list->viewport()->height()) % std::max(1, bar->maximum());
    bar->setValue(value);
    list->viewport()->repaint();
  }
  state.counters["rows"] = 5000;
}
BENCHMARK(BM_ScrollOneScreenOf5000Rows)->Unit(benchmark::kMillisecond);

void BM_StreamedDeltaOf20KB(benchmark::State& state) {
  Fixture fixture(5000);
  int variant = 0;
  for (auto _ : state) {
    ConversationFrame frame;
    frame.kind = ConversationFrame::Kind::upsert;
    frame.item = AgentItem{"item-4999", std::chrono::system_clock::now(), AgentAssistantText{markdown20KB(++variant), false}};
    fixture.model.applyConversationFrame(frame);
    fixture.view->transcript()->viewport()->repaint();
  }
  state.counters["built"] = fixture.view->transcript()->documentsBuilt();
}
BENCHMARK(BM_StreamedDeltaOf20KB)->Unit(benchmark::kMillisecond);

}  // namespace
