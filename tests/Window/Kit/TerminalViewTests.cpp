// The terminal emulator widget over libvterm, and the live-following view an agent session feeds:
// output and resizes keep the bottom in view only while the user is at the live end.
#include <QAction>
#include <QClipboard>
#include <QKeyEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "../WindowFixture.hpp"
#include "Tidewell/Window/Kit/Terminal/LiveFollowingTerminalView.hpp"

namespace tw::testing {
namespace {

// A delegate as the agent panel's: applies the follow rule to every report and records the rest.
struct RecordingTerminalDelegate : TerminalEmulatorDelegate {
  void sizeChanged(TerminalEmulatorWidget&, int columns, int rows) override { sizes.emplace_back(columns, rows); }
  void send(TerminalEmulatorWidget&, const std::string& bytes) override { sent += bytes; }
  void scrolled(TerminalEmulatorWidget& source, double position) override {
    positions.push_back(position);
    if (auto* live = qobject_cast<LiveFollowingTerminalView*>(&source))
      preservingDuringReports.push_back(live->preservingLiveTail());
    LiveFollowingTerminalView::applyScrollReport(source, position);
  }
  void bell(TerminalEmulatorWidget&) override { ++bells; }
  void requestOpenLink(TerminalEmulatorWidget&, const std::string& link) override { links.push_back(link); }

  std::vector<std::pair<int, int>> sizes;
  std::string sent;
  std::vector<double> positions;
  std::vector<bool> preservingDuringReports;
  int bells = 0;
  std::vector<std::string> links;
};

// A shown view of a fixed size with the panel's colours, and its recording delegate.
struct TerminalHarness {
  TerminalHarness() {
    view.setDelegate(delegate);
    view.setDefaultColors(QColor(0xE8, 0xE8, 0xE8), QColor(0x0E, 0x11, 0x16));
    view.setCursorColor(QColor(0xB8, 0xC6, 0x6A));
    view.setScrollbackLines(5000);
    view.resize(640, 320);
    view.show();
  }

  // "line <first>" to "line <last>", each ended by CR LF.
  static std::string numberedLines(int first, int last) {
    std::string text;
    for (int number = first; number <= last; ++number) text += "line " + std::to_string(number) + "\r\n";
    return text;
  }

  bool showsBottom() const { return view.topLine() == view.scrollbackCount(); }
  // The text of the last line above the cursor, wherever the view stands.
  QString lastWrittenLine() const { return view.screenLineText(view.cursorPosition().y() - 1); }

  QApplication& application = offscreenApplication();
  std::shared_ptr<RecordingTerminalDelegate> delegate = std::make_shared<RecordingTerminalDelegate>();
  LiveFollowingTerminalView view;
};

TEST(LiveFollowingTerminalViewTest, OutputWhileFollowingKeepsTheLastLineInViewThroughIntermediateReports) {
  TerminalHarness h;
  ASSERT_GE(h.view.rows(), 5);
  EXPECT_TRUE(h.view.followsLiveOutput());
  EXPECT_FALSE(h.view.preservingLiveTail());
  for (int frame = 0; frame < 5; ++frame) {
    h.view.feedLiveOutput(TerminalHarness::numberedLines(frame * 40 + 1, frame * 40 + 40));
    EXPECT_TRUE(h.showsBottom()) << frame;
    EXPECT_TRUE(h.view.followsLiveOutput()) << frame;
    EXPECT_FALSE(h.view.preservingLiveTail()) << frame;
    EXPECT_EQ(h.lastWrittenLine().toStdString(), "line " + std::to_string(frame * 40 + 40));
  }
  // The emulator did report positions off the bottom while the bytes went in.
  EXPECT_TRUE(std::any_of(h.delegate->positions.begin(), h.delegate->positions.end(), [](double p) { return p < 0.999999; }));
  EXPECT_DOUBLE_EQ(h.delegate->positions.back(), 1.0);
}

TEST(LiveFollowingTerminalViewTest, OutputWhileScrolledBackLeavesTheViewUntilAReportAtTheBottom) {
  TerminalHarness h;
  h.view.feedLiveOutput(TerminalHarness::numberedLines(1, 200));
  h.view.scrollTo(0.5);
  EXPECT_FALSE(h.view.followsLiveOutput());
  const int top = h.view.topLine();
  const QString shown = h.view.scrollbackLineText(top);

  h.view.feedLiveOutput(TerminalHarness::numberedLines(201, 300));
  EXPECT_EQ(h.view.topLine(), top);
  EXPECT_EQ(h.view.scrollbackLineText(h.view.topLine()), shown);
  EXPECT_FALSE(h.view.followsLiveOutput());
  EXPECT_FALSE(h.view.preservingLiveTail());

  for (const double position : {0.2, 0.9, 0.99}) {
    h.view.scrollTo(position);
    EXPECT_FALSE(h.view.followsLiveOutput()) << position;
  }
  h.view.scrollTo(1.0);
  EXPECT_TRUE(h.view.followsLiveOutput());
  h.view.feedLiveOutput(TerminalHarness::numberedLines(301, 310));
  EXPECT_TRUE(h.showsBottom());
}

TEST(LiveFollowingTerminalViewTest, TheUserScrollingWithTheBarOrTypingMovesBetweenTheTwoStates) {
  TerminalHarness h;
  h.view.feedLiveOutput(TerminalHarness::numberedLines(1, 100));
  h.view.verticalScrollBar()->setValue(3);
  EXPECT_EQ(h.view.topLine(), 3);
  EXPECT_FALSE(h.view.followsLiveOutput());
  h.view.verticalScrollBar()->setValue(h.view.verticalScrollBar()->maximum());
  EXPECT_TRUE(h.view.followsLiveOutput());

  h.view.scrollTo(0.0);
  QTest::keyClick(&h.view, 'x');
  EXPECT_EQ(h.delegate->sent, "x");
  EXPECT_TRUE(h.showsBottom());
  EXPECT_TRUE(h.view.followsLiveOutput());
}

TEST(LiveFollowingTerminalViewTest, ResizingWhileFollowingKeepsTheBottomAndReportsCannotTurnFollowingOff) {
  TerminalHarness h;
  h.view.feedLiveOutput(TerminalHarness::numberedLines(1, 150));
  for (const QSize size : {QSize(640, 160), QSize(300, 500), QSize(640, 320)}) {
    h.delegate->preservingDuringReports.clear();
    h.view.resize(size);
    EXPECT_TRUE(h.showsBottom()) << size.width() << "x" << size.height();
    EXPECT_TRUE(h.view.followsLiveOutput());
    EXPECT_FALSE(h.view.preservingLiveTail());
    ASSERT_FALSE(h.delegate->preservingDuringReports.empty());
    EXPECT_TRUE(std::all_of(h.delegate->preservingDuringReports.begin(), h.delegate->preservingDuringReports.end(),
                            [](bool preserving) { return preserving; }));
  }
  ASSERT_FALSE(h.delegate->sizes.empty());
  EXPECT_EQ(h.delegate->sizes.back(), std::make_pair(h.view.columns(), h.view.rows()));
}

TEST(LiveFollowingTerminalViewTest, ResizingWhileScrolledBackMakesNoScrollAndItsReportsCount) {
  TerminalHarness h;
  h.view.feedLiveOutput(TerminalHarness::numberedLines(1, 150));
  h.view.scrollTo(0.0);
  h.view.resize(640, 200);
  EXPECT_EQ(h.view.topLine(), 0);
  EXPECT_FALSE(h.view.followsLiveOutput());

  // Just above the bottom; a taller view takes lines back from the history and the view lands on
  // the bottom, which the report makes following again.
  h.view.scrollTo(1.0);
  h.view.scrollTo(static_cast<double>(h.view.scrollbackCount() - 1) / h.view.scrollbackCount());
  ASSERT_FALSE(h.view.followsLiveOutput());
  h.view.resize(640, 600);
  EXPECT_TRUE(h.showsBottom());
  EXPECT_TRUE(h.view.followsLiveOutput());
}

TEST(LiveFollowingTerminalViewTest, AnEmptyBufferChangesNothing) {
  TerminalHarness h;
  h.view.feedLiveOutput(TerminalHarness::numberedLines(1, 100));
  h.view.scrollTo(0.25);
  const int top = h.view.topLine();
  for (const bool follows : {false, true})
    for (const bool preserving : {false, true}) {
      h.view.setFollowsLiveOutput(follows);
      h.view.setPreservingLiveTail(preserving);
      h.delegate->positions.clear();
      h.view.feedLiveOutput("");
      EXPECT_EQ(h.view.followsLiveOutput(), follows);
      EXPECT_EQ(h.view.preservingLiveTail(), preserving);
      EXPECT_EQ(h.view.topLine(), top);
      EXPECT_TRUE(h.delegate->positions.empty());
    }
}

TEST(LiveFollowingTerminalViewTest, ContentThatFitsCountsAsFollowingWhileAPreservingViewIgnoresReports) {
  TerminalHarness h;
  h.view.feedLiveOutput("one\r\ntwo\r\n");
  ASSERT_FALSE(h.view.canScroll());
  for (const double position : {0.0, 0.5, 1.0}) {
    h.view.setFollowsLiveOutput(false);
    h.view.applyScrollReport(position);
    EXPECT_TRUE(h.view.followsLiveOutput()) << position;
  }
  h.view.feedLiveOutput(TerminalHarness::numberedLines(1, 100));
  h.view.setPreservingLiveTail(true);
  h.view.applyScrollReport(0.1);
  EXPECT_TRUE(h.view.followsLiveOutput());
  h.view.setFollowsLiveOutput(false);
  h.view.applyScrollReport(1.0);
  EXPECT_FALSE(h.view.followsLiveOutput());

  // A reset empties the history, so its report means following.
  h.view.setPreservingLiveTail(false);
  h.view.reset();
  EXPECT_FALSE(h.view.canScroll());
  EXPECT_TRUE(h.view.followsLiveOutput());
  EXPECT_EQ(h.view.screenLineText(0), QString());
  EXPECT_EQ(h.view.cursorPosition(), QPoint(0, 0));
}

TEST(TerminalEmulatorWidgetTest, ColoursAttributesAndCursorMovesLandInTheirCells) {
  TerminalHarness h;
  const QColor ink(0xE8, 0xE8, 0xE8);
  const QColor paper(0x0E, 0x11, 0x16);
  h.view.feed("\x1b[31mR\x1b[0m \x1b[1;44mB\x1b[0m \x1b[38;2;1;2;3mT\x1b[0m \x1b[7mV\x1b[0m \x1b[4mU\x1b[0m plain"
              "\x1b[5;10HX\x1b[2A\x1b[3DY\x1b[H\x1b[2BZ");
  struct Expected {
    int row;
    int column;
    const char* text;
    QColor foreground;
    QColor background;
    bool bold;
    bool underline;
  };
  const Expected cells[] = {
      {0, 0, "R", QColor(0xCC, 0, 0), paper, false, false}, {0, 2, "B", ink, QColor(0x34, 0x65, 0xA4), true, false},
      {0, 4, "T", QColor(1, 2, 3), paper, false, false},    {0, 6, "V", paper, ink, false, false},
      {0, 8, "U", ink, paper, false, true},                 {0, 10, "p", ink, paper, false, false},
      {4, 9, "X", ink, paper, false, false},                {2, 7, "Y", ink, paper, false, false},
      {2, 0, "Z", ink, paper, false, false},
  };
  for (const Expected& expected : cells) {
    const auto cell = h.view.screenCell(expected.row, expected.column);
    const std::string where = std::to_string(expected.row) + "," + std::to_string(expected.column);
    EXPECT_EQ(cell.text.toStdString(), expected.text) << where;
    EXPECT_EQ(cell.foreground, expected.foreground) << where;
    EXPECT_EQ(cell.background, expected.background) << where;
    EXPECT_EQ(cell.bold, expected.bold) << where;
    EXPECT_EQ(cell.underline, expected.underline) << where;
  }
  EXPECT_TRUE(h.view.screenCell(0, 6).reverse);
  EXPECT_EQ(h.view.cursorPosition(), QPoint(1, 2));

  // The palette and the default colours outlive a reset, the view's own or the program's.
  h.view.reset();
  h.view.feed("\x1b" "c\x1b[31mR\x1b[0mx");
  EXPECT_EQ(h.view.screenCell(0, 0).foreground, QColor(0xCC, 0, 0));
  EXPECT_EQ(h.view.screenCell(0, 1).foreground, ink);
  EXPECT_EQ(h.view.screenCell(0, 1).background, paper);
}

TEST(TerminalEmulatorWidgetTest, TextIsShownLiterallyAndUtf8SplitOverTwoFeedsIsOneCharacter) {
  TerminalHarness h;
  h.view.feed("<b>x</b><img src=file:///etc/hostname>\r\n");
  EXPECT_EQ(h.view.screenLineText(0).toStdString(), "<b>x</b><img src=file:///etc/hostname>");

  h.view.feed("\xC3");
  h.view.feed("\xA9|\xF0\x9F");
  h.view.feed("\x98\x80|");
  EXPECT_EQ(h.view.screenLineText(1).toStdString(), "\xC3\xA9|\xF0\x9F\x98\x80|");
  EXPECT_EQ(h.view.screenCell(1, 0).text.toStdString(), "\xC3\xA9");
  EXPECT_EQ(h.view.screenCell(1, 1).text.toStdString(), "|");
  EXPECT_EQ(h.view.screenCell(1, 2).text.toStdString(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(h.view.screenCell(1, 4).text.toStdString(), "|");  // the emoji takes two columns
  EXPECT_EQ(h.view.cursorPosition(), QPoint(5, 1));
}

TEST(TerminalEmulatorWidgetTest, OutputFedBeforeTheViewIsShownKeepsItsWidth) {
  // As the agent panel makes it: a child with no size yet, given its font, fed, then laid out.
  offscreenApplication();
  QWidget panel;
  auto* view = new LiveFollowingTerminalView(&panel);
  QFont font = view->terminalFont();
  font.setPointSize(12);
  view->setTerminalFont(font);
  const std::string wide = "0123456789abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMN";
  view->feedLiveOutput(wide + "\r\n$ ");
  (new QVBoxLayout(&panel))->addWidget(view);
  panel.resize(900, 300);
  panel.show();
  EXPECT_GE(view->columns(), static_cast<int>(wide.size()));
  EXPECT_EQ(view->screenLineText(0).toStdString(), wide);
  EXPECT_EQ(view->screenLineText(1).toStdString(), "$");
}

TEST(TerminalEmulatorWidgetTest, TheHistoryKeepsAtMostItsLimitAndTheViewStaysOnItsLines) {
  TerminalHarness h;
  h.view.setScrollbackLines(10);
  h.view.feed(TerminalHarness::numberedLines(1, 100));
  const int rows = h.view.rows();
  // The screen holds the last rows - 1 lines and the empty line of the cursor.
  const int newestInHistory = 100 - (rows - 1);
  ASSERT_EQ(h.view.scrollbackCount(), 10);
  EXPECT_EQ(h.view.scrollbackLineText(9).toStdString(), "line " + std::to_string(newestInHistory));
  EXPECT_EQ(h.view.scrollbackLineText(0).toStdString(), "line " + std::to_string(newestInHistory - 9));

  h.view.scrollTo(0.5);
  const QString shown = h.view.scrollbackLineText(h.view.topLine());
  h.view.feed(TerminalHarness::numberedLines(101, 103));
  EXPECT_EQ(h.view.scrollbackCount(), 10);
  EXPECT_EQ(h.view.scrollbackLineText(h.view.topLine()), shown);

  h.view.setScrollbackLines(4);
  EXPECT_EQ(h.view.scrollbackCount(), 4);
  EXPECT_LE(h.view.topLine(), 4);
}

TEST(TerminalEmulatorWidgetTest, KeysBecomeTheBytesATerminalProgramExpects) {
  TerminalHarness h;
  struct KeyCase {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::string bytes;
  };
  const KeyCase cases[] = {
      {Qt::Key_Return, Qt::NoModifier, "\r"},      {Qt::Key_Up, Qt::NoModifier, "\x1b[A"},
      {Qt::Key_Down, Qt::NoModifier, "\x1b[B"},    {Qt::Key_Right, Qt::NoModifier, "\x1b[C"},
      {Qt::Key_Left, Qt::NoModifier, "\x1b[D"},    {Qt::Key_Backspace, Qt::NoModifier, "\x7f"},
      {Qt::Key_Tab, Qt::NoModifier, "\t"},         {Qt::Key_Escape, Qt::NoModifier, "\x1b"},
      {Qt::Key_C, Qt::ControlModifier, "\x03"},    {Qt::Key_D, Qt::ControlModifier, "\x04"},
      {Qt::Key_F1, Qt::NoModifier, "\x1bOP"},      {Qt::Key_Delete, Qt::NoModifier, "\x1b[3~"},
  };
  for (const KeyCase& c : cases) {
    h.delegate->sent.clear();
    QTest::keyClick(&h.view, c.key, c.modifiers);
    EXPECT_EQ(h.delegate->sent, c.bytes) << c.key;
  }
  h.delegate->sent.clear();
  QTest::keyClicks(&h.view, "ls ");
  QKeyEvent accented(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf8("\xC3\xA9"));
  QApplication::sendEvent(&h.view, &accented);
  EXPECT_EQ(h.delegate->sent, "ls \xC3\xA9");

  // Application cursor keys, as full-screen programs ask for them.
  h.view.feed("\x1b[?1h");
  h.delegate->sent.clear();
  QTest::keyClick(&h.view, Qt::Key_Up);
  EXPECT_EQ(h.delegate->sent, "\x1bOA");

  // The terminal's answers to a program's queries go the same way.
  h.view.feed("\x1b[3;4H");
  h.delegate->sent.clear();
  h.view.feed("\x1b[6n");
  EXPECT_EQ(h.delegate->sent, "\x1b[3;4R");
}

TEST(TerminalEmulatorWidgetTest, AFocusedTerminalKeepsCtrlLettersFromTheWindowsShortcuts) {
  offscreenApplication();
  QWidget window;
  auto* view = new LiveFollowingTerminalView(&window);
  auto delegate = std::make_shared<RecordingTerminalDelegate>();
  view->setDelegate(delegate);
  int palette = 0;
  int route = 0;
  auto* paletteCommand = new QAction(&window);
  paletteCommand->setShortcut(QKeySequence(QStringLiteral("Ctrl+K")));
  QObject::connect(paletteCommand, &QAction::triggered, [&] { ++palette; });
  auto* routeCommand = new QAction(&window);
  routeCommand->setShortcut(QKeySequence(QStringLiteral("Ctrl+1")));
  QObject::connect(routeCommand, &QAction::triggered, [&] { ++route; });
  window.addActions({paletteCommand, routeCommand});
  window.resize(400, 200);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  view->setFocus();

  QTest::keyClick(view, Qt::Key_K, Qt::ControlModifier);
  QTest::keyClick(view, Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(delegate->sent, "\x0b");
  EXPECT_EQ(palette, 0);
  EXPECT_EQ(route, 1);
}

TEST(TerminalEmulatorWidgetTest, ADragSelectsTextThatStaysSelectedAsOutputScrollsAndCopies) {
  TerminalHarness h;
  h.view.feed("first line here\r\nsecond line\r\nthird");
  const QSizeF cell = h.view.cellSize();
  const auto at = [&](int column, int row) {
    return QPoint(static_cast<int>((column + 0.2) * cell.width()), static_cast<int>((row + 0.5) * cell.height()));
  };
  QTest::mousePress(h.view.viewport(), Qt::LeftButton, Qt::NoModifier, at(6, 1));
  QTest::mouseMove(h.view.viewport(), at(2, 1));
  QTest::mouseMove(h.view.viewport(), at(6, 0));
  QTest::mouseRelease(h.view.viewport(), Qt::LeftButton, Qt::NoModifier, at(6, 0));
  EXPECT_EQ(h.view.selectedText().toStdString(), "line here\nsecond");

  h.view.feed(TerminalHarness::numberedLines(1, 3 * h.view.rows()));
  ASSERT_TRUE(h.view.canScroll());
  EXPECT_EQ(h.view.selectedText().toStdString(), "line here\nsecond");
  h.view.setFocus();
  QTest::keyClick(&h.view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "line here\nsecond");
  EXPECT_TRUE(h.delegate->sent.empty());

  QTest::mouseClick(h.view.viewport(), Qt::LeftButton, Qt::NoModifier, at(3, 3));
  EXPECT_EQ(h.view.selectedText(), QString());
}

TEST(TerminalEmulatorWidgetTest, BellAndCtrlClickOnAnHttpsLinkReachTheDelegate) {
  TerminalHarness h;
  h.view.feed("\a");
  EXPECT_EQ(h.delegate->bells, 1);

  h.view.feed("see https://example.com/a?b=1). or http://example.com or file:///etc/passwd");
  EXPECT_EQ(h.view.linkAt(0, 10), "https://example.com/a?b=1");
  EXPECT_EQ(h.view.linkAt(0, 1), "");
  EXPECT_EQ(h.view.linkAt(0, 40), "");  // http
  EXPECT_EQ(h.view.linkAt(0, 65), "");  // file

  const QSizeF cell = h.view.cellSize();
  const auto at = [&](int column) { return QPoint(static_cast<int>((column + 0.5) * cell.width()), static_cast<int>(cell.height() / 2)); };
  QTest::mouseClick(h.view.viewport(), Qt::LeftButton, Qt::NoModifier, at(10));
  EXPECT_TRUE(h.delegate->links.empty());
  QTest::mouseClick(h.view.viewport(), Qt::LeftButton, Qt::ControlModifier, at(40));
  EXPECT_TRUE(h.delegate->links.empty());
  QTest::mouseClick(h.view.viewport(), Qt::LeftButton, Qt::ControlModifier, at(10));
  EXPECT_EQ(h.delegate->links, std::vector<std::string>{"https://example.com/a?b=1"});
}

TEST(TerminalEmulatorWidgetTest, ScreenshotsFollowingAndScrolledBack) {
  TerminalHarness h;
  std::string output;
  for (int number = 1; number <= 60; ++number) {
    output += "\x1b[32m\xE2\x9C\x93\x1b[0m step " + std::to_string(number) + "  \x1b[1;34mbuild\x1b[0m \x1b[33m" +
              std::to_string(number * 7) + " ms\x1b[0m";
    if (number % 9 == 0) output += "  \x1b[41;97m error \x1b[0m \x1b[4mhttps://example.com/log\x1b[0m";
    output += "\r\n";
  }
  output += "\x1b[1;35m> \x1b[0mclaude";
  h.view.feedLiveOutput(output);
  h.view.setFocus();
  saveScreenshot(&h.view, "kit-terminal-following");
  h.view.scrollTo(0.3);
  EXPECT_FALSE(h.view.followsLiveOutput());
  saveScreenshot(&h.view, "kit-terminal-scrolledback");
}

}  // namespace
}  // namespace tw::testing
