#pragma once
#include <QLayout>
#include <QList>

#include <optional>

#include <optional>

namespace tw {

// Lays its items left to right and wraps them onto further lines, like words in a paragraph.
// Items keep their preferred size; a line is leading-aligned and its items top-aligned. An item
// wider than the line that comes first on it stays there and overflows.
class FlowLayout final : public QLayout {
 public:
  FlowLayout(int spacing, int lineSpacing, QWidget* parent = nullptr);
  ~FlowLayout() override;

  // The size the items need within a line width (none: one single line).
  static QSize measure(const QList<QSize>& sizes, int spacing, int lineSpacing, std::optional<int> maxLineWidth);

  void addItem(QLayoutItem* item) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override { return static_cast<int>(items_.size()); }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  QList<QSize> itemSizes() const;

  int spacing_;
  int lineSpacing_;
  QList<QLayoutItem*> items_;
};

}  // namespace tw
