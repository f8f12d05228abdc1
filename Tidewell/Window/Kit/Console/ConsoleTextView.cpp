#include "Tidewell/Window/Kit/Console/ConsoleTextView.hpp"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextDocument>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/Console/ConsoleTextBuffer.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"

namespace tw {

QColor ConsoleTextView::background() { return QColor::fromRgbF(0.024f, 0.028f, 0.031f); }

ConsoleTextView::ConsoleTextView(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName(QStringLiteral("console-text"));
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setUndoRedoEnabled(false);  // a log keeps no history of its own edits
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFrameShape(QFrame::NoFrame);
  document()->setDocumentMargin(textInset);
  QFont font = Theme::fixedPitchFont();
  font.setPointSizeF(ConsoleTextBuffer::fontPointSize);
  setFont(font);
  // The dark scheme whatever the window's: the text colours are made for it.
  QPalette dark = palette();
  const QColor ground = background();
  for (const auto role : {QPalette::Base, QPalette::Window, QPalette::Button}) dark.setColor(role, ground);
  dark.setColor(QPalette::Text, QColor::fromRgbF(0.85f, 0.85f, 0.85f));
  dark.setColor(QPalette::WindowText, QColor::fromRgbF(0.85f, 0.85f, 0.85f));
  dark.setColor(QPalette::Highlight, QColor(38, 79, 120));
  dark.setColor(QPalette::HighlightedText, QColor(240, 240, 240));
  setPalette(dark);
  // The application's style sheet gives text fields a light field look: this one stays dark.
  setStyleSheet(QStringLiteral("QPlainTextEdit#console-text { background: %1; color: rgb(217,217,217); border: none;"
                               " border-radius: 0; padding: 0; selection-background-color: rgb(38,79,120);"
                               " selection-color: rgb(240,240,240); }"
                               "QScrollBar:vertical { background: %1; width: 10px; margin: 2px 1px; }"
                               "QScrollBar::handle:vertical { background: rgba(255,255,255,70); border-radius: 4px; min-height: 24px; }"
                               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
                    .arg(ground.name()));
  setCursorWidth(0);  // selectable, not editable: no caret

  findField_ = new QLineEdit(this);
  findField_->setObjectName(QStringLiteral("console-find"));
  findField_->setPlaceholderText(QString::fromStdString(localized("Find")));
  findField_->setClearButtonEnabled(true);
  findField_->setFixedWidth(220);
  findField_->hide();
  findField_->installEventFilter(this);
  connect(findField_, &QLineEdit::textChanged, this, [this] { findIncrementally(true, false); });
}

int ConsoleTextView::distanceFromEnd() const {
  // The vertical scroll bar counts laid-out lines here, not pixels.
  const QScrollBar* bar = verticalScrollBar();
  return (bar->maximum() - bar->value()) * fontMetrics().lineSpacing();
}

void ConsoleTextView::scrollToEnd() { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); }

void ConsoleTextView::openFind() {
  placeFindField();
  findField_->show();
  findField_->raise();
  findField_->setFocus();
  findField_->selectAll();
}

void ConsoleTextView::closeFind() {
  findField_->hide();
  setFocus();
}

void ConsoleTextView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Find)) {
    openFind();
    return;
  }
  if (event->matches(QKeySequence::FindNext)) {
    findIncrementally(false, false);
    return;
  }
  if (event->matches(QKeySequence::FindPrevious)) {
    findIncrementally(false, true);
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void ConsoleTextView::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  placeFindField();
}

bool ConsoleTextView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == findField_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
      closeFind();
      return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      findIncrementally(false, key->modifiers().testFlag(Qt::ShiftModifier));
      return true;
    }
  }
  return QPlainTextEdit::eventFilter(watched, event);
}

// Typing searches again from where the current match starts; Return moves on. Both wrap around.
void ConsoleTextView::findIncrementally(bool fromSelectionStart, bool backward) {
  const QString needle = findField_->text();
  if (needle.isEmpty()) return;
  QTextCursor cursor = textCursor();
  if (fromSelectionStart) cursor.setPosition(cursor.selectionStart());
  QTextDocument::FindFlags flags;
  if (backward) flags |= QTextDocument::FindBackward;
  QTextCursor found = document()->find(needle, cursor, flags);
  if (found.isNull()) {
    QTextCursor wrapped(document());
    if (backward) wrapped.movePosition(QTextCursor::End);
    found = document()->find(needle, wrapped, flags);
  }
  if (found.isNull()) return;
  setTextCursor(found);
  ensureCursorVisible();
}

void ConsoleTextView::placeFindField() {
  if (!findField_) return;
  const int scrollBarWidth = verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0;
  findField_->move(width() - scrollBarWidth - findField_->width() - 8, 8);
}

}  // namespace tw
