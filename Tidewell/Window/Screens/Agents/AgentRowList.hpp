#pragma once
// The long lists of the Agents screen (connections, calls in flight, history): one list view over
// a model of plain rows and one delegate that paints them. Rows keep their identity by id, so an
// unchanged snapshot repaints nothing and a changed one touches only the rows that differ.
#include <QAbstractListModel>
#include <QListView>
#include <QStringList>

#include <functional>
#include <vector>

#include "Tidewell/Window/Kit/Theme.hpp"

namespace tw {

struct AgentRow {
  enum class Kind { call, run, connection, group, active };
  Kind kind = Kind::call;
  QString id;        // the call, run or connection item id
  QString axid;      // "agent-activity-call-<slug>" and the like
  QString title;     // tool or client name, monospaced
  QString badge;     // outcome or state, empty for none
  Theme::Tone tone = Theme::Tone::neutral;
  QString secondary;  // app, caller, folder
  QString trailing;   // duration, time, counts
  QStringList details;  // the open details of a selected call
  QString help;
  int indent = 0;
  bool selected = false;
  bool expanded = false;
  bool operator==(const AgentRow&) const = default;
};

class AgentRowsModel final : public QAbstractListModel {
 public:
  enum Role { AxidRole = Qt::UserRole + 1, IdRole, KindRole };
  using QAbstractListModel::QAbstractListModel;

  // Same ids in the same order: only the changed rows are announced; otherwise a reset.
  void setRows(std::vector<AgentRow> rows);
  const std::vector<AgentRow>& rows() const { return rows_; }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // The row whose accessibility identifier is `axid`, or -1.
  int rowOf(const QString& axid) const;

 private:
  std::vector<AgentRow> rows_;
};

class AgentRowList final : public QListView {
 public:
  explicit AgentRowList(const QString& objectName, QWidget* parent = nullptr);
  AgentRowsModel* rowsModel() const { return model_; }
  void setRows(std::vector<AgentRow> rows);
  // Called with the clicked row.
  void setOnActivate(std::function<void(const AgentRow&)> onActivate) { onActivate_ = std::move(onActivate); }
  // The rows' natural height, capped so that a long list scrolls inside its card.
  QSize sizeHint() const override;

 private:
  AgentRowsModel* model_;
  std::function<void(const AgentRow&)> onActivate_;
};

}  // namespace tw
