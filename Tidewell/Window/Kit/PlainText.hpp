#pragma once
// Outside text (app names, paths, store answers, agent output, error texts) is shown as it is:
// never parsed as HTML, so "<img src=file:///...>" neither draws nor loads anything. Rich text is
// for the window's own fixed strings only.
#include <QLabel>
#include <QString>

#include <string>

namespace tw {

// A label that always shows its text literally.
class PlainLabel : public QLabel {
 public:
  explicit PlainLabel(QWidget* parent = nullptr) : QLabel(parent) { setTextFormat(Qt::PlainText); }
  explicit PlainLabel(const QString& text, QWidget* parent = nullptr) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
  }
};

// A tooltip that shows `text` literally, line breaks kept (Qt guesses rich text from the text
// itself otherwise).
QString plainToolTip(const QString& text);
inline QString plainToolTip(const std::string& text) { return plainToolTip(QString::fromStdString(text)); }

}  // namespace tw
