#include "Tidewell/Window/Screens/Git/GitChangesListModel.hpp"

#include <QPainter>
#include <QPixmap>

#include <map>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Git/GitLabels.hpp"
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

QColor GitChangesListModel::kindColor(GitFileChange::Kind kind) {
  switch (kind) {
    case GitFileChange::Kind::modified: return QColor(0xff, 0x95, 0x00);
    case GitFileChange::Kind::added: return QColor(0x34, 0xc7, 0x59);
    case GitFileChange::Kind::deleted:
    case GitFileChange::Kind::conflicted: return QColor(0xff, 0x3b, 0x30);
    case GitFileChange::Kind::renamed: return QColor(0x00, 0x7a, 0xff);
    case GitFileChange::Kind::copied: return QColor(0x30, 0xb0, 0xc7);
    case GitFileChange::Kind::typeChanged: return QColor(0xaf, 0x52, 0xde);
    case GitFileChange::Kind::untracked: return Theme::secondaryText();
  }
  return Theme::secondaryText();
}

namespace {

// The kind's letter in its colour, drawn once per kind.
QPixmap kindBadge(GitFileChange::Kind kind) {
  static std::map<GitFileChange::Kind, QPixmap> made;
  if (auto found = made.find(kind); found != made.end()) return found->second;
  QPixmap badge(14, 16);
  badge.fill(Qt::transparent);
  QPainter painter(&badge);
  QFont font = Theme::fixedPitchFont();
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(GitChangesListModel::kindColor(kind));
  painter.drawText(badge.rect(), Qt::AlignCenter, GitChangesListModel::kindLetter(kind));
  painter.end();
  return made[kind] = badge;
}

std::string withoutTrailingSlash(const std::string& path) {
  return !path.empty() && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
}

}  // namespace

QString GitChangesListModel::fileName(const std::string& path) {
  const std::string trimmed = withoutTrailingSlash(path);
  const auto slash = trimmed.rfind('/');
  return QString::fromStdString(slash == std::string::npos ? trimmed : trimmed.substr(slash + 1));
}

QString GitChangesListModel::folderOf(const std::string& path) {
  const std::string trimmed = withoutTrailingSlash(path);
  const auto slash = trimmed.rfind('/');
  return slash == std::string::npos ? QString() : QString::fromStdString(trimmed.substr(0, slash));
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
      QString text = fileName(change.path);
      if (change.isSubmodule) text += QStringLiteral("  [") + QString::fromStdString(localized("Submodule")) + QStringLiteral("]");
      if (const QString folder = folderOf(change.path); !folder.isEmpty()) text += QStringLiteral("  ") + folder;
      return text;
    }
    case Qt::ToolTipRole: {
      // The kind and staging state, then the previous path of a rename or the path itself.
      std::string tip = GitLabels::statusSummary(change) + "\n";
      if (change.origPath) {
        std::string was = localized("was %@");
        was.replace(was.find("%@"), 2, *change.origPath);
        tip += was;
      } else {
        tip += change.path;
      }
      if (change.isSubmodule) tip += "\n" + localized("A submodule pointer — discard from here can't roll it back");
      return plainToolTip(tip);
    }
    case Qt::CheckStateRole: return included_[static_cast<std::size_t>(index.row())] ? Qt::Checked : Qt::Unchecked;
    case Qt::ForegroundRole:
      return change.kind == GitFileChange::Kind::conflicted ? QVariant(kindColor(change.kind)) : QVariant();
    case Qt::DecorationRole: return kindBadge(change.kind);
    case kindRole: return kindLetter(change.kind);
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
