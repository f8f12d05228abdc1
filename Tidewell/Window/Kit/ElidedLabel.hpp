#pragma once
// A one-line plain-text label that cuts its text to the width it gets (in the middle by default,
// so both ends of a path stay readable) and shows the whole text as its tooltip when cut.
#include <QLabel>
#include <QString>

namespace tw {

class ElidedLabel final : public QLabel {
 public:
  explicit ElidedLabel(const QString& text, Qt::TextElideMode mode = Qt::ElideMiddle, QWidget* parent = nullptr);

  void setFullText(const QString& text);
  const QString& fullText() const { return fullText_; }
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elide();

  QString fullText_;
  Qt::TextElideMode mode_;
};

}  // namespace tw
