#pragma once
// A terminal emulator in a widget: libvterm keeps the screen, this widget keeps the scroll-back,
// paints the cells and turns key presses into the bytes a terminal program expects. It owns no
// process: the bytes to show come in through `feed`, the bytes typed go out through the delegate.
#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>

#include <memory>
#include <string>
#include <string_view>

namespace tw {

class TerminalEmulatorWidget;

// What the emulator tells its owner. Held weakly by the widget; every call is on the GUI thread.
class TerminalEmulatorDelegate {
 public:
  virtual ~TerminalEmulatorDelegate() = default;
  // The grid now has this many columns and rows (after a resize or a font change).
  virtual void sizeChanged(TerminalEmulatorWidget& source, int columns, int rows);
  // Bytes for the program: typed keys, a paste, or the terminal's answers to its queries.
  virtual void send(TerminalEmulatorWidget& source, const std::string& bytes);
  // Where the view now stands in the history: 0.0 at its top, 1.0 at the live bottom.
  virtual void scrolled(TerminalEmulatorWidget& source, double position);
  // The program rang the bell: the system beep.
  virtual void bell(TerminalEmulatorWidget& source);
  // The user asked to open a link shown in the terminal: the browser, for https only.
  virtual void requestOpenLink(TerminalEmulatorWidget& source, const std::string& link);
};

class TerminalEmulatorWidget : public QAbstractScrollArea {
  Q_OBJECT
 public:
  // One cell as drawn: its text, colours after reverse video, and the attributes that change
  // how it is painted.
  struct Cell {
    QString text;
    QColor foreground;
    QColor background;
    bool bold = false;
    bool underline = false;
    bool italic = false;
    bool reverse = false;
  };

  static constexpr int defaultScrollbackLines = 5000;

  explicit TerminalEmulatorWidget(QWidget* parent = nullptr);
  ~TerminalEmulatorWidget() override;

  void setDelegate(std::weak_ptr<TerminalEmulatorDelegate> delegate);

  void setTerminalFont(const QFont& font);
  QFont terminalFont() const;
  // At most this many lines above the screen; older ones are dropped.
  void setScrollbackLines(int lines);
  int scrollbackLines() const;
  void setDefaultColors(const QColor& foreground, const QColor& background);
  void setCursorColor(const QColor& colour);

  // Runs bytes from the program through the emulator. A sequence split over two calls is
  // completed by the second. The view keeps its place in the history; see `scrollTo`.
  void feed(std::string_view bytes);
  // Moves the view to a relative place in the history (clamped to 0..1, 1.0 the live bottom)
  // and reports where it ended up.
  void scrollTo(double position);
  double scrollPosition() const;
  // Whether any history lies above the screen.
  bool canScroll() const;
  // Back to the initial state: empty screen, no history, cursor home, default modes.
  void reset();
  bool hasEmulator() const;

  int rows() const;
  int columns() const;
  // The size of one cell in the viewport, in pixels.
  QSizeF cellSize() const;

  // What is shown, for the accessibility layer and for checks: a screen row or a history line
  // (0 the oldest), trailing blanks removed; a single cell; the cursor's row and column.
  int scrollbackCount() const;
  QString screenLineText(int row) const;
  QString scrollbackLineText(int index) const;
  Cell screenCell(int row, int column) const;
  QPoint cursorPosition() const;
  // The history line (or screen row, counted after the history) at the top of the view.
  int topLine() const;

  // What the mouse has selected, lines joined by a line feed, trailing blanks removed;
  // Ctrl+Shift+C copies it.
  QString selectedText() const;

  // The https link under a cell of the view, if any.
  std::string linkAt(int viewRow, int column) const;
  // The default answer to a link request: the browser, off the GUI thread, https only.
  static void openLinkInBrowser(const std::string& link);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool event(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  friend struct Impl;
};

}  // namespace tw
