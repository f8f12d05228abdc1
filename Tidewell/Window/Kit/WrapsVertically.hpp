#pragma once
#include <QLayout>

namespace tw {

// Holds one item and gives it all the height its width needs, so a wrapped text takes as many
// lines as it must instead of being cut short. Further items are neither measured nor placed.
class WrapsVertically final : public QLayout {
 public:
  explicit WrapsVertically(QWidget* parent = nullptr);
  ~WrapsVertically() override;

  void addItem(QLayoutItem* item) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override { return static_cast<int>(items_.size()); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  QList<QLayoutItem*> items_;
};

// The widget inside a container that wraps it vertically; a label is set to wrap its words.
QWidget* wrapsVertically(QWidget* content, QWidget* parent = nullptr);

}  // namespace tw
