#include "Tidewell/Window/Kit/CodeText/GitCodeTextView.hpp"

#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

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
  // Highlights hold cursors into the outgoing document.
  findSelections_.clear();
  flash_.reset();
  setExtraSelections({});

  std::shared_ptr<QTextDocument> next = inputs.attributed.value;
  if (!next || next->thread() != thread()) next = buildPlainText(QString()).value;
  if (!qobject_cast<QPlainTextDocumentLayout*>(next->documentLayout()))
    next->setDocumentLayout(new QPlainTextDocumentLayout(next.get()));
  std::shared_ptr<QTextDocument> previous = std::exchange(shown_, next);
  setDocument(next.get());
  if (previous != next) letGo(std::move(previous));

  setTextCursor(QTextCursor(document()));
  if (coordinator_.ruler)
    coordinator_.ruler->setLineStarts(inputs.lineStarts ? *inputs.lineStarts : computeLineStarts(toPlainText()));
  scrollToStart();
}

void GitCodeTextView::applyFindHighlights(const std::vector<TextRange>& matches) {
  findSelections_.clear();
  const int length = textLength();
  const QColor colour = CodeTextStyles::findHighlightColour();
  for (const TextRange& match : matches)
    if (match.fitsIn(length)) findSelections_.append(highlight(document(), match, colour));
  refreshExtraSelections();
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
  QList<QTextEdit::ExtraSelection> selections = findSelections_;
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
