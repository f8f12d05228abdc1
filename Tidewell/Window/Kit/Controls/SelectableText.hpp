#pragma once
#include <QFont>
#include <QString>
#include <QWidget>

namespace tw {

// A tab-like label that always takes the room of its bold form, so selecting it moves nothing.
class SelectableText final : public QWidget {
 public:
  SelectableText(const QString& text, bool selected, const QFont& font, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool selected() const { return selected_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  bool selected_;
  QFont font_;
};

}  // namespace tw
