#include "Tidewell/Window/Screens/Git/GitChangesListModel.hpp"

#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Git/GitTabModel.hpp"

namespace tw {

GitChangesListModel::GitChangesListModel(GitTabModel& model, QObject* parent) : QAbstractListModel(parent), model_(model) {}

QString GitChangesListModel::kindLetter(GitFileChange::Kind kind) {
  switch (kind) {
    case GitFileChange::Kind::modified: return QStringLiteral("M");
    case GitFileChange::Kind::added: return QStringLiteral("A");
    case GitFileChange::Kind::deleted: return QStringLiteral("D");
    case GitFileChange::Kind::renamed: return QStringLiteral("R");
    case GitFileChange::Kind::copied: return QStringLiteral("C");
    case GitFileChange::Kind::typeChanged: return QStringLiteral("T");
    case GitFileChange::Kind::untracked: return QStringLiteral("?");
    case GitFileChange::Kind::conflicted: return QStringLiteral("!");
  }
  return QStringLiteral("?");
}

void GitChangesListModel::sync() {
  static const std::vector<GitFileChange> none;
  const auto& fresh = model_.state() ? model_.state()->changes : none;
  if (fresh != changes_) {
    beginResetModel();
    changes_ = fresh;
    included_.clear();
    for (const auto& change : changes_) included_.push_back(model_.isIncluded(change.path));
    endResetModel();
    return;
  }
  // Same rows: only check boxes that flipped are redrawn.
  for (std::size_t row = 0; row < changes_.size(); ++row) {
    const bool included = model_.isIncluded(changes_[row].path);
    if (included == included_[row]) continue;
    included_[row] = included;
    const QModelIndex at = index(static_cast<int>(row));
    Q_EMIT dataChanged(at, at, {Qt::CheckStateRole});
  }
}

int GitChangesListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(changes_.size());
}

QVariant GitChangesListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const GitFileChange& change = changes_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole: {
      QString text = kindLetter(change.kind) + QStringLiteral("  ") + QString::fromStdString(change.path);
      if (change.origPath) text += QStringLiteral("  ← ") + QString::fromStdString(*change.origPath);
      return text;
    }
    case Qt::ToolTipRole: return plainToolTip(QString::fromStdString(change.conflictDetail.value_or(change.path)));
    case Qt::CheckStateRole: return included_[static_cast<std::size_t>(index.row())] ? Qt::Checked : Qt::Unchecked;
    case Qt::ForegroundRole:
      switch (change.kind) {
        case GitFileChange::Kind::added:
        case GitFileChange::Kind::untracked: return Theme::toneColor(Theme::Tone::positive);
        case GitFileChange::Kind::deleted:
        case GitFileChange::Kind::conflicted: return Theme::toneColor(Theme::Tone::critical);
        default: return {};
      }
    case pathRole: return QString::fromStdString(change.path);
    default: return {};
  }
}

bool GitChangesListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || !index.isValid()) return false;
  const auto& change = changes_[static_cast<std::size_t>(index.row())];
  const bool wanted = value.toInt() == Qt::Checked;
  if (wanted != model_.isIncluded(change.path)) model_.toggleIncluded(change.path);
  return true;
}

Qt::ItemFlags GitChangesListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

}  // namespace tw
