#pragma once
#include <QLayout>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>
#include <vector>

namespace tw {

// The title block and the command bar of a page header: one row while the title keeps
// `leadingCap` (or its ideal width when smaller) beside the bar's ideal width, else the bar
// stacked under the title. Any other number of children takes no space and is not placed.
struct PageHeaderGeometry {
  double leadingCap = 560;
  double spacing = 24;
  double rowSpacing = 12;

  // What a child wants when offered a width (none: its ideal size).
  using Measure = std::function<QSizeF(std::optional<double> width)>;

  bool sharesRow(double width, const Measure& title, const Measure& bar) const;
  QSizeF size(std::optional<double> proposedWidth, const std::vector<Measure>& children) const;
  // The frames of the children in the bounds; empty with any count other than two.
  std::vector<QRectF> place(const QRectF& bounds, const std::vector<Measure>& children) const;
};

// The header layout over two widgets: first the title block, then the command bar.
class PageHeaderLayout final : public QLayout {
 public:
  explicit PageHeaderLayout(QWidget* parent = nullptr, PageHeaderGeometry geometry = {});
  ~PageHeaderLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

 private:
  std::vector<PageHeaderGeometry::Measure> measures() const;

  PageHeaderGeometry geometry_;
  std::vector<QLayoutItem*> items_;
};

}  // namespace tw
