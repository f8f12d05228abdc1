#include "Tidewell/Window/Kit/DiffBlock.hpp"

#include <QFrame>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

DiffBlock::LineKind DiffBlock::kindOf(const QString& line) {
  if (line.startsWith(QLatin1Char('+'))) return LineKind::added;
  if (line.startsWith(QLatin1Char('-'))) return LineKind::removed;
  if (line.startsWith(QStringLiteral("@@"))) return LineKind::hunk;
  return LineKind::plain;
}

DiffBlock::DiffBlock(const std::string& path, const std::string& diff, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("diff-block"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QWidget#diff-block { background: rgba(128,128,128,0.05);"
                               " border: 1px solid rgba(128,128,128,0.15); border-radius: 6px; }"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new PlainLabel(QString::fromStdString(path), this);
  header->setObjectName(QStringLiteral("diff-block-path"));
  QFont small = Theme::codeValueFont();
  small.setPointSizeF(10);
  header->setFont(small);
  header->setForegroundRole(QPalette::PlaceholderText);
  header->setContentsMargins(8, 4, 8, 4);
  column->addWidget(header);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);

  body_ = new QPlainTextEdit(this);
  body_->setObjectName(QStringLiteral("diff-block-body"));
  body_->setReadOnly(true);
  body_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  body_->setFrameShape(QFrame::NoFrame);
  body_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
  QFont mono = Theme::codeValueFont();
  mono.setPointSizeF(11);
  body_->setFont(mono);
  body_->setPlainText(QString::fromStdString(diff));

  // Full-width row tints and the hunk headers' colour, one selection per tinted line.
  QList<QTextEdit::ExtraSelection> tints;
  for (QTextBlock block = body_->document()->begin(); block.isValid(); block = block.next()) {
    const LineKind kind = kindOf(block.text());
    if (kind == LineKind::plain) continue;
    QTextEdit::ExtraSelection selection;
    selection.cursor = QTextCursor(block);
    selection.format.setProperty(QTextFormat::FullWidthSelection, true);
    if (kind == LineKind::hunk) {
      selection.cursor.select(QTextCursor::LineUnderCursor);
      selection.format.setProperty(QTextFormat::FullWidthSelection, false);
      selection.format.setForeground(palette().color(QPalette::PlaceholderText));
    } else {
      QColor tint = kind == LineKind::added ? QColor(52, 199, 89) : QColor(255, 59, 48);
      tint.setAlphaF(0.14f);
      selection.format.setBackground(tint);
    }
    tints.append(selection);
  }
  body_->setExtraSelections(tints);

  body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const int lines = std::max(1, body_->document()->blockCount());
  const int content = lines * (body_->fontMetrics().lineSpacing() + 1) +
                      2 * static_cast<int>(body_->document()->documentMargin()) + 2 * body_->frameWidth() + 8;
  body_->setFixedHeight(std::min(content, maxBodyHeight));
  column->addWidget(body_);
}

}  // namespace tw
