#include "Tidewell/Window/Kit/WebPageOpener.hpp"
#include "Tidewell/Window/Kit/Terminal/TerminalEmulatorWidget.hpp"

#include <vterm.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>
#include <vector>

#include "Tidewell/Bindings/OpenIn.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"

namespace tw {

void TerminalEmulatorDelegate::sizeChanged(TerminalEmulatorWidget&, int, int) {}
void TerminalEmulatorDelegate::send(TerminalEmulatorWidget&, const std::string&) {}
void TerminalEmulatorDelegate::scrolled(TerminalEmulatorWidget&, double) {}
void TerminalEmulatorDelegate::bell(TerminalEmulatorWidget&) { QApplication::beep(); }
void TerminalEmulatorDelegate::requestOpenLink(TerminalEmulatorWidget&, const std::string& link) {
  TerminalEmulatorWidget::openLinkInBrowser(link);
}

namespace {

constexpr char32_t continuation = 0xFFFFFFFF;  // the right half of a wide character

enum CellFlag : std::uint8_t {
  flagBold = 1 << 0,
  flagUnderline = 1 << 1,
  flagItalic = 1 << 2,
  flagReverse = 1 << 3,
  flagDefaultForeground = 1 << 4,
  flagDefaultBackground = 1 << 5,
  flagWide = 1 << 6,
};

// A cell as the history keeps it: far smaller than libvterm's, resolved colours, one combining
// mark at most.
struct StoredCell {
  char32_t character = 0;
  char32_t mark = 0;
  QRgb foreground = 0;
  QRgb background = 0;
  std::uint8_t flags = flagDefaultForeground | flagDefaultBackground;
};
using StoredLine = std::vector<StoredCell>;

bool isBlank(const StoredCell& cell) {
  return (cell.character == 0 || cell.character == U' ') && (cell.flags & flagDefaultBackground) &&
         !(cell.flags & (flagReverse | flagUnderline));
}

QString cellText(const StoredCell& cell) {
  if (cell.character == 0 || cell.character == continuation) return QStringLiteral(" ");
  char32_t text[2] = {cell.character, cell.mark};
  return QString::fromUcs4(text, cell.mark ? 2 : 1);
}

VTermModifier modifiersOf(Qt::KeyboardModifiers modifiers) {
  int result = VTERM_MOD_NONE;
  if (modifiers & Qt::ShiftModifier) result |= VTERM_MOD_SHIFT;
  if (modifiers & Qt::AltModifier) result |= VTERM_MOD_ALT;
  if (modifiers & Qt::ControlModifier) result |= VTERM_MOD_CTRL;
  return static_cast<VTermModifier>(result);
}

VTermKey keyOf(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VTERM_KEY_ENTER;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VTERM_KEY_TAB;
    case Qt::Key_Backspace: return VTERM_KEY_BACKSPACE;
    case Qt::Key_Escape: return VTERM_KEY_ESCAPE;
    case Qt::Key_Up: return VTERM_KEY_UP;
    case Qt::Key_Down: return VTERM_KEY_DOWN;
    case Qt::Key_Left: return VTERM_KEY_LEFT;
    case Qt::Key_Right: return VTERM_KEY_RIGHT;
    case Qt::Key_Insert: return VTERM_KEY_INS;
    case Qt::Key_Delete: return VTERM_KEY_DEL;
    case Qt::Key_Home: return VTERM_KEY_HOME;
    case Qt::Key_End: return VTERM_KEY_END;
    case Qt::Key_PageUp: return VTERM_KEY_PAGEUP;
    case Qt::Key_PageDown: return VTERM_KEY_PAGEDOWN;
    default: break;
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<VTermKey>(VTERM_KEY_FUNCTION(key - Qt::Key_F1 + 1));
  return VTERM_KEY_NONE;
}

// The sixteen ANSI colours, picked to read on a dark background (libvterm's own blue does not).
constexpr QRgb ansiPalette[16] = {
    0x2E3436, 0xCC0000, 0x4E9A06, 0xC4A000, 0x3465A4, 0x75507B, 0x06989A, 0xD3D7CF,
    0x555753, 0xEF2929, 0x8AE234, 0xFCE94F, 0x729FCF, 0xAD7FA8, 0x34E2E2, 0xEEEEEC,
};

// The https address around `column` of a line laid out one character per column, if any.
std::string linkAround(const std::u32string& columns, int column) {
  constexpr std::u32string_view scheme = U"https://";
  auto endsAddress = [](char32_t c) {
    return c <= U' ' || c > 0x7E || c == U'"' || c == U'\'' || c == U'<' || c == U'>' || c == U'`';
  };
  for (std::size_t start = columns.find(scheme); start != std::u32string::npos;
       start = columns.find(scheme, start + 1)) {
    std::size_t end = start;
    while (end < columns.size() && !endsAddress(columns[end])) ++end;
    while (end > start + scheme.size() && std::u32string_view(U".,;:!?)]}").find(columns[end - 1]) != std::u32string_view::npos)
      --end;
    if (static_cast<std::size_t>(column) >= start && static_cast<std::size_t>(column) < end) {
      std::string link;
      for (std::size_t i = start; i < end; ++i) link += static_cast<char>(columns[i]);
      return OpenIn::isWebAddress(link) ? link : std::string();
    }
  }
  return {};
}

}  // namespace

struct TerminalEmulatorWidget::Impl {
  explicit Impl(TerminalEmulatorWidget& owner) : view(owner) {
    terminal = vterm_new(rows, columns);
    vterm_set_utf8(terminal, 1);
    vterm_output_set_callback(terminal, &Impl::onOutput, this);
    screen = vterm_obtain_screen(terminal);
    state = vterm_obtain_state(terminal);
    static const VTermScreenCallbacks callbacks = {
        nullptr,            // damage: the whole viewport is repainted after each feed
        nullptr,            // moverect
        nullptr,            // movecursor
        &Impl::onProperty,  // settermprop
        &Impl::onBell,      // bell
        nullptr,            // resize
        &Impl::onPushLine,  // sb_pushline
        &Impl::onPopLine,   // sb_popline
    };
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    applyColours();
  }

  ~Impl() { vterm_free(terminal); }

  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // libvterm callbacks: they only record; the delegate hears of it once libvterm has returned.
  static void onOutput(const char* bytes, size_t length, void* user) {
    static_cast<Impl*>(user)->pendingOutput.append(bytes, length);
  }
  static int onBell(void* user) {
    static_cast<Impl*>(user)->bellRang = true;
    return 1;
  }
  static int onProperty(VTermProp property, VTermValue* value, void* user) {
    if (property == VTERM_PROP_CURSORVISIBLE) static_cast<Impl*>(user)->cursorVisible = value->boolean != 0;
    return 1;
  }
  static int onPushLine(int columnCount, const VTermScreenCell* cells, void* user) {
    static_cast<Impl*>(user)->pushHistory(columnCount, cells);
    return 1;
  }
  static int onPopLine(int columnCount, VTermScreenCell* cells, void* user) {
    return static_cast<Impl*>(user)->popHistory(columnCount, cells) ? 1 : 0;
  }

  void pushHistory(int columnCount, const VTermScreenCell* cells) {
    StoredLine line;
    line.reserve(static_cast<std::size_t>(columnCount));
    for (int column = 0; column < columnCount; ++column) line.push_back(stored(cells[column]));
    while (!line.empty() && isBlank(line.back())) line.pop_back();
    line.shrink_to_fit();
    history.push_back(std::move(line));
    trimHistory();
  }

  // The view keeps showing the same lines while the oldest ones go.
  void trimHistory() {
    while (static_cast<int>(history.size()) > historyLimit) {
      history.pop_front();
      if (top > 0) --top;
      // The selection is counted over the same lines; one that lost its start goes.
      if (selection) {
        --selection->first.ry();
        --selection->second.ry();
        if (selection->first.y() < 0 || selection->second.y() < 0) selection.reset();
      }
    }
    top = std::min(top, static_cast<int>(history.size()));
  }

  bool popHistory(int columnCount, VTermScreenCell* cells) {
    if (history.empty()) return false;
    const StoredLine line = std::move(history.back());
    history.pop_back();
    top = std::min(top, static_cast<int>(history.size()));
    for (int column = 0; column < columnCount; ++column) {
      VTermScreenCell& cell = cells[column];
      cell = VTermScreenCell{};
      const StoredCell source = static_cast<std::size_t>(column) < line.size() ? line[column] : StoredCell{};
      cell.chars[0] = source.character == continuation ? static_cast<uint32_t>(-1) : source.character;
      if (source.mark) cell.chars[1] = source.mark;
      cell.width = (source.flags & flagWide) ? 2 : 1;
      cell.attrs.bold = (source.flags & flagBold) ? 1 : 0;
      cell.attrs.underline = (source.flags & flagUnderline) ? VTERM_UNDERLINE_SINGLE : VTERM_UNDERLINE_OFF;
      cell.attrs.italic = (source.flags & flagItalic) ? 1 : 0;
      cell.attrs.reverse = (source.flags & flagReverse) ? 1 : 0;
      vterm_color_rgb(&cell.fg, static_cast<uint8_t>(qRed(source.foreground)), static_cast<uint8_t>(qGreen(source.foreground)),
                      static_cast<uint8_t>(qBlue(source.foreground)));
      vterm_color_rgb(&cell.bg, static_cast<uint8_t>(qRed(source.background)), static_cast<uint8_t>(qGreen(source.background)),
                      static_cast<uint8_t>(qBlue(source.background)));
      if (source.flags & flagDefaultForeground) cell.fg.type |= VTERM_COLOR_DEFAULT_FG;
      if (source.flags & flagDefaultBackground) cell.bg.type |= VTERM_COLOR_DEFAULT_BG;
    }
    return true;
  }

  QRgb rgbOf(VTermColor colour) const {
    vterm_screen_convert_color_to_rgb(screen, &colour);
    return qRgb(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
  }

  StoredCell stored(const VTermScreenCell& cell) const {
    StoredCell result;
    result.character = cell.chars[0] == static_cast<uint32_t>(-1) ? continuation : cell.chars[0];
    result.mark = cell.chars[0] && cell.chars[0] != static_cast<uint32_t>(-1) ? cell.chars[1] : 0;
    result.flags = 0;
    if (cell.attrs.bold) result.flags |= flagBold;
    if (cell.attrs.underline) result.flags |= flagUnderline;
    if (cell.attrs.italic) result.flags |= flagItalic;
    if (cell.attrs.reverse) result.flags |= flagReverse;
    if (cell.width > 1) result.flags |= flagWide;
    if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) result.flags |= flagDefaultForeground; else result.foreground = rgbOf(cell.fg);
    if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) result.flags |= flagDefaultBackground; else result.background = rgbOf(cell.bg);
    return result;
  }

  StoredLine screenLine(int row) const {
    StoredLine line(static_cast<std::size_t>(columns));
    VTermScreenCell cell;
    for (int column = 0; column < columns; ++column)
      if (vterm_screen_get_cell(screen, VTermPos{row, column}, &cell)) line[static_cast<std::size_t>(column)] = stored(cell);
    return line;
  }

  // The column boundary and the line of the whole output under a point of the viewport.
  QPoint boundaryAt(QPointF at) const {
    const int column = std::clamp(static_cast<int>(std::lround(at.x() / cellWidth)), 0, columns);
    const int line = std::clamp(top + static_cast<int>(std::floor(at.y() / cellHeight)), 0,
                                static_cast<int>(history.size()) + rows - 1);
    return {column, line};
  }

  // The selection in reading order, start before end; none when it is empty.
  std::optional<std::pair<QPoint, QPoint>> orderedSelection() const {
    if (!selection || selection->first == selection->second) return std::nullopt;
    auto [start, end] = *selection;
    if (std::make_pair(end.y(), end.x()) < std::make_pair(start.y(), start.x())) std::swap(start, end);
    return std::make_pair(start, end);
  }

  // The selected columns of one line: [first, last).
  std::pair<int, int> selectedColumns(int line, const std::pair<QPoint, QPoint>& range) const {
    if (line < range.first.y() || line > range.second.y()) return {0, 0};
    const int first = line == range.first.y() ? range.first.x() : 0;
    const int last = line == range.second.y() ? range.second.x() : columns;
    return {first, last};
  }

  // A line of the whole output: the history first, then the screen.
  StoredLine lineAt(int index) const {
    const int historyCount = static_cast<int>(history.size());
    if (index < historyCount) return history[static_cast<std::size_t>(index)];
    if (index - historyCount < rows) return screenLine(index - historyCount);
    return {};
  }

  static QString lineText(const StoredLine& line) {
    QString text;
    for (const StoredCell& cell : line)
      if (cell.character != continuation) text += cellText(cell);
    while (text.endsWith(QLatin1Char(' '))) text.chop(1);
    return text;
  }

  // Colours as painted: defaults filled in, reverse video applied.
  std::pair<QColor, QColor> coloursOf(const StoredCell& cell) const {
    QColor ink = (cell.flags & flagDefaultForeground) ? foreground : QColor(cell.foreground);
    QColor paper = (cell.flags & flagDefaultBackground) ? background : QColor(cell.background);
    if (cell.flags & flagReverse) std::swap(ink, paper);
    return {ink, paper};
  }

  void applyColours() {
    VTermColor ink;
    VTermColor paper;
    vterm_color_rgb(&ink, static_cast<uint8_t>(foreground.red()), static_cast<uint8_t>(foreground.green()),
                    static_cast<uint8_t>(foreground.blue()));
    vterm_color_rgb(&paper, static_cast<uint8_t>(background.red()), static_cast<uint8_t>(background.green()),
                    static_cast<uint8_t>(background.blue()));
    vterm_state_set_default_colors(state, &ink, &paper);
    for (int index = 0; index < 16; ++index) {
      VTermColor colour;
      vterm_color_rgb(&colour, static_cast<uint8_t>(qRed(ansiPalette[index])), static_cast<uint8_t>(qGreen(ansiPalette[index])),
                      static_cast<uint8_t>(qBlue(ansiPalette[index])));
      vterm_state_set_palette_color(state, index, &colour);
    }
  }

  void applyFont(const QFont& chosen) {
    font = chosen;
    font.setKerning(false);
    font.setStyleHint(QFont::Monospace);
    const QFontMetricsF metrics(font);
    cellWidth = std::max<qreal>(1.0, metrics.horizontalAdvance(QLatin1Char('M')));
    cellHeight = std::max<qreal>(1.0, std::ceil(metrics.height()));
    ascent = metrics.ascent();
    boldFont = font;
    boldFont.setBold(true);
    italicFont = font;
    italicFont.setItalic(true);
    boldItalicFont = boldFont;
    boldItalicFont.setItalic(true);
  }

  const QFont& fontFor(std::uint8_t flags) const {
    if ((flags & flagBold) && (flags & flagItalic)) return boldItalicFont;
    if (flags & flagBold) return boldFont;
    if (flags & flagItalic) return italicFont;
    return font;
  }

  double position() const {
    return history.empty() ? 1.0 : static_cast<double>(top) / static_cast<double>(history.size());
  }

  // Brings the scroll bar in line with the history and the view's top line, then tells the
  // delegate where the view stands when that moved (or always, when asked).
  void syncScrolling(bool alwaysReport) {
    QScrollBar* bar = view.verticalScrollBar();
    syncing = true;
    bar->setRange(0, static_cast<int>(history.size()));
    bar->setPageStep(rows);
    bar->setSingleStep(1);
    bar->setValue(top);
    syncing = false;
    view.viewport()->update();
    const int historyCount = static_cast<int>(history.size());
    if (!alwaysReport && top == reportedTop && historyCount == reportedHistory) return;
    reportedTop = top;
    reportedHistory = historyCount;
    if (auto target = delegate.lock()) target->scrolled(view, position());
  }

  // Answers and typed bytes, and the bell, go out once libvterm has returned.
  void flushEffects() {
    if (!pendingOutput.empty()) {
      std::string bytes;
      bytes.swap(pendingOutput);
      if (auto target = delegate.lock()) target->send(view, bytes);
    }
    if (bellRang) {
      bellRang = false;
      if (auto target = delegate.lock()) target->bell(view);
    }
  }

  // Fits the grid to the viewport; libvterm moves lines to and from the history as rows change.
  // A view not yet shown has no real size: output fed meanwhile keeps the grid it had, rather
  // than being cut to a column or two.
  void fitGrid() {
    if (!view.isVisible()) return;
    const QSize area = view.viewport()->size();
    const int newColumns = std::max(1, static_cast<int>(std::floor(area.width() / cellWidth)));
    const int newRows = std::max(1, static_cast<int>(std::floor(area.height() / cellHeight)));
    if (newColumns == columns && newRows == rows) return;
    const bool atBottom = top >= static_cast<int>(history.size());
    rows = newRows;
    columns = newColumns;
    vterm_set_size(terminal, rows, columns);
    vterm_screen_flush_damage(screen);
    // A view at the live end stays there when lines move between the screen and the history.
    if (atBottom) top = static_cast<int>(history.size());
    top = std::min(top, static_cast<int>(history.size()));
    if (auto target = delegate.lock()) target->sizeChanged(view, columns, rows);
    syncScrolling(false);
  }

  TerminalEmulatorWidget& view;
  VTerm* terminal = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
  std::weak_ptr<TerminalEmulatorDelegate> delegate;

  int rows = 24;
  int columns = 80;
  std::deque<StoredLine> history;
  int historyLimit = defaultScrollbackLines;
  int top = 0;  // the first line shown, counted over the history and then the screen
  int reportedTop = -1;
  int reportedHistory = -1;
  bool syncing = false;

  QFont font;
  QFont boldFont;
  QFont italicFont;
  QFont boldItalicFont;
  qreal cellWidth = 8;
  qreal cellHeight = 16;
  qreal ascent = 12;
  QColor foreground{0xE8, 0xE8, 0xE8};
  QColor background{0x0E, 0x11, 0x16};
  QColor cursorColour{0xB8, 0xC6, 0x6A};
  bool cursorVisible = true;

  std::string pendingOutput;
  bool bellRang = false;

  // Anchor and moving end of the mouse selection: x a column boundary, y a line of the whole output.
  std::optional<std::pair<QPoint, QPoint>> selection;
  bool selecting = false;
};

TerminalEmulatorWidget::TerminalEmulatorWidget(QWidget* parent)
    : QAbstractScrollArea(parent), impl_(std::make_unique<Impl>(*this)) {
  setObjectName(QStringLiteral("terminal-view"));
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  setFrameShape(QFrame::NoFrame);
  // Always shown: a bar that comes and goes would change the columns under a running program.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  viewport()->setCursor(Qt::IBeamCursor);
  QFont font = Theme::fixedPitchFont();
  font.setPointSize(12);
  impl_->applyFont(font);
  impl_->syncScrolling(false);
}

TerminalEmulatorWidget::~TerminalEmulatorWidget() = default;

void TerminalEmulatorWidget::setDelegate(std::weak_ptr<TerminalEmulatorDelegate> delegate) {
  impl_->delegate = std::move(delegate);
}

void TerminalEmulatorWidget::setTerminalFont(const QFont& font) {
  impl_->applyFont(font);
  impl_->fitGrid();
  viewport()->update();
}

QFont TerminalEmulatorWidget::terminalFont() const { return impl_->font; }

void TerminalEmulatorWidget::setScrollbackLines(int lines) {
  impl_->historyLimit = std::max(0, lines);
  impl_->trimHistory();
  impl_->syncScrolling(false);
}

int TerminalEmulatorWidget::scrollbackLines() const { return impl_->historyLimit; }

void TerminalEmulatorWidget::setDefaultColors(const QColor& foreground, const QColor& background) {
  impl_->foreground = foreground;
  impl_->background = background;
  impl_->applyColours();
  viewport()->update();
}

void TerminalEmulatorWidget::setCursorColor(const QColor& colour) {
  impl_->cursorColour = colour;
  viewport()->update();
}

void TerminalEmulatorWidget::feed(std::string_view bytes) {
  if (bytes.empty()) return;
  vterm_input_write(impl_->terminal, bytes.data(), bytes.size());
  vterm_screen_flush_damage(impl_->screen);
  impl_->syncScrolling(false);
  impl_->flushEffects();
}

void TerminalEmulatorWidget::scrollTo(double position) {
  const double clamped = std::clamp(std::isnan(position) ? 1.0 : position, 0.0, 1.0);
  impl_->top = static_cast<int>(std::lround(clamped * static_cast<double>(impl_->history.size())));
  impl_->syncScrolling(true);
}

double TerminalEmulatorWidget::scrollPosition() const { return impl_->position(); }

bool TerminalEmulatorWidget::canScroll() const { return !impl_->history.empty(); }

void TerminalEmulatorWidget::reset() {
  vterm_screen_reset(impl_->screen, 1);
  impl_->applyColours();
  impl_->history.clear();
  impl_->top = 0;
  impl_->selection.reset();
  impl_->selecting = false;
  impl_->cursorVisible = true;
  impl_->pendingOutput.clear();
  impl_->bellRang = false;
  impl_->syncScrolling(true);
}

bool TerminalEmulatorWidget::hasEmulator() const { return impl_->terminal != nullptr; }

int TerminalEmulatorWidget::rows() const { return impl_->rows; }

int TerminalEmulatorWidget::columns() const { return impl_->columns; }

QSizeF TerminalEmulatorWidget::cellSize() const { return {impl_->cellWidth, impl_->cellHeight}; }

int TerminalEmulatorWidget::scrollbackCount() const { return static_cast<int>(impl_->history.size()); }

QString TerminalEmulatorWidget::screenLineText(int row) const {
  if (row < 0 || row >= impl_->rows) return {};
  return Impl::lineText(impl_->screenLine(row));
}

QString TerminalEmulatorWidget::scrollbackLineText(int index) const {
  if (index < 0 || index >= scrollbackCount()) return {};
  return Impl::lineText(impl_->history[static_cast<std::size_t>(index)]);
}

TerminalEmulatorWidget::Cell TerminalEmulatorWidget::screenCell(int row, int column) const {
  Cell result;
  VTermScreenCell raw;
  if (row < 0 || row >= impl_->rows || column < 0 || column >= impl_->columns ||
      !vterm_screen_get_cell(impl_->screen, VTermPos{row, column}, &raw))
    return result;
  const StoredCell cell = impl_->stored(raw);
  result.text = cell.character == continuation ? QString() : cellText(cell);
  std::tie(result.foreground, result.background) = impl_->coloursOf(cell);
  result.bold = cell.flags & flagBold;
  result.underline = cell.flags & flagUnderline;
  result.italic = cell.flags & flagItalic;
  result.reverse = cell.flags & flagReverse;
  return result;
}

QPoint TerminalEmulatorWidget::cursorPosition() const {
  VTermPos position;
  vterm_state_get_cursorpos(impl_->state, &position);
  return {position.col, position.row};
}

int TerminalEmulatorWidget::topLine() const { return impl_->top; }

std::string TerminalEmulatorWidget::linkAt(int viewRow, int column) const {
  const StoredLine line = impl_->lineAt(impl_->top + viewRow);
  std::u32string columns;
  for (const StoredCell& cell : line)
    columns += (cell.character == 0 || cell.character == continuation) ? U' ' : cell.character;
  return linkAround(columns, column);
}

void TerminalEmulatorWidget::openLinkInBrowser(const std::string& link) { openWebPageInBackground(link); }

void TerminalEmulatorWidget::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  impl_->fitGrid();
}

void TerminalEmulatorWidget::scrollContentsBy(int, int) {
  if (impl_->syncing) return;
  impl_->top = std::clamp(verticalScrollBar()->value(), 0, static_cast<int>(impl_->history.size()));
  impl_->syncScrolling(false);
}

void TerminalEmulatorWidget::paintEvent(QPaintEvent*) {
  const Impl& d = *impl_;
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), d.background);
  const int historyCount = static_cast<int>(d.history.size());
  VTermPos cursor;
  vterm_state_get_cursorpos(d.state, &cursor);
  const int cursorRow = historyCount + cursor.row - d.top;

  for (int row = 0; row < d.rows; ++row) {
    const StoredLine line = d.lineAt(d.top + row);
    const qreal y = row * d.cellHeight;
    const int count = static_cast<int>(line.size());
    // Backgrounds, one rectangle per run of the same colour.
    for (int column = 0; column < count;) {
      const StoredCell& cell = line[static_cast<std::size_t>(column)];
      const bool painted = !(cell.flags & flagDefaultBackground) || (cell.flags & flagReverse);
      const QColor paper = d.coloursOf(cell).second;
      int end = column + 1;
      while (end < count && d.coloursOf(line[static_cast<std::size_t>(end)]).second == paper &&
             (!(line[static_cast<std::size_t>(end)].flags & flagDefaultBackground) ||
              (line[static_cast<std::size_t>(end)].flags & flagReverse)) == painted)
        ++end;
      if (painted) painter.fillRect(QRectF(column * d.cellWidth, y, (end - column) * d.cellWidth, d.cellHeight), paper);
      column = end;
    }
    // Text, one run per colour and style so a monospaced face lands on the grid.
    for (int column = 0; column < count;) {
      const StoredCell& cell = line[static_cast<std::size_t>(column)];
      if (cell.character == 0 || cell.character == continuation || cell.character == U' ') {
        if (cell.flags & flagUnderline) {
          painter.setPen(d.coloursOf(cell).first);
          painter.drawLine(QPointF(column * d.cellWidth, y + d.ascent + 1), QPointF((column + 1) * d.cellWidth, y + d.ascent + 1));
        }
        ++column;
        continue;
      }
      const std::uint8_t style = cell.flags & (flagBold | flagItalic | flagUnderline);
      const QColor ink = d.coloursOf(cell).first;
      QString run = cellText(cell);
      int end = column + ((cell.flags & flagWide) ? 2 : 1);
      if (!(cell.flags & flagWide) && !cell.mark) {
        while (end < count) {
          const StoredCell& next = line[static_cast<std::size_t>(end)];
          if ((next.flags & flagWide) || next.mark || next.character == continuation ||
              (next.flags & (flagBold | flagItalic | flagUnderline)) != style || d.coloursOf(next).first != ink)
            break;
          run += cellText(next);
          ++end;
        }
      }
      painter.setFont(d.fontFor(style));
      painter.setPen(ink);
      painter.drawText(QPointF(column * d.cellWidth, y + d.ascent), run);
      if (style & flagUnderline)
        painter.drawLine(QPointF(column * d.cellWidth, y + d.ascent + 1), QPointF(end * d.cellWidth, y + d.ascent + 1));
      column = end;
    }
  }

  if (const auto range = d.orderedSelection()) {
    QColor highlight = d.cursorColour;
    highlight.setAlpha(90);
    for (int row = 0; row < d.rows; ++row) {
      const auto [first, last] = d.selectedColumns(d.top + row, *range);
      if (last > first)
        painter.fillRect(QRectF(first * d.cellWidth, row * d.cellHeight, (last - first) * d.cellWidth, d.cellHeight), highlight);
    }
  }

  if (d.cursorVisible && cursorRow >= 0 && cursorRow < d.rows) {
    const QRectF box(cursor.col * d.cellWidth, cursorRow * d.cellHeight, d.cellWidth, d.cellHeight);
    if (hasFocus()) {
      painter.fillRect(box, d.cursorColour);
      const StoredLine line = d.screenLine(cursor.row);
      if (cursor.col < static_cast<int>(line.size())) {
        const StoredCell& cell = line[static_cast<std::size_t>(cursor.col)];
        if (cell.character && cell.character != continuation) {
          painter.setFont(d.fontFor(cell.flags & (flagBold | flagItalic)));
          painter.setPen(d.background);
          painter.drawText(QPointF(box.left(), box.top() + d.ascent), cellText(cell));
        }
      }
    } else {
      painter.setPen(d.cursorColour);
      painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    }
  }
}

void TerminalEmulatorWidget::keyPressEvent(QKeyEvent* event) {
  Impl& d = *impl_;
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  const bool control = modifiers & Qt::ControlModifier;
  const bool shift = modifiers & Qt::ShiftModifier;
  const int key = event->key();

  // The history moves under Shift+Page Up/Down; the program never sees those.
  if (shift && !control && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
    d.top = std::clamp(d.top + (key == Qt::Key_PageUp ? -d.rows : d.rows), 0, static_cast<int>(d.history.size()));
    d.syncScrolling(false);
    return;
  }
  if (control && shift && key == Qt::Key_C) {
    if (const QString text = selectedText(); !text.isEmpty()) QApplication::clipboard()->setText(text);
    return;
  }
  if (control && shift && key == Qt::Key_V) {
    const QString text = QApplication::clipboard()->text();
    vterm_keyboard_start_paste(d.terminal);
    for (const char32_t character : text.toUcs4()) vterm_keyboard_unichar(d.terminal, character, VTERM_MOD_NONE);
    vterm_keyboard_end_paste(d.terminal);
    d.flushEffects();
    return;
  }

  const VTermModifier modifier = modifiersOf(modifiers);
  if (const VTermKey special = keyOf(key); special != VTERM_KEY_NONE) {
    const int withShift = key == Qt::Key_Backtab ? (modifier | VTERM_MOD_SHIFT) : modifier;
    vterm_keyboard_key(d.terminal, special, static_cast<VTermModifier>(withShift));
  } else if (control && key >= Qt::Key_A && key <= Qt::Key_Z) {
    // By key, not by text: the platform may already have made the text a control character.
    vterm_keyboard_unichar(d.terminal, static_cast<uint32_t>(U'a' + (key - Qt::Key_A)), modifier);
  } else if (control && (key == Qt::Key_BracketLeft || key == Qt::Key_Backslash || key == Qt::Key_BracketRight ||
                         key == Qt::Key_AsciiCircum || key == Qt::Key_Underscore || key == Qt::Key_Space)) {
    vterm_keyboard_unichar(d.terminal, static_cast<uint32_t>(key), modifier);
  } else if (!event->text().isEmpty()) {
    for (const char32_t character : event->text().toUcs4())
      vterm_keyboard_unichar(d.terminal, character, static_cast<VTermModifier>(modifier & ~VTERM_MOD_CTRL));
  } else {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  event->accept();
  // Typing brings the live end back into view, as in any terminal.
  if (!d.pendingOutput.empty() && d.top < static_cast<int>(d.history.size())) scrollTo(1.0);
  d.flushEffects();
}

void TerminalEmulatorWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  if (!(event->modifiers() & Qt::ControlModifier)) {
    const QPoint at = impl_->boundaryAt(event->position());
    impl_->selection = std::make_pair(at, at);
    impl_->selecting = true;
    viewport()->update();
  }
  event->accept();
}

void TerminalEmulatorWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!impl_->selecting || !impl_->selection) return QAbstractScrollArea::mouseMoveEvent(event);
  impl_->selection->second = impl_->boundaryAt(event->position());
  viewport()->update();
  event->accept();
}

QString TerminalEmulatorWidget::selectedText() const {
  const auto range = impl_->orderedSelection();
  if (!range) return {};
  QStringList lines;
  for (int line = range->first.y(); line <= range->second.y(); ++line) {
    const StoredLine cells = impl_->lineAt(line);
    const auto [first, last] = impl_->selectedColumns(line, *range);
    QString text;
    for (int column = first; column < last && column < static_cast<int>(cells.size()); ++column)
      if (cells[static_cast<std::size_t>(column)].character != continuation) text += cellText(cells[static_cast<std::size_t>(column)]);
    while (text.endsWith(QLatin1Char(' '))) text.chop(1);
    lines.append(text);
  }
  return lines.join(QLatin1Char('\n'));
}

void TerminalEmulatorWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
    const QPointF at = event->position();
    const std::string link =
        linkAt(static_cast<int>(at.y() / impl_->cellHeight), static_cast<int>(at.x() / impl_->cellWidth));
    if (!link.empty()) {
      if (auto target = impl_->delegate.lock()) {
        target->requestOpenLink(*this, link);
      } else {
        openLinkInBrowser(link);
      }
    }
  }
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
  if (impl_->selecting) {
    impl_->selecting = false;
    if (!impl_->orderedSelection()) {
      impl_->selection.reset();
    } else if (QApplication::clipboard()->supportsSelection()) {
      QApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
    }
    viewport()->update();
  }
  event->accept();
}

void TerminalEmulatorWidget::focusInEvent(QFocusEvent* event) {
  vterm_state_focus_in(impl_->state);
  impl_->flushEffects();
  viewport()->update();
  QAbstractScrollArea::focusInEvent(event);
}

void TerminalEmulatorWidget::focusOutEvent(QFocusEvent* event) {
  vterm_state_focus_out(impl_->state);
  impl_->flushEffects();
  viewport()->update();
  QAbstractScrollArea::focusOutEvent(event);
}

bool TerminalEmulatorWidget::focusNextPrevChild(bool) { return false; }

bool TerminalEmulatorWidget::event(QEvent* event) {
  // The window's Ctrl shortcuts would take the control keys a shell lives on (Ctrl+C, Ctrl+K,
  // Ctrl+R): while the terminal has focus it keeps typing, Escape and Ctrl+letter; Ctrl with
  // digits, Tab or Shift stays with the window (Ctrl+Shift+V pastes here).
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool control = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const int code = key->key();
    const bool controlKey = (code >= Qt::Key_A && code <= Qt::Key_Z) || code == Qt::Key_BracketLeft ||
                            code == Qt::Key_Backslash || code == Qt::Key_BracketRight || code == Qt::Key_Space;
    const bool claimed = control ? (!shift && controlKey) || (shift && (code == Qt::Key_V || code == Qt::Key_C))
                                 : (keyOf(code) != VTERM_KEY_NONE && code != Qt::Key_Backtab) || !key->text().isEmpty();
    if (claimed) {
      event->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

}  // namespace tw
