#pragma once
#include <QStyledItemDelegate>

#include <memory>

namespace tw {

class ReviewInboxModalModel;
struct ReviewInboxItem;

// Paints each review card; the current card is replaced by a live ReviewCardWidget while it is
// worked on, so a long inbox keeps one set of controls whatever its length.
class ReviewCardDelegate final : public QStyledItemDelegate {
 public:
  ReviewCardDelegate(std::shared_ptr<ReviewInboxModalModel> model, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget*, const QModelIndex&) const override {}
  void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  // Keys stay with the card's controls: Escape reaches the sheet, Tab moves within the card.
  bool eventFilter(QObject*, QEvent*) override { return false; }

 private:
  const ReviewInboxItem* item(const QModelIndex& index) const;
  std::shared_ptr<ReviewInboxModalModel> model_;
};

}  // namespace tw
