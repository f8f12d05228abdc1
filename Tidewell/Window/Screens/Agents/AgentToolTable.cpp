#include "Tidewell/Window/Screens/Agents/AgentToolTable.hpp"

#include <QDateTime>
#include <QHeaderView>
#include <QLocale>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Screens/Agents/AgentCallText.hpp"

namespace tw {

namespace {

namespace Column {
enum : int { tool, calls, ok, errors, cancelled, failed, average, p50, p95, longest, last, columnCount };
}  // namespace Column

}  // namespace

void AgentToolsModel::setTools(const std::vector<ToolActivityLog::ToolStats>& tools) {
  if (tools == tools_) return;
  if (tools.size() == tools_.size()) {
    tools_ = tools;
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, Column::columnCount - 1));
    return;
  }
  beginResetModel();
  tools_ = tools;
  endResetModel();
}

int AgentToolsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(tools_.size());
}

int AgentToolsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Column::columnCount; }

QVariant AgentToolsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto& stats = tools_[static_cast<std::size_t>(index.row())];
  if (role == Qt::FontRole && index.column() == Column::tool) return Theme::fixedPitchFont();
  if (role == Qt::TextAlignmentRole) {
    return index.column() == Column::tool ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                          : QVariant(Qt::AlignRight | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case Column::tool: return QString::fromStdString(stats.tool);
    case Column::calls: return QString::number(stats.calls);
    case Column::ok: return QString::number(stats.ok);
    case Column::errors: return QString::number(stats.errors);
    case Column::cancelled: return QString::number(stats.cancelled);
    case Column::failed: return QString::number(stats.failed);
    case Column::average:
      return QString::fromStdString(
          AgentCallText::formatDurationMs(stats.calls > 0 ? std::optional(stats.averageMs()) : std::nullopt));
    case Column::p50: return QString::fromStdString(AgentCallText::formatDurationMs(stats.p50Ms));
    case Column::p95: return QString::fromStdString(AgentCallText::formatDurationMs(stats.p95Ms));
    case Column::longest: return QString::fromStdString(AgentCallText::formatDurationMs(stats.maxMs));
    case Column::last: {
      if (!stats.lastAt) return QStringLiteral("\u2013");
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(stats.lastAt->time_since_epoch()).count();
      return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms).time(), QLocale::ShortFormat);
    }
    default: return {};
  }
}

QVariant AgentToolsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const titles[] = {"Tool", "Calls", "OK", "Errors", "Cancelled", "Failed",
                                       "Avg",  "p50",   "p95", "Max",   "Last"};
  if (section < 0 || section >= Column::columnCount) return {};
  return QString::fromStdString(localized(titles[section]));
}

AgentToolTable::AgentToolTable(QWidget* parent) : QTableView(parent), model_(new AgentToolsModel(this)) {
  setObjectName(QStringLiteral("agent-activity-tools"));
  setModel(model_);
  setSelectionMode(QAbstractItemView::NoSelection);
  setShowGrid(false);
  setFrameShape(QFrame::NoFrame);
  verticalHeader()->hide();
  horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  horizontalHeader()->setSectionResizeMode(Column::tool, QHeaderView::Stretch);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  connect(this, &QTableView::clicked, this, [this](const QModelIndex& index) {
    if (!onSelect_ || !index.isValid()) return;
    onSelect_(model_->tools()[static_cast<std::size_t>(index.row())].tool);
  });
}

void AgentToolTable::setTools(const std::vector<ToolActivityLog::ToolStats>& tools) {
  model_->setTools(tools);
  const int rows = std::min(model_->rowCount(), 14);
  setFixedHeight(horizontalHeader()->sizeHint().height() + rows * verticalHeader()->defaultSectionSize() + 4);
}

}  // namespace tw
