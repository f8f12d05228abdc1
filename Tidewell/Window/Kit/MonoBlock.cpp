#include "Tidewell/Window/Kit/MonoBlock.hpp"

#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>

#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

MonoBlock::MonoBlock(const QString& text, int maxHeight, QWidget* parent)
    : QPlainTextEdit(parent), maxHeight_(maxHeight) {
  setObjectName(QStringLiteral("mono-block"));
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont font = Theme::codeValueFont();
  font.setPointSizeF(11);
  setFont(font);
  setPlainText(text);
  document()->setDocumentMargin(8);
  setFrameShape(QFrame::NoFrame);
  setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgba(128,128,128,0.07); border-radius: 6px; }"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(boxHeight());
}

int MonoBlock::boxHeight() const {
  const int lines = std::max(1, document()->blockCount());
  const int content = lines * (fontMetrics().lineSpacing() + 1) + 2 * static_cast<int>(document()->documentMargin()) +
                      2 * frameWidth() + horizontalScrollBar()->sizeHint().height();
  return std::min(content, maxHeight_);
}

QSize MonoBlock::sizeHint() const { return {QPlainTextEdit::sizeHint().width(), boxHeight()}; }

}  // namespace tw
