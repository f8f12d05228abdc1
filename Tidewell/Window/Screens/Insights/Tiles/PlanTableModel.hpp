#pragma once
// The plan sheet's ranked table: one row per ranked app in the order given, eight columns. A
// model, so that two thousand apps cost nothing until they are on screen.
#include <QAbstractTableModel>

#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Health/RankApps.hpp"

namespace tw {

class PlanTableModel final : public QAbstractTableModel {
 public:
  static constexpr int columns = 8;

  explicit PlanTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  void setApps(std::vector<RankApps::RankedApp> apps, std::optional<std::string> currency);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<RankApps::RankedApp> apps_;
  std::optional<std::string> currency_;
};

}  // namespace tw
