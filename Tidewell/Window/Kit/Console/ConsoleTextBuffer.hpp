#pragma once
#include <QColor>
#include <QFont>

#include <cstdint>
#include <optional>
#include <vector>

#include "Tidewell/Window/Kit/ConsoleLine.hpp"

class QTextDocument;

namespace tw {

// The text colour of a console line's kind.
QColor consoleColor(ConsoleLine::Kind kind);

// Mirrors a list of console lines into a text document, incrementally: growth appends one batch,
// a trim at the front deletes a prefix, and every entry keeps its lengths so that no text is
// scanned to find where a line starts. Each change is one edit block. GUI thread only.
class ConsoleTextBuffer {
 public:
  struct Entry {
    std::int64_t id = 0;
    int sepLen = 0;   // 0 for the first entry, 1 (a line break) for every other
    int textLen = 0;  // in UTF-16 code units, the document's unit
    std::optional<Instant> ts;
    bool isAppLog = false;
    int highlightedLen = 0;  // characters carrying the highlight background; 0 when not highlighted
    bool operator==(const Entry&) const = default;
  };

  static constexpr double fontPointSize = 11;

  explicit ConsoleTextBuffer(QTextDocument* storage);

  // Brings the document in line with `lines` (ids only grow); true when the text changed.
  bool sync(const std::vector<ConsoleLine>& lines);
  void append(const ConsoleLine* first, const ConsoleLine* last);
  void rebuild(const std::vector<ConsoleLine>& lines);
  // Drops the oldest `count` entries (at most as many as there are).
  void dropFirst(int count);
  // Tints the app-log lines whose time stamp falls in `window`; clears the tint of the others.
  void applyHighlight(const std::optional<ConsoleTimeWindow>& window);

  const std::vector<Entry>& entries() const { return entries_; }
  int highlightedEntries() const { return highlightedEntries_; }
  QTextDocument* storage() const { return storage_; }

  static QColor highlightColor();

 private:
  void clear();

  QTextDocument* storage_;
  std::vector<Entry> entries_;
  int highlightedEntries_ = 0;
  QFont regularFont_;
  QFont boldFont_;
};

}  // namespace tw
