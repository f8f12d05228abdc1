// The code text view: line breaks normalised once so every range lands on the text it names,
// diff lines styled by kind, a ruler that numbers only the rows beginning a line, the version
// rules of text, find hits and reveal, and a large file shown without stalling the GUI thread.
#include <time.h>

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "../WindowFixture.hpp"
#include "Tidewell/Window/Kit/CodeText/CodeLineNumberRuler.hpp"
#include "Tidewell/Window/Kit/CodeText/CodeTextBuilding.hpp"
#include "Tidewell/Window/Kit/CodeText/CodeTextStyles.hpp"
#include "Tidewell/Window/Kit/CodeText/GitCodeTextView.hpp"
#include "Tidewell/Window/Kit/CodeText/PreparedCodeText.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"

namespace tw::testing {
namespace code_text_view_tests {

using Inputs = GitCodeTextView::Inputs;

QString utf16(const char16_t* text) { return QString::fromUtf16(text); }

std::vector<int> numbersDrawn(GitCodeTextView& view) {
  view.ruler()->repaint();
  std::vector<int> numbers;
  for (const auto& drawn : view.ruler()->drawnNumbers()) numbers.push_back(drawn.number);
  return numbers;
}

// A shown view of the prepared text, waiting for the worker's hand-over.
struct LoadedView {
  std::unique_ptr<GitCodeTextView> view;
  PreparedCodeText prepared;
  Inputs inputs;
};

LoadedView load(const QString& source, Inputs inputs, QSize size = QSize(420, 220)) {
  LoadedView loaded;
  loaded.view = std::make_unique<GitCodeTextView>(inputs);
  loaded.view->resize(size);
  loaded.view->show();
  bool delivered = false;
  loadCodeText(loaded.view.get(), "text", source, [&](PreparedCodeText prepared) {
    loaded.prepared = std::move(prepared);
    delivered = true;
  });
  EXPECT_TRUE(pumpUntil([&] { return delivered; }));
  inputs.attributed = loaded.prepared.attributed;
  inputs.lineStarts = loaded.prepared.lineStarts;
  inputs.version += 1;
  loaded.view->apply(inputs);
  loaded.inputs = inputs;
  return loaded;
}

// The shown text a range covers.
QString textAt(GitCodeTextView& view, const TextRange& range) {
  QTextCursor cursor(view.document());
  cursor.setPosition(range.location);
  cursor.setPosition(range.end(), QTextCursor::KeepAnchor);
  return cursor.selectedText();
}

std::vector<TextRange> occurrences(const QString& text, const QString& word) {
  std::vector<TextRange> ranges;
  for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1))
    ranges.push_back({static_cast<int>(at), static_cast<int>(word.size())});
  return ranges;
}

TEST(CodeTextModelTest, LineBreaksAreNormalisedOnceAndLineStartsCountUtf16Units) {
  offscreenApplication();
  struct Case {
    QString source;
    QString normalized;
    std::vector<int> starts;
  };
  const Case cases[] = {
      {QString(), QString(), {0}},
      {QStringLiteral("abc"), QStringLiteral("abc"), {0}},
      {QStringLiteral("a\nb"), QStringLiteral("a\nb"), {0, 2}},
      {QStringLiteral("a\nb\n"), QStringLiteral("a\nb\n"), {0, 2, 4}},
      {QStringLiteral("a\r\nb\r\n"), QStringLiteral("a\nb\n"), {0, 2, 4}},
      {QStringLiteral("a\rb"), QStringLiteral("a\nb"), {0, 2}},
      {QStringLiteral("a\r\r\nb"), QStringLiteral("a\n\nb"), {0, 2, 3}},
      {QStringLiteral("\r"), QStringLiteral("\n"), {0, 1}},
      {QStringLiteral("\n\r\n"), QStringLiteral("\n\n"), {0, 1, 2}},
      {utf16(u"\U0001F600\nb"), utf16(u"\U0001F600\nb"), {0, 3}},
      {utf16(u"x\r\n\U0001F600\r\n"), utf16(u"x\n\U0001F600\n"), {0, 2, 5}},
  };
  for (const Case& c : cases) {
    const QString normalized = normalizeLineBreaks(c.source);
    EXPECT_EQ(normalized, c.normalized) << c.source.toStdString();
    EXPECT_EQ(computeLineStarts(normalized), c.starts) << c.source.toStdString();
  }
  // On its own, line-start counting breaks at line feeds only.
  EXPECT_EQ(computeLineStarts(QStringLiteral("a\rb")), (std::vector<int>{0}));
  EXPECT_EQ(computeLineStarts(QStringLiteral("a\r\nb")), (std::vector<int>{0, 3}));
}

TEST(CodeTextModelTest, ThePlainTextDocumentHoldsTheNormalisedTextLiterallyAndBelongsToTheGuiThread) {
  offscreenApplication();
  const QString hostile = QStringLiteral("<b>x</b><img src=file:///etc/hostname>");
  BuiltAttributedText built;
  std::jthread worker([&] { built = buildPlainText(hostile + QStringLiteral("\r\nnext\rlast")); });
  worker.join();
  ASSERT_TRUE(built.value);
  EXPECT_EQ(built.value->thread(), QCoreApplication::instance()->thread());
  const QString expected = hostile + QStringLiteral("\nnext\nlast");
  EXPECT_EQ(built.value->toPlainText(), expected);
  EXPECT_EQ(built.value->characterCount() - 1, expected.size()) << "document positions are text offsets";
  EXPECT_EQ(built.value->blockCount(), 3);
  for (QTextBlock block = built.value->begin(); block.isValid(); block = block.next())
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
      EXPECT_FALSE(fragment.fragment().charFormat().isImageFormat());
  EXPECT_FALSE(built.value->isUndoRedoEnabled());
}

TEST(CodeTextModelTest, DiffLinesAreStyledByKindOverTheirTextAndLineFeed) {
  offscreenApplication();
  const std::vector<DiffLine> lines = {{DiffLineKind::hunk, "@@ -1,2 +1,2 @@"},
                                       {DiffLineKind::removal, "-old\r"},
                                       {DiffLineKind::addition, "+n\xC3\xA9w"},
                                       {DiffLineKind::context, " same"},
                                       {DiffLineKind::meta, "\\ No newline at end of file"}};
  const BuiltAttributedText built = buildDiffText(lines);
  ASSERT_TRUE(built.value);
  QTextDocument& document = *built.value;
  EXPECT_EQ(document.toPlainText(),
            QStringLiteral("@@ -1,2 +1,2 @@\n-old\n+n\u00e9w\n same\n\\ No newline at end of file\n"));
  ASSERT_EQ(document.blockCount(), 6) << "every line, the last included, ends in a line feed";

  using CodeTextStyles::diffLineStyle;
  QTextBlock block = document.begin();
  for (const DiffLine& line : lines) {
    const auto& style = diffLineStyle(line.kind);
    const QTextCharFormat text = block.begin().fragment().charFormat();
    // The next block's character format is the one of this line's line feed.
    const QTextCharFormat lineFeed = block.next().charFormat();
    for (const QTextCharFormat& format : {text, lineFeed}) {
      EXPECT_EQ(format.hasProperty(QTextFormat::ForegroundBrush), style.foreground.has_value()) << line.text;
      if (style.foreground) EXPECT_EQ(format.foreground().color(), *style.foreground) << line.text;
      EXPECT_EQ(format.font().weight(), style.font.weight()) << line.text;
    }
    EXPECT_EQ(block.blockFormat().hasProperty(QTextFormat::BackgroundBrush), style.background.has_value()) << line.text;
    if (style.background) EXPECT_EQ(block.blockFormat().background().color(), *style.background) << line.text;
    block = block.next();
  }
  EXPECT_EQ(diffLineStyle(DiffLineKind::hunk).font.weight(), QFont::DemiBold);
  EXPECT_EQ(diffLineStyle(DiffLineKind::removal).foreground, Theme::toneColor(Theme::Tone::critical));
  EXPECT_FALSE(diffLineStyle(DiffLineKind::meta).background.has_value());
}

TEST(CodeTextViewTest, TheRulerNumbersLinesIncludingTheEmptyLastOne) {
  offscreenApplication();
  struct Case {
    const char* text;
    std::vector<int> starts;
    std::vector<int> numbers;
  };
  const Case cases[] = {{"", {0}, {1}}, {"a\nb", {0, 2}, {1, 2}}, {"a\nb\n", {0, 2, 4}, {1, 2, 3}}};
  int threeDigitThickness = 0;
  for (const Case& c : cases) {
    LoadedView loaded = load(QString::fromUtf8(c.text), Inputs{.showLineNumbers = true});
    CodeLineNumberRuler* ruler = loaded.view->ruler();
    ASSERT_NE(ruler, nullptr);
    EXPECT_EQ(ruler->lineStarts(), c.starts) << c.text;
    EXPECT_EQ(numbersDrawn(*loaded.view), c.numbers) << c.text;
    threeDigitThickness = ruler->ruleThickness();
  }

  GitCodeTextView view(Inputs{.showLineNumbers = true});
  CodeLineNumberRuler* ruler = view.ruler();
  ruler->setLineStarts({});
  EXPECT_EQ(ruler->lineStarts(), std::vector<int>{0});
  std::vector<int> starts(999);
  for (int index = 0; index < 999; ++index) starts[static_cast<std::size_t>(index)] = index * 2;
  ruler->setLineStarts(starts);
  EXPECT_EQ(ruler->ruleThickness(), threeDigitThickness);
  starts.push_back(1998);
  ruler->setLineStarts(starts);
  EXPECT_GT(ruler->ruleThickness(), threeDigitThickness);

  ruler->setLineStarts({0, 4, 9});
  const std::pair<int, int> lookups[] = {{0, 0}, {3, 0}, {4, 1}, {8, 1}, {9, 2}, {500, 2}};
  for (const auto& [character, line] : lookups) EXPECT_EQ(ruler->lineIndex(character), line) << character;
  ruler->setLineStarts({0});
  EXPECT_EQ(ruler->lineIndex(7), 0);
}

TEST(CodeTextViewTest, AWrappedLineIsNumberedOnItsFirstRowOnly) {
  offscreenApplication();
  const QString longLine = QString(QStringLiteral("word ")).repeated(80);
  LoadedView loaded = load(longLine + QStringLiteral("\nshort\n") + longLine,
                           Inputs{.showLineNumbers = true, .wrapsLines = true}, QSize(260, 400));
  ASSERT_TRUE(pumpUntil([&] { return loaded.view->visibleRows().size() > 3; }));
  EXPECT_EQ(numbersDrawn(*loaded.view), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(loaded.view->horizontalScrollBar()->maximum(), 0);
  saveScreenshot(loaded.view.get(), "kit-codeview-wrapped");
}

TEST(CodeTextViewTest, ACrLfFilesFindHitsAndRevealLandOnTheExactWord) {
  offscreenApplication();
  for (const QString& breakText : {QStringLiteral("\r\n"), QStringLiteral("\r")}) {
    const QString source = QStringList{QStringLiteral("first line"), QStringLiteral("second line"),
                                       QStringLiteral("the target word"), QStringLiteral("and target again"), QString()}
                               .join(breakText);
    LoadedView loaded = load(source, Inputs{.showLineNumbers = true});
    Inputs inputs = loaded.inputs;
    inputs.findMatches = occurrences(loaded.prepared.text, QStringLiteral("target"));
    inputs.findVersion += 1;
    inputs.revealRange = inputs.findMatches.back();
    inputs.revealVersion += 1;
    loaded.view->apply(inputs);

    const auto& hits = loaded.view->findHighlights();
    ASSERT_EQ(hits.size(), 2u);
    for (const TextRange& hit : hits) EXPECT_EQ(textAt(*loaded.view, hit), QStringLiteral("target"));
    EXPECT_EQ(loaded.view->textCursor().selectedText(), QStringLiteral("target"));
    EXPECT_EQ(loaded.view->textCursor().blockNumber(), 3);
    EXPECT_EQ(loaded.view->ruler()->lineStarts().size(), 5u);
    EXPECT_EQ(numbersDrawn(*loaded.view), (std::vector<int>{1, 2, 3, 4, 5}));
    if (breakText.size() == 2) saveScreenshot(loaded.view.get(), "kit-codeview-linenumbers");
  }
}

TEST(CodeTextViewTest, TextFindAndRevealEachApplyOnlyWhenTheirVersionChanges) {
  offscreenApplication();
  Inputs inputs{.revealRange = TextRange{0, 3}, .revealVersion = 4};
  GitCodeTextView view(inputs);
  view.resize(300, 120);
  view.show();
  EXPECT_FALSE(view.coordinator().appliedVersion.has_value());
  EXPECT_EQ(view.coordinator().appliedRevealVersion, 4);
  EXPECT_EQ(view.ruler(), nullptr);

  inputs.attributed = buildPlainText(QStringLiteral("one two one\n") + QStringLiteral("filler\n").repeated(40));
  inputs.version = 1;
  view.apply(inputs);
  EXPECT_TRUE(view.toPlainText().startsWith(QStringLiteral("one two")));
  EXPECT_FALSE(view.textCursor().hasSelection()) << "a reveal pending at creation is not carried out";

  // Same version, new text: nothing changes.
  Inputs same = inputs;
  same.attributed = buildPlainText(QStringLiteral("other"));
  view.apply(same);
  EXPECT_TRUE(view.toPlainText().startsWith(QStringLiteral("one two")));

  // Highlights come and go with the find version; an empty set with none drawn changes nothing.
  inputs.findMatches = {{0, 3}, {8, 3}, {9, 100000}};
  inputs.findVersion = 1;
  view.apply(inputs);
  EXPECT_EQ(view.findHighlights(), (std::vector<TextRange>{{0, 3}, {8, 3}})) << "a match beyond the text is skipped";
  EXPECT_TRUE(view.coordinator().hasFindHighlights);
  inputs.findMatches.clear();
  inputs.findVersion = 2;
  view.apply(inputs);
  EXPECT_TRUE(view.findHighlights().empty());
  EXPECT_FALSE(view.coordinator().hasFindHighlights);
  inputs.findVersion = 3;
  view.apply(inputs);
  EXPECT_EQ(view.coordinator().appliedFindVersion, 3);

  // A reveal beyond the text is dropped but handled; a later text does not retry it.
  inputs.revealRange = TextRange{5, 100000};
  inputs.revealVersion = 5;
  view.apply(inputs);
  EXPECT_FALSE(view.textCursor().hasSelection());
  EXPECT_EQ(view.coordinator().appliedRevealVersion, 5);

  // A new text and a reveal in one update: loaded at the start, then the range is shown.
  const QString longer = QStringLiteral("line\n").repeated(200) + QStringLiteral("needle\n");
  inputs.attributed = buildPlainText(longer);
  inputs.version = 2;
  inputs.revealRange = TextRange{static_cast<int>(longer.indexOf(QStringLiteral("needle"))), 6};
  inputs.revealVersion = 6;
  view.apply(inputs);
  EXPECT_EQ(view.textCursor().selectedText(), QStringLiteral("needle"));
  EXPECT_GT(view.verticalScrollBar()->value(), 0);

  // Turning wrapping on goes back to the start.
  inputs.wrapsLines = true;
  view.apply(inputs);
  EXPECT_EQ(view.verticalScrollBar()->value(), 0);
  EXPECT_EQ(view.lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

// As a screen does when it is opened again: the model still holds the text the old view showed.
TEST(CodeTextViewTest, ATextKeptByItsCallerIsShownAgainByANewView) {
  offscreenApplication();
  const BuiltAttributedText kept = buildPlainText(QStringLiteral("kept\n").repeated(50));
  {
    GitCodeTextView first(Inputs{.showLineNumbers = true});
    first.resize(300, 200);
    first.show();
    first.apply(Inputs{.attributed = kept, .version = 1});
    QTest::qWait(10);
    first.apply(Inputs{.attributed = buildPlainText(QStringLiteral("other")), .version = 2});
    EXPECT_EQ(first.toPlainText(), QStringLiteral("other"));
  }
  GitCodeTextView second(Inputs{.showLineNumbers = true, .wrapsLines = true});
  second.resize(200, 200);
  second.show();
  second.apply(Inputs{.attributed = kept, .version = 1, .wrapsLines = true});
  ASSERT_TRUE(pumpUntil([&] { return !second.ruler()->drawnNumbers().empty(); }));
  EXPECT_EQ(second.document(), kept.value.get());
  EXPECT_EQ(second.ruler()->lineStarts().size(), 51u);
  EXPECT_EQ(numbersDrawn(second).front(), 1);
}

TEST(CodeTextViewTest, OutsideTextIsShownLiterally) {
  offscreenApplication();
  const QString hostile = QStringLiteral("<b>x</b><img src=file:///etc/hostname>");
  LoadedView plain = load(hostile, Inputs{});
  EXPECT_EQ(plain.view->toPlainText(), hostile);
  const BuiltAttributedText diff = buildDiffText({{DiffLineKind::addition, hostile.toStdString()}});
  GitCodeTextView view(Inputs{});
  view.apply(Inputs{.attributed = diff, .version = 1});
  EXPECT_EQ(view.toPlainText(), hostile + QLatin1Char('\n'));
}

TEST(CodeTextViewTest, ADiffShowsItsLinesStyledWithoutNumbers) {
  offscreenApplication();
  const std::vector<DiffLine> lines = {
      {DiffLineKind::meta, "diff --git a/lib/main.dart b/lib/main.dart"},
      {DiffLineKind::meta, "index 3b18e51..a9c4f2d 100644"},
      {DiffLineKind::hunk, "@@ -10,7 +10,8 @@ class HomePage extends StatelessWidget {"},
      {DiffLineKind::context, "  Widget build(BuildContext context) {"},
      {DiffLineKind::removal, "    return const Text('Hello');"},
      {DiffLineKind::addition, "    final title = AppLocalizations.of(context).title;"},
      {DiffLineKind::addition, "    return Text(title);"},
      {DiffLineKind::context, "  }"},
  };
  GitCodeTextView view(Inputs{});
  view.resize(460, 200);
  view.show();
  Inputs inputs{.attributed = buildDiffText(lines), .version = 1};
  view.apply(inputs);
  EXPECT_EQ(view.document()->blockCount(), 9);
  EXPECT_EQ(view.lineWrapMode(), QPlainTextEdit::NoWrap);
  QTest::qWait(20);
  saveScreenshot(&view, "kit-codeview-diff");
}

// CPU time of the calling thread: what the GUI thread spent, whatever else the machine runs.
std::chrono::nanoseconds threadCpuTime() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

TEST(CodeTextViewTest, ALargeFileIsShownWithoutStallingTheGuiThread) {
  offscreenApplication();
  QString source;
  const QString line = QStringLiteral("    final value = compute(index, \"some text\", weight * 3); // note\r\n");
  while (source.size() < 1'500'000) source += line;
  // The caller counts its hits on the normalised text, off the GUI thread.
  const std::vector<TextRange> matches = occurrences(normalizeLineBreaks(source), QStringLiteral("weight"));

  GitCodeTextView view(Inputs{.showLineNumbers = true});
  view.resize(600, 400);
  view.show();
  QTest::qWait(20);

  // A heartbeat on the GUI thread records the most work the thread did between two beats. Work
  // is counted in CPU time on both threads, so other tests running beside this one stretch
  // neither; the sanitised build is several times slower than a shipped one, so the bound is
  // relative: the GUI thread's longest stretch stays well below what building the text cost the
  // worker (what the GUI thread would stall on if it built the text itself).
  std::chrono::nanoseconds lastBeat = threadCpuTime();
  std::chrono::nanoseconds longestStall{0};
  QTimer heartbeat;
  heartbeat.setInterval(10);
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    const auto now = threadCpuTime();
    longestStall = std::max(longestStall, now - lastBeat);
    lastBeat = now;
  });
  heartbeat.start();

  std::atomic<std::int64_t> buildNanoseconds{0};
  bool shown = false;
  OffGuiRunner::shared().run<PreparedCodeText>(
      &view, "file",
      [&](std::stop_token stop) {
        const auto start = threadCpuTime();
        PreparedCodeText prepared = prepareCodeText(source, stop);
        buildNanoseconds = (threadCpuTime() - start).count();
        return prepared;
      },
      [&](PreparedCodeText prepared) {
        view.apply(Inputs{.attributed = prepared.attributed, .version = 1, .showLineNumbers = true,
                          .lineStarts = prepared.lineStarts, .findMatches = matches, .findVersion = 1});
        shown = true;
      });
  ASSERT_TRUE(pumpUntil([&] { return shown; }, 60'000));
  // Painted by the event loop, as a user would see it.
  ASSERT_TRUE(pumpUntil([&] { return !view.ruler()->drawnNumbers().empty(); }));
  QTest::qWait(30);
  heartbeat.stop();

  EXPECT_GT(view.document()->blockCount(), 20'000);
  EXPECT_EQ(view.ruler()->lineStarts().size(), static_cast<std::size_t>(view.document()->blockCount()));
  ASSERT_EQ(view.findHighlights().size(), matches.size());
  EXPECT_EQ(textAt(view, view.findHighlights().back()), QStringLiteral("weight"));
  const std::chrono::nanoseconds build{buildNanoseconds.load()};
  RecordProperty("longest_gui_stall_us", static_cast<int>(longestStall.count() / 1000));
  RecordProperty("worker_build_us", static_cast<int>(build.count() / 1000));
  EXPECT_LT(longestStall, build / 2) << "longest GUI stretch " << longestStall.count() / 1000 << " us, worker build "
                                     << build.count() / 1000 << " us";
}

}  // namespace code_text_view_tests
}  // namespace tw::testing
