#include "Tidewell/Window/Kit/CodeText/GitCodeTextView.hpp"

#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <utility>

#include "Tidewell/Window/Kit/CodeText/CodeLineNumberRuler.hpp"
#include "Tidewell/Window/Kit/CodeText/CodeTextBuilding.hpp"
#include "Tidewell/Window/Kit/CodeText/CodeTextStyles.hpp"

namespace tw {

namespace {

constexpr int revealFlashMs = 700;

QTextEdit::ExtraSelection highlight(QTextDocument* document, const TextRange& range, const QColor& colour) {
  QTextEdit::ExtraSelection selection;
  selection.cursor = QTextCursor(document);
  selection.cursor.setPosition(range.location);
  selection.cursor.setPosition(range.end(), QTextCursor::KeepAnchor);
  selection.format.setBackground(colour);
  return selection;
}

// A document another holder keeps is given a fresh layout, so nothing in it still points at
// this view once the view has let it go.
void letGo(std::shared_ptr<QTextDocument> document) {
  if (document && document.use_count() > 1) document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
}

}  // namespace

GitCodeTextView::GitCodeTextView(const Inputs& inputs, QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName(QStringLiteral("code-text-view"));
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Read-only text shows its selection, never a caret.
  setCursorWidth(0);
  setUndoRedoEnabled(false);
  setFrameShape(QFrame::NoFrame);
  setFont(CodeTextStyles::codeFont());
  document()->setDocumentMargin(6);
  // No background of its own: the pane behind shows through.
  setBackgroundVisible(false);
  viewport()->setAutoFillBackground(false);
  QPalette transparent = palette();
  transparent.setColor(QPalette::Base, Qt::transparent);
  setPalette(transparent);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

  coordinator_.appliedRevealVersion = inputs.revealVersion;
  if (inputs.showLineNumbers) coordinator_.ruler = new CodeLineNumberRuler(this);
  layOutRuler();
  applyWrapMode(inputs.wrapsLines);
  coordinator_.appliedWrap = inputs.wrapsLines;
}

GitCodeTextView::~GitCodeTextView() {
  setExtraSelections({});
  setDocument(nullptr);
  letGo(std::move(shown_));
}

void GitCodeTextView::apply(const Inputs& inputs) {
  if (!coordinator_.appliedWrap || *coordinator_.appliedWrap != inputs.wrapsLines) {
    coordinator_.appliedWrap = inputs.wrapsLines;
    applyWrapMode(inputs.wrapsLines);
    if (coordinator_.ruler) coordinator_.ruler->update();
    scrollToStart();
  }

  const bool textChanged = !coordinator_.appliedVersion || *coordinator_.appliedVersion != inputs.version;
  if (textChanged) {
    coordinator_.appliedVersion = inputs.version;
    applyText(inputs);
  }
  if (textChanged || !coordinator_.appliedFindVersion || *coordinator_.appliedFindVersion != inputs.findVersion) {
    coordinator_.appliedFindVersion = inputs.findVersion;
    if (!inputs.findMatches.empty() || coordinator_.hasFindHighlights) {
      applyFindHighlights(inputs.findMatches);
      coordinator_.hasFindHighlights = !inputs.findMatches.empty();
    }
  }

  if (!coordinator_.appliedRevealVersion || *coordinator_.appliedRevealVersion != inputs.revealVersion) {
    coordinator_.appliedRevealVersion = inputs.revealVersion;
    // A range beyond the text is dropped; the request still counts as handled.
    if (inputs.revealRange && inputs.revealRange->fitsIn(textLength())) reveal(*inputs.revealRange);
  }
}

int GitCodeTextView::textLength() const { return document()->characterCount() - 1; }

std::vector<GitCodeTextView::VisibleRow> GitCodeTextView::visibleRows() const {
  std::vector<VisibleRow> rows;
  QTextBlock block = firstVisibleBlock();
  if (!block.isValid()) return rows;
  const QPointF offset = contentOffset();
  qreal top = blockBoundingGeometry(block).translated(offset).top();
  const qreal bottom = viewport()->height();
  while (block.isValid() && top <= bottom) {
    const qreal height = blockBoundingRect(block).height();
    if (block.isVisible()) {
      const QTextLayout* layout = block.layout();
      if (layout && layout->lineCount() > 0) {
        for (int index = 0; index < layout->lineCount(); ++index) {
          const QTextLine line = layout->lineAt(index);
          rows.push_back({block.position() + line.textStart(), top + line.y() + verticalInset, line.height()});
        }
      } else {
        rows.push_back({block.position(), top + verticalInset, height});
      }
    }
    top += height;
    block = block.next();
  }
  return rows;
}

void GitCodeTextView::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  layOutRuler();
}

void GitCodeTextView::applyWrapMode(bool wrapsLines) {
  if (wrapsLines) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  } else {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }
}

void GitCodeTextView::applyText(const Inputs& inputs) {
  // The flash holds a cursor into the outgoing document.
  findHighlights_.clear();
  flash_.reset();
  setExtraSelections({});

  // The ruler takes its width first: a narrower text area relays out only the outgoing text.
  if (coordinator_.ruler && inputs.lineStarts) coordinator_.ruler->setLineStarts(*inputs.lineStarts);

  std::shared_ptr<QTextDocument> next = inputs.attributed.value;
  if (!next || next->thread() != thread()) next = buildPlainText(QString()).value;
  if (!qobject_cast<QPlainTextDocumentLayout*>(next->documentLayout()))
    next->setDocumentLayout(new QPlainTextDocumentLayout(next.get()));
  std::shared_ptr<QTextDocument> previous = std::exchange(shown_, next);
  setDocument(next.get());
  if (previous != next) letGo(std::move(previous));

  setTextCursor(QTextCursor(document()));
  if (coordinator_.ruler && !inputs.lineStarts) coordinator_.ruler->setLineStarts(computeLineStarts(toPlainText()));
  scrollToStart();
}

void GitCodeTextView::applyFindHighlights(const std::vector<TextRange>& matches) {
  // One pass over the hits: the common case (all inside, in order) is then a plain copy.
  const int length = textLength();
  bool allFit = true;
  bool ordered = true;
  int longest = 0;
  int previous = 0;
  for (const TextRange& match : matches) {
    const bool fits = match.fitsIn(length);
    allFit = allFit && fits;
    if (fits) longest = std::max(longest, match.length);
    ordered = ordered && match.location >= previous;
    previous = match.location;
  }
  if (allFit) {
    findHighlights_ = matches;
  } else {
    findHighlights_.clear();
    std::copy_if(matches.begin(), matches.end(), std::back_inserter(findHighlights_),
                 [length](const TextRange& match) { return match.fitsIn(length); });
  }
  longestHighlight_ = longest;
  if (!ordered)
    std::stable_sort(findHighlights_.begin(), findHighlights_.end(),
                     [](const TextRange& a, const TextRange& b) { return a.location < b.location; });
  viewport()->update();
}

void GitCodeTextView::paintEvent(QPaintEvent* event) {
  if (!findHighlights_.empty()) paintFindHighlights(event->rect());
  QPlainTextEdit::paintEvent(event);
}

// Fills behind the text of every hit in the rows the area shows.
void GitCodeTextView::paintFindHighlights(const QRect& area) {
  QPainter painter(viewport());
  const QColor colour = CodeTextStyles::findHighlightColour();
  const QPointF offset = contentOffset();
  for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
    const QRectF box = blockBoundingGeometry(block).translated(offset);
    if (box.top() > area.bottom()) break;
    if (!block.isVisible() || box.bottom() < area.top()) continue;
    const int blockStart = block.position();
    const int blockEnd = blockStart + block.length() - 1;
    auto match = std::lower_bound(findHighlights_.begin(), findHighlights_.end(), blockStart - longestHighlight_,
                                  [](const TextRange& range, int location) { return range.location < location; });
    const QTextLayout* layout = block.layout();
    for (; match != findHighlights_.end() && match->location <= blockEnd; ++match) {
      const int from = std::max(match->location, blockStart) - blockStart;
      const int to = std::min(match->end(), blockEnd) - blockStart;
      if (match->end() <= blockStart || from >= to) continue;
      for (int index = 0; index < layout->lineCount(); ++index) {
        const QTextLine line = layout->lineAt(index);
        const int start = std::max(from, line.textStart());
        const int end = std::min(to, line.textStart() + line.textLength());
        if (start >= end) continue;
        const qreal left = line.cursorToX(start);
        const qreal right = line.cursorToX(end);
        painter.fillRect(QRectF(box.left() + left, box.top() + line.y(), right - left, line.height()), colour);
      }
    }
  }
}

void GitCodeTextView::reveal(const TextRange& range) {
  QTextCursor cursor(document());
  cursor.setPosition(range.location);
  setTextCursor(cursor);
  ensureCursorVisible();
  cursor.setPosition(range.end(), QTextCursor::KeepAnchor);
  setTextCursor(cursor);
  ensureCursorVisible();
  // The flash stands in for a find indicator: the range lights up, then fades back.
  flash_ = highlight(document(), range, CodeTextStyles::revealFlashColour());
  refreshExtraSelections();
  const std::uint64_t generation = ++flashGeneration_;
  QTimer::singleShot(revealFlashMs, this, [this, generation] {
    if (generation != flashGeneration_ || !flash_) return;
    flash_.reset();
    refreshExtraSelections();
  });
}

void GitCodeTextView::refreshExtraSelections() {
  QList<QTextEdit::ExtraSelection> selections;
  if (flash_) selections.append(*flash_);
  setExtraSelections(selections);
}

void GitCodeTextView::scrollToStart() {
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
}

void GitCodeTextView::layOutRuler() {
  CodeLineNumberRuler* ruler = coordinator_.ruler;
  const int thickness = ruler ? ruler->ruleThickness() : 0;
  setViewportMargins(thickness, verticalInset, 0, verticalInset);
  if (!ruler) return;
  const QRect contents = contentsRect();
  ruler->setGeometry(contents.left(), contents.top(), thickness, contents.height());
  ruler->update();
}

}  // namespace tw
