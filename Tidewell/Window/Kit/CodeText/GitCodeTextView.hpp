#pragma once
// A block of monospaced text (a diff, a commit's details, a file) shown read-only but
// selectable, optionally numbered by a ruler, with find hits and a reveal. Callers hand their
// inputs with versions; the view applies only what changed by version, never by comparing
// texts. All positions are UTF-16 indices into the line-break-normalised text.
#include <QPlainTextEdit>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Tidewell/Window/Kit/CodeText/BuiltAttributedText.hpp"
#include "Tidewell/Window/Kit/CodeText/TextRange.hpp"

namespace tw {

class CodeLineNumberRuler;

class GitCodeTextView final : public QPlainTextEdit {
 public:
  struct Inputs {
    BuiltAttributedText attributed;  // empty when there is no text
    std::int64_t version = 0;
    bool showLineNumbers = false;     // read when the view is made
    std::optional<std::vector<int>> lineStarts;  // absent: computed from the text
    bool wrapsLines = false;
    std::vector<TextRange> findMatches;
    std::int64_t findVersion = 0;
    std::optional<TextRange> revealRange;
    std::int64_t revealVersion = 0;
  };

  // What has been applied to the text, per view.
  struct Coordinator {
    std::optional<std::int64_t> appliedVersion;
    std::optional<std::int64_t> appliedFindVersion;
    std::optional<std::int64_t> appliedRevealVersion;
    std::optional<bool> appliedWrap;
    bool hasFindHighlights = false;
    QPointer<CodeLineNumberRuler> ruler;
  };

  // Builds the view and its ruler (when asked) and records the wrap mode; the text comes with
  // the first `apply`. A reveal pending at creation is not carried out.
  explicit GitCodeTextView(const Inputs& inputs, QWidget* parent = nullptr);
  ~GitCodeTextView() override;

  // Applies wrap, text, find hits and reveal, each only when its version changed.
  void apply(const Inputs& inputs);

  const Coordinator& coordinator() const { return coordinator_; }
  // The find hits drawn, in text order; those beyond the text are left out.
  const std::vector<TextRange>& findHighlights() const { return findHighlights_; }
  CodeLineNumberRuler* ruler() const { return coordinator_.ruler; }
  int textLength() const;

  // The rows in sight: the character each begins with and its top in the ruler's coordinates.
  struct VisibleRow {
    int characterIndex = 0;
    qreal top = 0;
    qreal height = 0;
  };
  std::vector<VisibleRow> visibleRows() const;
  // The space between the view's top edge and its first row when scrolled to the start.
  static constexpr int verticalInset = 2;

 protected:
  friend class CodeLineNumberRuler;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyWrapMode(bool wrapsLines);
  void applyText(const Inputs& inputs);
  void applyFindHighlights(const std::vector<TextRange>& matches);
  void paintFindHighlights(const QRect& area);
  void reveal(const TextRange& range);
  void refreshExtraSelections();
  void scrollToStart();
  // Keeps the ruler beside the text at its thickness; the ruler asks when it grows.
  void layOutRuler();

  Coordinator coordinator_;
  std::shared_ptr<QTextDocument> shown_;
  // Hits are painted for the rows in sight only, so thousands of them cost nothing up front.
  std::vector<TextRange> findHighlights_;
  int longestHighlight_ = 0;
  std::optional<QTextEdit::ExtraSelection> flash_;
  std::uint64_t flashGeneration_ = 0;
};

}  // namespace tw
