#include "Tidewell/Window/Screens/Insights/Tiles/PlanTableModel.hpp"

#include <QBrush>
#include <QFont>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileLook.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileTexts.hpp"

namespace tw {

void PlanTableModel::setApps(std::vector<RankApps::RankedApp> apps, std::optional<std::string> currency) {
  beginResetModel();
  apps_ = std::move(apps);
  currency_ = std::move(currency);
  endResetModel();
}

int PlanTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(apps_.size());
}

int PlanTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns; }

QVariant PlanTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto& app = apps_[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole || role == Qt::ForegroundRole) {
    const auto cells = TileTexts::planRow(app, index.row() + 1, currency_);
    const TileCell& cell = cells[static_cast<std::size_t>(index.column())];
    if (role == Qt::DisplayRole) return QString::fromStdString(cell.text);
    return QBrush(TileLook::color(cell.tone));
  }
  if (role == Qt::FontRole) {
    QFont font = TileLook::callout();
    if (index.row() == 0 && index.column() == 1) font.setBold(true);
    return font;
  }
  if (role == Qt::BackgroundRole && index.row() == 0) {
    QColor tint = TileLook::color(TileTone::accent);
    tint.setAlphaF(0.04);
    return QBrush(tint);
  }
  if (role == Qt::ToolTipRole && index.column() == 1) return plainToolTip(app.slug);
  return {};
}

QVariant PlanTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columns) return {};
  static const char* const titles[] = {"#", "App", "Score", "Crashes", ("Installs \u0394" "7d"), "Reviews", "Revenue", "DAU"};
  if (role == Qt::DisplayRole) return QString::fromStdString(localized(titles[section]));
  if (role == Qt::ForegroundRole) return QBrush(TileLook::color(TileTone::secondary));
  if (role == Qt::FontRole) {
    QFont font = TileLook::callout();
    font.setWeight(QFont::DemiBold);
    return font;
  }
  return {};
}

}  // namespace tw
