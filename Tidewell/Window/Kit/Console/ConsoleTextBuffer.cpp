#include "Tidewell/Window/Kit/Console/ConsoleTextBuffer.hpp"

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "Tidewell/Window/Kit/FixedPitchFont.hpp"

namespace tw {

namespace {

QColor rgb(double red, double green, double blue) { return QColor::fromRgbF(float(red), float(green), float(blue)); }

// The document turns a CR LF pair into one block break: store it as a lone LF so that the
// entry's length is the document's length.
QString documentText(const std::string& text) {
  QString shown = QString::fromStdString(text);
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return shown;
}

}  // namespace

QColor consoleColor(ConsoleLine::Kind kind) {
  switch (kind) {
    case ConsoleLine::Kind::stdOut: return rgb(0.85, 0.85, 0.85);
    case ConsoleLine::Kind::stdErr: return rgb(0.94, 0.63, 0.45);
    case ConsoleLine::Kind::meta: return rgb(0.45, 0.45, 0.45);
    case ConsoleLine::Kind::status: return rgb(0.45, 0.70, 0.95);
    case ConsoleLine::Kind::progress: return rgb(0.722, 0.776, 0.416);
    case ConsoleLine::Kind::jank: return rgb(0.95, 0.78, 0.34);
    case ConsoleLine::Kind::done: return rgb(0.49, 0.79, 0.52);
    case ConsoleLine::Kind::error: return rgb(0.92, 0.45, 0.45);
  }
  return rgb(0.85, 0.85, 0.85);
}

// The system yellow at 16 %.
QColor ConsoleTextBuffer::highlightColor() { return QColor(255, 214, 10, 41); }

ConsoleTextBuffer::ConsoleTextBuffer(QTextDocument* storage) : storage_(storage) {
  regularFont_ = Theme::fixedPitchFont();
  regularFont_.setPointSizeF(fontPointSize);
  regularFont_.setWeight(QFont::Normal);
  boldFont_ = regularFont_;
  boldFont_.setWeight(QFont::Bold);
}

bool ConsoleTextBuffer::sync(const std::vector<ConsoleLine>& lines) {
  if (lines.empty()) {
    if (entries_.empty()) return false;
    clear();
    return true;
  }
  if (entries_.empty()) {
    append(lines.data(), lines.data() + lines.size());
    return true;
  }
  const std::size_t count = entries_.size();
  const std::int64_t firstID = lines.front().id;
  if (entries_.front().id == firstID) {
    if (lines.size() >= count && lines[count - 1].id == entries_.back().id) {
      if (lines.size() == count) return false;
      append(lines.data() + count, lines.data() + lines.size());
    } else {
      rebuild(lines);
    }
    return true;
  }
  if (entries_.front().id < firstID) {
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.id == firstID; });
    if (found == entries_.end()) {
      rebuild(lines);
      return true;
    }
    const std::size_t dropped = static_cast<std::size_t>(found - entries_.begin());
    const std::size_t kept = count - dropped;
    if (lines.size() < kept || lines[kept - 1].id != entries_.back().id) {
      rebuild(lines);
      return true;
    }
    dropFirst(static_cast<int>(dropped));
    if (lines.size() > entries_.size()) append(lines.data() + entries_.size(), lines.data() + lines.size());
    return true;
  }
  rebuild(lines);
  return true;
}

void ConsoleTextBuffer::append(const ConsoleLine* first, const ConsoleLine* last) {
  if (first == last) return;
  QTextCursor cursor(storage_);
  cursor.beginEditBlock();
  cursor.movePosition(QTextCursor::End);
  // Neighbouring lines of one kind share their look: they go in as one run of text.
  QString run;
  ConsoleLine::Kind runKind = first->kind;
  auto insertRun = [&] {
    if (run.isEmpty()) return;
    QTextCharFormat format;
    format.setFont(runKind == ConsoleLine::Kind::jank ? boldFont_ : regularFont_);
    format.setForeground(consoleColor(runKind));
    cursor.insertText(run, format);
    run.clear();
  };
  for (const ConsoleLine* line = first; line != last; ++line) {
    if (line->kind != runKind) {
      insertRun();
      runKind = line->kind;
    }
    const int sepLen = entries_.empty() ? 0 : 1;
    const QString text = documentText(line->text);
    if (sepLen == 1) run += QLatin1Char('\n');
    run += text;
    entries_.push_back(Entry{line->id, sepLen, static_cast<int>(text.size()), line->ts, line->isAppLog(), 0});
  }
  insertRun();
  cursor.endEditBlock();
}

void ConsoleTextBuffer::rebuild(const std::vector<ConsoleLine>& lines) {
  clear();
  append(lines.data(), lines.data() + lines.size());
}

void ConsoleTextBuffer::clear() {
  entries_.clear();
  highlightedEntries_ = 0;
  QTextCursor cursor(storage_);
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.removeSelectedText();
  cursor.endEditBlock();
}

void ConsoleTextBuffer::dropFirst(int count) {
  if (count <= 0) return;
  count = std::min(count, static_cast<int>(entries_.size()));
  int removed = 0;
  for (int index = 0; index < count; ++index) {
    const Entry& entry = entries_[static_cast<std::size_t>(index)];
    removed += entry.sepLen + entry.textLen;
    if (entry.highlightedLen > 0) --highlightedEntries_;
  }
  entries_.erase(entries_.begin(), entries_.begin() + count);
  if (!entries_.empty() && entries_.front().sepLen == 1) {
    entries_.front().sepLen = 0;
    removed += 1;  // the new first line loses its leading break
  }
  QTextCursor cursor(storage_);
  cursor.beginEditBlock();
  cursor.setPosition(0);
  cursor.setPosition(removed, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  cursor.endEditBlock();
}

void ConsoleTextBuffer::applyHighlight(const std::optional<ConsoleTimeWindow>& window) {
  if (!window && highlightedEntries_ == 0) return;
  QTextCursor cursor(storage_);
  cursor.beginEditBlock();
  QTextCharFormat tinted;
  tinted.setBackground(highlightColor());
  QTextCharFormat plain;
  plain.setBackground(Qt::NoBrush);
  int offset = 0;
  const std::size_t count = entries_.size();
  for (std::size_t index = 0; index < count; ++index) {
    Entry& entry = entries_[index];
    int target = 0;
    if (window && entry.isAppLog && entry.ts && window->contains(*entry.ts)) {
      target = entry.textLen + (index + 1 < count ? 1 : 0);
    }
    if (target != entry.highlightedLen) {
      const int start = offset + entry.sepLen;
      cursor.setPosition(start);
      cursor.setPosition(start + std::max(target, entry.highlightedLen), QTextCursor::KeepAnchor);
      cursor.mergeCharFormat(plain);
      if (target > 0) {
        cursor.setPosition(start);
        cursor.setPosition(start + target, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(tinted);
      }
      if (target > 0 && entry.highlightedLen == 0) ++highlightedEntries_;
      if (target == 0 && entry.highlightedLen > 0) --highlightedEntries_;
      entry.highlightedLen = target;
    }
    offset += entry.sepLen + entry.textLen;
  }
  cursor.endEditBlock();
}

}  // namespace tw
