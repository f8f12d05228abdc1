#pragma once
#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TWExecution/JobEvent.hpp"

class QLabel;
class QListView;
class QPushButton;

namespace tw {

class InlineNotice;
class RunTabModel;
class StatusBadge;

// The captured slow frames, oldest first: one row per frame with its times against the budget
// and the number of app log lines within ±150 ms; the selected row shows those lines.
class SlowFramesListModel final : public QAbstractListModel {
 public:
  enum Role { detailRole = Qt::UserRole + 1, expandedRole, nearbyCountRole, overBuildRole, overRasterRole };

  explicit SlowFramesListModel(RunTabModel& model, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Follows the model's frames: appended rows are inserted, anything else resets.
  void sync();

 private:
  RunTabModel& model_;
  std::vector<SlowFrame> shown_;
  std::int64_t shownRevision_ = -1;
  std::optional<std::int64_t> shownSelection_;
};

class SlowFrameRowDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class SlowFramesPanel final : public QWidget {
 public:
  static constexpr int panelWidth = 330;
  static constexpr int copiedResetMs = 1500;

  explicit SlowFramesPanel(RunTabModel& model, QWidget* parent = nullptr);
  void render();
  // Expands the row of that frame, or collapses it when it is the expanded one.
  void toggle(int row);
  void copyReport();
  void copyHandoff();

  QListView* list() const { return list_; }
  SlowFramesListModel* rows() const { return rows_; }

 private:
  void flash(bool& flag);

  RunTabModel& model_;
  StatusBadge* count_ = nullptr;
  QLabel* budget_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* copyWithLogs_ = nullptr;
  InlineNotice* empty_ = nullptr;
  QWidget* emptyHolder_ = nullptr;
  std::string emptyShown_;
  QListView* list_ = nullptr;
  SlowFramesListModel* rows_ = nullptr;
  bool copied_ = false;
  bool copiedWithLogs_ = false;
};

}  // namespace tw
