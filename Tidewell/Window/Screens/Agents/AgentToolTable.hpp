#pragma once
// The By tool table: one row per tool of the snapshot, in the log's order (calls descending).
#include <QAbstractTableModel>
#include <QTableView>

#include <functional>
#include <string>
#include <vector>

#include "TWDomain/Gateway/ToolActivityLog.hpp"

namespace tw {

class AgentToolsModel final : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;
  void setTools(const std::vector<ToolActivityLog::ToolStats>& tools);
  const std::vector<ToolActivityLog::ToolStats>& tools() const { return tools_; }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<ToolActivityLog::ToolStats> tools_;
};

class AgentToolTable final : public QTableView {
 public:
  explicit AgentToolTable(QWidget* parent = nullptr);
  AgentToolsModel* toolsModel() const { return model_; }
  void setTools(const std::vector<ToolActivityLog::ToolStats>& tools);
  void setOnSelect(std::function<void(const std::string& tool)> onSelect) { onSelect_ = std::move(onSelect); }

 private:
  AgentToolsModel* model_;
  std::function<void(const std::string&)> onSelect_;
};

}  // namespace tw
