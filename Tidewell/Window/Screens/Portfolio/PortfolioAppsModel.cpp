#include "Tidewell/Window/Screens/Portfolio/PortfolioAppsModel.hpp"

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Screens/Portfolio/AppCardText.hpp"
#include "Tidewell/Window/Screens/Portfolio/PortfolioFilters.hpp"

namespace tw {

namespace {

QString modelText(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

PortfolioAppsModel::PortfolioAppsModel(QObject* parent) : QAbstractTableModel(parent) {}

void PortfolioAppsModel::setApps(std::shared_ptr<const std::vector<AppSummary>> apps, std::vector<std::size_t> rows,
                                 std::map<std::string, StoreTargets> targets) {
  const auto& fresh = *apps;
  bool sameRows = rows.size() == rows_.size();
  for (std::size_t row = 0; sameRows && row < rows.size(); ++row) sameRows = fresh[rows[row]].id == app(static_cast<int>(row)).id;
  if (!sameRows) {
    beginResetModel();
    apps_ = std::move(apps);
    rows_ = std::move(rows);
    targets_ = std::move(targets);
    rowOfId_.clear();
    for (std::size_t row = 0; row < rows_.size(); ++row) rowOfId_[app(static_cast<int>(row)).id] = static_cast<int>(row);
    endResetModel();
    return;
  }
  std::vector<int> changed;
  if (apps != apps_ || targets != targets_) {
    for (std::size_t row = 0; row < rows.size(); ++row) {
      const AppSummary& now = fresh[rows[row]];
      if (now != app(static_cast<int>(row)) || storeTargetsOf(targets, now.id) != storeTargetsOf(targets_, now.id)) {
        changed.push_back(static_cast<int>(row));
      }
    }
  }
  apps_ = std::move(apps);
  rows_ = std::move(rows);
  targets_ = std::move(targets);
  for (int row : changed) Q_EMIT dataChanged(index(row, 0), index(row, columnCount_ - 1));
}

StoreTargets PortfolioAppsModel::targets(int row) const { return storeTargetsOf(targets_, app(row).id); }

int PortfolioAppsModel::rowOf(const std::string& appId) const {
  const auto found = rowOfId_.find(appId);
  return found == rowOfId_.end() ? -1 : found->second;
}

void PortfolioAppsModel::repaintApp(const std::string& appId) {
  const int row = rowOf(appId);
  if (row >= 0) Q_EMIT dataChanged(index(row, 0), index(row, columnCount_ - 1));
}

void PortfolioAppsModel::repaintAll() {
  if (!rows_.empty()) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount_ - 1));
}

int PortfolioAppsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PortfolioAppsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant PortfolioAppsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const AppSummary& summary = app(index.row());
  switch (role) {
    case appIdRole: return modelText(summary.id);
    case identifierRole: return modelText("app-card-" + AXID::slug(summary.id));
    case Qt::AccessibleTextRole: return modelText(AppCardText::accessibilityLabel(summary, targets(index.row())));
    case Qt::DisplayRole:
      if (index.column() == appColumn) return modelText(summary.name);
      if (index.column() == localesColumn) {
        return summary.locales.empty() ? QStringLiteral("—") : QString::number(summary.locales.size());
      }
      return {};
    case sortRole:
      if (index.column() == appColumn) return modelText(summary.name);
      if (index.column() == localesColumn) return static_cast<qulonglong>(summary.locales.size());
      return {};
    default: return {};
  }
}

QVariant PortfolioAppsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const titles[] = {"App", "Privacy", "Android", "iOS", "Locales", "Git"};
  if (section < 0 || section >= columnCount_) return {};
  return modelText(localized(titles[section]));
}

}  // namespace tw
