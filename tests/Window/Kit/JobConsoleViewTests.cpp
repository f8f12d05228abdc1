#include "Tidewell/Window/Kit/Console/JobConsoleView.hpp"

#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QLabel>
#include <QPlainTextDocumentLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include "Tidewell/Window/Kit/Console/ConsoleTextBuffer.hpp"
#include "Tidewell/Window/Kit/Console/ConsoleTextView.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw::testing {
namespace {

using namespace std::chrono_literals;
using LineKind = ConsoleLine::Kind;

std::vector<ConsoleLine> numbered(std::int64_t from, std::int64_t to, LineKind kind = LineKind::stdOut) {
  std::vector<ConsoleLine> lines;
  for (std::int64_t id = from; id < to; ++id) lines.push_back({id, kind, "line " + std::to_string(id), std::nullopt});
  return lines;
}

QString joined(const std::vector<ConsoleLine>& lines) {
  QStringList texts;
  for (const auto& line : lines) texts << QString::fromStdString(line.text);
  return texts.join(QLatin1Char('\n'));
}

// The document's edits, as (position, removed, added).
class EditLog {
 public:
  explicit EditLog(QTextDocument& document) {
    QObject::connect(&document, &QTextDocument::contentsChange, &document,
                     [this](int position, int removed, int added) { edits.emplace_back(position, removed, added); });
  }
  std::vector<std::tuple<int, int, int>> edits;
};

void expectMirrors(const ConsoleTextBuffer& buffer, const QTextDocument& document, const std::vector<ConsoleLine>& lines) {
  EXPECT_EQ(document.toPlainText(), joined(lines));
  ASSERT_EQ(buffer.entries().size(), lines.size());
  int length = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(buffer.entries()[i].id, lines[i].id);
    EXPECT_EQ(buffer.entries()[i].sepLen, i == 0 ? 0 : 1);
    length += buffer.entries()[i].sepLen + buffer.entries()[i].textLen;
  }
  EXPECT_EQ(length, document.characterCount() - 1);  // the document counts its closing break
}

class ConsoleTextBufferTest : public ::testing::Test {
 protected:
  ConsoleTextBufferTest() { document_.setDocumentLayout(new QPlainTextDocumentLayout(&document_)); }

  QApplication& application_ = offscreenApplication();
  QTextDocument document_;
  ConsoleTextBuffer buffer_{&document_};
};

TEST_F(ConsoleTextBufferTest, SyncEditsOnlyWhatChanged) {
  EditLog log(document_);
  const int endOf10 = static_cast<int>(joined(numbered(0, 10)).size());
  struct Case {
    const char* name;
    std::vector<ConsoleLine> lines;
    bool changed;
    std::vector<std::tuple<int, int, int>> edits;
  };
  const std::vector<Case> cases = {
      {"first lines", numbered(0, 10), true, {{0, 0, endOf10}}},
      {"the same lines", numbered(0, 10), false, {}},
      {"grown", numbered(0, 12), true, {{endOf10, 0, 16}}},
      // the front trimmed by 3 and two new lines: a prefix deleted, a batch appended
      {"trimmed and grown", numbered(3, 14), true, {{0, 21, 0}, {static_cast<int>(joined(numbered(3, 12)).size()), 0, 16}}},
      {"trimmed only", numbered(5, 14), true, {{0, 14, 0}}},
      {"an older first line", numbered(1, 4), true, {}},
      {"another run", numbered(20, 22), true, {}},
      {"nothing", {}, true, {}},
      {"nothing again", {}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.edits.clear();
    EXPECT_EQ(buffer_.sync(c.lines), c.changed);
    expectMirrors(buffer_, document_, c.lines);
    // Rebuilds are checked by their result only; growth and trims by their exact edits.
    if (!c.edits.empty() || !c.changed) EXPECT_EQ(log.edits, c.edits);
  }
}

TEST_F(ConsoleTextBufferTest, ALineThatNoLongerEndsTheListRebuilds) {
  buffer_.sync(numbered(0, 5));
  auto replaced = numbered(0, 5);
  replaced[4].id = 40;  // same first line, another last one
  EXPECT_TRUE(buffer_.sync(replaced));
  expectMirrors(buffer_, document_, replaced);
  auto gapped = numbered(2, 5);
  gapped[2].id = 41;  // the old last line is not where it should be
  EXPECT_TRUE(buffer_.sync(gapped));
  expectMirrors(buffer_, document_, gapped);
}

TEST_F(ConsoleTextBufferTest, LinesKeepTheirLengthsWhateverTheirBreaks) {
  const std::vector<ConsoleLine> lines = {
      {1, LineKind::stdErr, "first\r\nsecond", std::nullopt}, {2, LineKind::stdOut, "tab\there\rand 😀", std::nullopt},
      {3, LineKind::stdOut, "", std::nullopt}, {4, LineKind::stdOut, "tail", std::nullopt}};
  buffer_.sync(lines);
  int length = 0;
  for (const auto& entry : buffer_.entries()) length += entry.sepLen + entry.textLen;
  EXPECT_EQ(length, document_.characterCount() - 1);
  buffer_.sync({lines[3]});  // a trim across the multi-line entries
  EXPECT_EQ(document_.toPlainText(), "tail");
}

TEST_F(ConsoleTextBufferTest, KindsHaveTheirColoursAndJankIsBold) {
  const std::vector<ConsoleLine> lines = {{1, LineKind::stdOut, "out", std::nullopt},
                                          {2, LineKind::stdErr, "err", std::nullopt},
                                          {3, LineKind::jank, "jank", std::chrono::system_clock::now()},
                                          {4, LineKind::error, "✗ error — x", std::nullopt}};
  buffer_.sync(lines);
  const std::vector<std::tuple<int, QColor, bool>> expected = {
      {0, QColor::fromRgbF(0.85f, 0.85f, 0.85f), false},
      {1, QColor::fromRgbF(0.94f, 0.63f, 0.45f), false},
      {2, QColor::fromRgbF(0.95f, 0.78f, 0.34f), true},
      {3, QColor::fromRgbF(0.92f, 0.45f, 0.45f), false}};
  for (const auto& [block, colour, bold] : expected) {
    QTextCursor cursor(document_.findBlockByNumber(block));
    cursor.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(cursor.charFormat().foreground().color(), colour) << block;
    EXPECT_EQ(cursor.charFormat().font().bold(), bold) << block;
    EXPECT_EQ(cursor.charFormat().font().pointSizeF(), 11) << block;
    EXPECT_TRUE(QFontInfo(cursor.charFormat().font()).fixedPitch()) << block;
  }
}

TEST_F(ConsoleTextBufferTest, TheHighlightTintsOnlyAppLogsInsideTheWindow) {
  const Instant t = std::chrono::system_clock::now();
  const std::vector<ConsoleLine> lines = {
      {1, LineKind::stdOut, "inside", t},                 // app log in the window
      {2, LineKind::status, "• status", std::nullopt},    // no time stamp
      {3, LineKind::jank, "jank inside", t},              // has a time, but is no app log
      {4, LineKind::stdErr, "outside", t + 1s},           // app log after the window
      {5, LineKind::meta, "edge", t + 150ms},             // on the window's upper bound
  };
  buffer_.sync(lines);
  EditLog log(document_);
  buffer_.applyHighlight(std::nullopt);  // nothing tinted, no window: no edit at all
  EXPECT_TRUE(log.edits.empty());

  buffer_.applyHighlight(ConsoleTimeWindow{t - 150ms, t + 150ms});
  std::vector<int> tinted;
  for (const auto& entry : buffer_.entries()) tinted.push_back(entry.highlightedLen);
  EXPECT_EQ(tinted, (std::vector<int>{7, 0, 0, 0, 4}));  // the break after a line goes with it; the last has none
  EXPECT_EQ(buffer_.highlightedEntries(), 2);
  auto backgroundAt = [&](int position) {
    QTextCursor cursor(&document_);
    cursor.setPosition(position + 1);
    return cursor.charFormat().background().style() != Qt::NoBrush;
  };
  EXPECT_TRUE(backgroundAt(0));
  EXPECT_FALSE(backgroundAt(static_cast<int>(QString("inside\n• status\n").size())));

  buffer_.sync(numbered(1, 1));  // cleared
  buffer_.sync(lines);
  buffer_.applyHighlight(ConsoleTimeWindow{t - 150ms, t + 150ms});
  buffer_.applyHighlight(std::nullopt);
  EXPECT_EQ(buffer_.highlightedEntries(), 0);
  EXPECT_FALSE(backgroundAt(0));
  EXPECT_EQ(document_.toPlainText(), joined(lines));
}

class JobConsoleViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console_.resize(560, 320);
    console_.show();
  }
  QScrollBar* bar() { return console_.textView()->verticalScrollBar(); }
  bool atEnd() { return bar()->value() == bar()->maximum(); }
  QApplication& application_ = offscreenApplication();
  JobConsoleView console_;
};

TEST_F(JobConsoleViewTest, ShowsTheSkeletonOrTheHintUntilLinesCome) {
  auto* skeleton = dynamic_cast<SkeletonCanvas*>(console_.findChild<QWidget*>("skeleton"));
  auto* hint = console_.findChild<QLabel*>("console-empty-hint");
  ASSERT_NE(skeleton, nullptr);
  ASSERT_NE(hint, nullptr);
  console_.setLoading(true);
  console_.setEmptyHint("waiting for job output…");
  EXPECT_TRUE(skeleton->isVisible());
  EXPECT_FALSE(hint->isVisible());
  EXPECT_EQ(skeleton->accessibleName(), "Loading log");
  ASSERT_TRUE(pumpUntil([&] { return skeleton->isShown(); }));
  saveScreenshot(&console_, "kit-console-loading");

  console_.setLoading(false);
  EXPECT_FALSE(skeleton->isVisible());
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(hint->text(), "waiting for job output…");

  console_.setLines(numbered(0, 1));
  EXPECT_FALSE(skeleton->isVisible());
  EXPECT_FALSE(hint->isVisible());
  console_.setLines({});
  EXPECT_TRUE(hint->isVisible());
  console_.setEmptyHint({});
  EXPECT_FALSE(hint->isVisible());
}

TEST_F(JobConsoleViewTest, OutsideTextShowsLiterally) {
  const std::string hostile = "<b>x</b><img src=file:///etc/hostname>";
  console_.setLines({{1, LineKind::stdErr, hostile, std::nullopt}});
  EXPECT_EQ(console_.textView()->toPlainText().toStdString(), hostile);
  EXPECT_FALSE(console_.textView()->document()->toHtml().contains("<img"));
  console_.setLines({});
  console_.setEmptyHint(QString::fromStdString(hostile));
  EXPECT_EQ(console_.findChild<QLabel*>("console-empty-hint")->textFormat(), Qt::PlainText);
}

TEST_F(JobConsoleViewTest, FollowsTheEndUntilTheUserScrollsAwayAndJumpsBack) {
  const Instant t = std::chrono::system_clock::now();
  std::vector<ConsoleLine> lines = {{0, LineKind::meta, "$ flutter run -d emulator-5554", t},
                                    {1, LineKind::status, "• building", std::nullopt},
                                    {2, LineKind::progress, "Running Gradle task 'assembleDebug'", std::nullopt},
                                    {3, LineKind::stdOut, "I/flutter (4242): frame rendered", t},
                                    {4, LineKind::stdErr, "W/flutter (4242): slow frame", t},
                                    {5, LineKind::jank, "⚡ jank · frame 12 · build 22.0ms · raster 3.0ms · UI", t},
                                    {6, LineKind::done, "✓ done — exit 0", std::nullopt},
                                    {7, LineKind::error, "✗ error — lost connection to device", std::nullopt}};
  for (auto& line : numbered(8, 120)) lines.push_back(line);
  console_.setHighlightWindow(ConsoleTimeWindow{t - 150ms, t + 150ms});
  console_.setLines(lines);
  ASSERT_TRUE(pumpUntil([&] { return bar()->maximum() > 0 && atEnd(); }));
  EXPECT_TRUE(console_.atBottom());
  EXPECT_TRUE(console_.jumpButton()->isHidden());
  EXPECT_EQ(console_.buffer()->highlightedEntries(), 3);
  bar()->setValue(0);  // the user scrolls to the top
  saveScreenshot(&console_, "kit-console-lines");

  EXPECT_FALSE(console_.atBottom());
  ASSERT_TRUE(pumpUntil([&] { return console_.jumpButton()->isVisible(); }));
  EXPECT_EQ(console_.jumpButton()->text(), "↓ jump to live");
  for (auto& line : numbered(120, 140)) lines.push_back(line);
  console_.setLines(lines);
  EXPECT_EQ(bar()->value(), 0);  // reading older lines: no scrolling
  auto* fade = static_cast<QGraphicsOpacityEffect*>(console_.jumpButton()->graphicsEffect());
  ASSERT_TRUE(pumpUntil([&] { return fade->opacity() == 1.0; }));  // faded in for the picture
  saveScreenshot(&console_, "kit-console-scrolled");

  QTest::mouseClick(console_.jumpButton(), Qt::LeftButton);
  EXPECT_TRUE(console_.atBottom());
  EXPECT_EQ(console_.jumpToken(), 1);
  EXPECT_TRUE(atEnd());
  ASSERT_TRUE(pumpUntil([&] { return console_.jumpButton()->isHidden(); }));
  for (auto& line : numbered(140, 160)) lines.push_back(line);
  console_.setLines(lines);
  EXPECT_TRUE(atEnd());  // following again
  EXPECT_TRUE(console_.atBottom());

  bar()->setValue(bar()->maximum() / 2);
  EXPECT_FALSE(console_.atBottom());
  bar()->setValue(bar()->maximum());  // back at the end by hand: following without the button
  EXPECT_TRUE(console_.atBottom());
  ASSERT_TRUE(pumpUntil([&] { return console_.jumpButton()->isHidden(); }));

  console_.setHighlightWindow(std::nullopt);  // the window alone changes: the tint goes
  EXPECT_EQ(console_.buffer()->highlightedEntries(), 0);
}

TEST_F(JobConsoleViewTest, FindSelectsTheNextMatch) {
  console_.setLines(numbered(0, 50));
  QTest::keyClick(console_.textView(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(console_.textView()->findField()->isVisible());
  QTest::keyClicks(console_.textView()->findField(), "line 4");
  EXPECT_EQ(console_.textView()->textCursor().selectedText(), "line 4");
  QTest::keyClick(console_.textView()->findField(), Qt::Key_Return);
  EXPECT_EQ(console_.textView()->textCursor().selectionStart(),
            static_cast<int>(joined(numbered(0, 40)).size()) + 1);  // "line 40"
  QTest::keyClick(console_.textView()->findField(), Qt::Key_Escape);
  EXPECT_FALSE(console_.textView()->findField()->isVisible());
}

}  // namespace
}  // namespace tw::testing
