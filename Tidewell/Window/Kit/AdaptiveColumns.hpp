#pragma once
#include <QLayout>
#include <QList>

#include <optional>
#include <vector>

namespace tw {

// A grid whose column count follows the width, balanced so the rows are as evenly filled as
// possible. Every cell of a row is measured at the column width; with cells filling the row's
// height (the card grids), the cells of one row come out equally tall.
class AdaptiveColumns final : public QLayout {
 public:
  struct Row {
    int start = 0;
    int end = 0;  // one past the last cell
    int height = 0;
    bool operator==(const Row&) const = default;
  };

  AdaptiveColumns(double minColumnWidth, int maxColumns, int spacing, QWidget* parent = nullptr);
  ~AdaptiveColumns() override;

  // The column count for a width (none, or not finite: one column); at least 1.
  int columnCount(std::optional<double> width, int count) const;
  double columnWidth(double width, int columns) const;
  // The rows of the visible items at that column width.
  std::vector<Row> measureRows(int columns, double columnWidth) const;
  // When true every cell takes its row's height; otherwise each keeps its own height at the top.
  void setCellsFillHeight(bool fill);

  void addItem(QLayoutItem* item) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override { return static_cast<int>(items_.size()); }
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  QList<QLayoutItem*> visibleItems() const;
  int stackedHeight(const std::vector<Row>& rows) const;

  double minColumnWidth_;
  int maxColumns_;
  int spacing_;
  bool cellsFillHeight_ = false;
  QList<QLayoutItem*> items_;
};

}  // namespace tw
