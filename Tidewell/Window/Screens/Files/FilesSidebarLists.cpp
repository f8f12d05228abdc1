#include "Tidewell/Window/Screens/Files/FilesSidebarLists.hpp"

#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonSheen.hpp"
#include "Tidewell/Window/Screens/Files/FileTypeIcons.hpp"
#include "Tidewell/Window/Screens/Files/FilesRowPainting.hpp"
#include "Tidewell/Window/Screens/Files/FilesSkeletons.hpp"
#include "Tidewell/Window/Screens/Files/FilesTabModel.hpp"
#include "Tidewell/Window/Screens/Files/FilesText.hpp"

namespace tw {

using namespace FilesText;

namespace {

std::pair<std::string, std::string> nameAndFolder(const std::string& relative) {
  const auto slash = relative.rfind('/');
  if (slash == std::string::npos) return {relative, {}};
  return {relative.substr(slash + 1), relative.substr(0, slash)};
}

QFont smaller(const QFont& font, double factor) {
  QFont scaled = font;
  scaled.setPointSizeF(font.pointSizeF() * factor);
  return scaled;
}

// Name, then the folder in the tertiary colour cut at its head; returns where the text ended.
void paintNameAndFolder(QPainter& painter, const QStyleOptionViewItem& option, QRect area, const std::string& name,
                        const std::string& folder, const QColor& nameColour, bool mediumName) {
  QFont nameFont = option.font;
  if (mediumName) nameFont.setWeight(QFont::Medium);
  painter.setFont(nameFont);
  painter.setPen(nameColour);
  const QFontMetrics nameMetrics(nameFont);
  const QString shownName = nameMetrics.elidedText(qt(name), Qt::ElideRight, area.width());
  painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft, shownName);
  if (folder.empty()) return;
  const int used = nameMetrics.horizontalAdvance(shownName) + 6;
  const QFont folderFont = smaller(option.font, 0.85);
  painter.setFont(folderFont);
  painter.setPen(tertiaryTextColour());
  const QRect folderArea = area.adjusted(used, 0, 0, 0);
  painter.drawText(folderArea, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(folderFont).elidedText(qt(folder), Qt::ElideLeft, std::max(0, folderArea.width())));
}

class FilterResultsDelegate final : public QStyledItemDelegate {
 public:
  FilterResultsDelegate(FilesTabModel& model, FilterResultsListModel& list, FilterResultsView& view)
      : QStyledItemDelegate(&view), model_(model), list_(list), view_(view) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const auto kind = list_.item(index.row()).kind;
    if (kind == FilterResultsListModel::Kind::noMatch) return {200, 40};
    return {200, kind == FilterResultsListModel::Kind::notice ? 20 : 21};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto& item = list_.item(index.row());
    const QRect rect = option.rect.adjusted(6, 0, -6, -1);
    switch (item.kind) {
      case FilterResultsListModel::Kind::skeleton:
        paintSkeletonPieces(*painter, fileTreeSkeletonRow(item.index, 0, true, option.rect.top()), *view_.viewport(),
                            view_.skeletonSheen()->running());
        return;
      case FilterResultsListModel::Kind::notice:
      case FilterResultsListModel::Kind::noMatch: {
        painter->setFont(item.kind == FilterResultsListModel::Kind::notice ? smaller(option.font, 0.85) : option.font);
        painter->setPen(secondaryTextColour());
        const auto align = item.kind == FilterResultsListModel::Kind::notice ? Qt::AlignVCenter : Qt::AlignBottom;
        painter->drawText(rect.adjusted(6, 0, 0, 0), align | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
        return;
      }
      case FilterResultsListModel::Kind::result: break;
    }
    const auto& relative = model_.filterResults()[static_cast<std::size_t>(item.index)];
    const auto absolute = model_.rootPath() + "/" + relative;
    if (model_.selectedPath() == absolute) {
      paintRowFill(*painter, rect, quaternaryFill(), 6);
    } else if (option.state & QStyle::State_MouseOver) {
      paintRowFill(*painter, rect, hoverFill(), 6);
    }
    const auto [name, folder] = nameAndFolder(relative);
    const auto kind = model_.changeKind(absolute);
    int x = rect.left() + 6;
    const int middle = rect.center().y();
    painter->drawPixmap(x + 1, middle - 7, 14, 14, tintedSymbol(fileTypeSymbol(name), fileTypeTint(name), 14));
    x += 16 + 6;
    int right = rect.right() - 6;
    if (kind) {
      QFont badge = smaller(option.font, 0.85);
      badge.setBold(true);
      painter->setFont(badge);
      painter->setPen(gitStateColour(*kind));
      painter->drawText(QRect(right - 12, rect.top(), 12, rect.height()), Qt::AlignCenter, gitStateLetter(*kind));
      right -= 16;
    }
    paintNameAndFolder(*painter, option, QRect(x, rect.top(), std::max(0, right - x - 4), rect.height()), name, folder,
                       kind ? gitStateColour(*kind) : primaryTextColour(), false);
  }

 private:
  FilesTabModel& model_;
  FilterResultsListModel& list_;
  FilterResultsView& view_;
};

class SearchResultsDelegate final : public QStyledItemDelegate {
 public:
  SearchResultsDelegate(FilesTabModel& model, SearchResultsListModel& list, QObject* parent)
      : QStyledItemDelegate(parent), model_(model), list_(list) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const auto kind = list_.item(index.row()).kind;
    return {200, kind == SearchResultsListModel::Kind::group ? 23 : kind == SearchResultsListModel::Kind::summary ? 20 : 20};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto& item = list_.item(index.row());
    const QRect rect = option.rect.adjusted(6, 0, -6, -1);
    if (item.kind == SearchResultsListModel::Kind::summary) {
      painter->setFont(smaller(option.font, 0.85));
      painter->setPen(model_.searchTruncated() ? namedColour(NamedColour::orange) : secondaryTextColour());
      painter->drawText(rect.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
      return;
    }
    const auto& group = model_.searchGroups()[item.group];
    if (item.kind == SearchResultsListModel::Kind::group) {
      if (option.state & QStyle::State_MouseOver) paintRowFill(*painter, rect, hoverFill(), 4);
      const int middle = rect.center().y();
      int x = rect.left() + 6;
      painter->save();
      painter->translate(x + 5, middle);
      if (!model_.collapsedSearchFiles().contains(group.path)) painter->rotate(90);
      painter->drawPixmap(-4, -4, 8, 8, tintedSymbol("chevron.right", secondaryTextColour(), 8));
      painter->restore();
      x += 10 + 5;
      const auto [name, folder] = nameAndFolder(group.path);
      painter->drawPixmap(x + 1, middle - 7, 14, 14, tintedSymbol(fileTypeSymbol(name), fileTypeTint(name), 14));
      x += 16 + 5;
      const QString count = QString::number(static_cast<long long>(group.matches.size()));
      QFont countFont = smaller(option.font, 0.85);
      countFont.setWeight(QFont::Medium);
      const int countWidth = QFontMetrics(countFont).horizontalAdvance(count) + 12;
      const QRectF capsule(rect.right() - 6 - countWidth, middle - 8, countWidth, 16);
      paintRowFill(*painter, capsule, quaternaryFill(), 8);
      painter->setFont(countFont);
      painter->setPen(secondaryTextColour());
      painter->drawText(capsule, Qt::AlignCenter, count);
      paintNameAndFolder(*painter, option, QRect(x, rect.top(), std::max(0, static_cast<int>(capsule.left()) - x - 4), rect.height()),
                         name, folder, primaryTextColour(), true);
      return;
    }
    const auto& match = group.matches[item.match];
    if (model_.selectedSearchMatchID() == match.id()) {
      paintRowFill(*painter, rect, quaternaryFill(), 4);
    } else if (option.state & QStyle::State_MouseOver) {
      paintRowFill(*painter, rect, hoverFill(), 4);
    }
    painter->setFont(smaller(option.font, 0.85));
    painter->setPen(tertiaryTextColour());
    painter->drawText(QRect(rect.left() + 6, rect.top(), 36, rect.height()), Qt::AlignVCenter | Qt::AlignRight,
                      QString::number(match.line));
    // The line, its first occurrence of the query in bold orange; outside text stays plain.
    const QFont code = Theme::fixedPitchFont();
    const QRect lineArea(rect.left() + 6 + 36 + 6, rect.top(), std::max(0, rect.width() - 6 - 36 - 6 - 6), rect.height());
    const QString line = QFontMetrics(code).elidedText(qt(match.text), Qt::ElideRight, lineArea.width());
    QTextLayout layout(line, code);
    QList<QTextLayout::FormatRange> formats;
    const QString query = qt(trimmedBlanks(model_.searchQuery()));
    if (!query.isEmpty()) {
      if (const auto found = line.indexOf(query, 0, Qt::CaseInsensitive); found >= 0) {
        QTextCharFormat hit;
        hit.setForeground(namedColour(NamedColour::orange));
        hit.setFontWeight(QFont::Bold);
        formats.push_back({static_cast<int>(found), static_cast<int>(query.size()), hit});
      }
    }
    layout.setFormats(formats);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    painter->setPen(primaryTextColour());
    const double top = lineArea.top() + (lineArea.height() - QFontMetrics(code).height()) / 2.0;
    layout.draw(painter, QPointF(lineArea.left(), top));
  }

 private:
  FilesTabModel& model_;
  SearchResultsListModel& list_;
};

}  // namespace

// ---- Filter results ----

FilterResultsListModel::FilterResultsListModel(FilesTabModel& model, QObject* parent)
    : QAbstractListModel(parent), model_(model) {
  rebuild();
}

void FilterResultsListModel::rebuild() {
  beginResetModel();
  items_.clear();
  const auto& results = model_.filterResults();
  if (results.empty() && model_.filterPending()) {
    for (int i = 0; i < 8; ++i) items_.push_back({Kind::skeleton, i});
  } else if (!results.empty()) {
    if (model_.filterTruncated()) items_.push_back({Kind::notice, 0});
    for (std::size_t i = 0; i < results.size(); ++i) items_.push_back({Kind::result, static_cast<int>(i)});
  } else {
    items_.push_back({Kind::noMatch, 0});
  }
  endResetModel();
}

int FilterResultsListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant FilterResultsListModel::data(const QModelIndex& index, int role) const {
  const auto& found = item(index.row());
  switch (found.kind) {
    case Kind::notice:
      if (role == Qt::DisplayRole) return qt(localizedFormat("Showing the first %lld matches", {400}));
      if (role == FilesRoles::kind) return QStringLiteral("notice");
      return {};
    case Kind::noMatch:
      if (role == Qt::DisplayRole) return qt(TW_L("No files match ", "Filter results") + "\"" + model_.filter() + "\"");
      if (role == FilesRoles::kind) return QStringLiteral("no-match");
      return {};
    case Kind::skeleton: return role == FilesRoles::kind ? QVariant(QStringLiteral("skeleton")) : QVariant();
    case Kind::result: break;
  }
  const auto& relative = model_.filterResults()[static_cast<std::size_t>(found.index)];
  switch (role) {
    case Qt::DisplayRole: return qt(relative);
    case Qt::ToolTipRole: return plainToolTip(qt(relative));
    case FilesRoles::axid: return qt("files-filter-result-" + AXID::stableHash(relative));
    case FilesRoles::path: return qt(relative);
    case FilesRoles::kind: return QStringLiteral("result");
    default: return {};
  }
}

FilterResultsView::FilterResultsView(FilesTabModel& model, QWidget* parent) : QListView(parent), model_(model) {
  setObjectName(QStringLiteral("files-filter-results"));
  list_ = new FilterResultsListModel(model, this);
  setModel(list_);
  setItemDelegate(new FilterResultsDelegate(model, *list_, *this));
  setMouseTracking(true);
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::NoSelection);
  setViewportMargins(0, 6, 0, 6);
  // The placeholder rows come first, when there are any.
  sheen_ = new SkeletonRowsSheen(viewport(), [this] {
    QRegion region;
    for (int row = 0; row < list_->rowCount() && list_->item(row).kind == FilterResultsListModel::Kind::skeleton; ++row) {
      region += visualRect(list_->index(row));
    }
    return region;
  });
  const auto placeholdersShown = [this] {
    sheen_->setRowsShown(list_->rowCount() > 0 && list_->item(0).kind == FilterResultsListModel::Kind::skeleton);
  };
  placeholdersShown();
  connect(&model, &FilesTabModel::filterChanged, this, [this, placeholdersShown] {
    list_->rebuild();
    placeholdersShown();
  });
  connect(&model, &FilesTabModel::selectionChanged, viewport(), qOverload<>(&QWidget::update));
  connect(&model, &FilesTabModel::decorationChanged, viewport(), qOverload<>(&QWidget::update));
  connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (list_->item(index.row()).kind != FilterResultsListModel::Kind::result) return;
    model_.openFilterResult(index.data(FilesRoles::path).toString().toStdString());
  });
}

// ---- Search results ----

SearchResultsListModel::SearchResultsListModel(FilesTabModel& model, QObject* parent)
    : QAbstractListModel(parent), model_(model) {
  rebuild();
}

std::string SearchResultsListModel::summaryText(std::size_t total, std::size_t files, bool truncated) {
  const auto n = static_cast<long long>(total);
  if (truncated) return localizedFormat("first %lld matches · narrow the query for the rest", {n});
  if (total == 1) return TW_L("1 match in 1 file", "Search summary");
  if (files == 1) return localizedFormat("%lld matches in 1 file", {n});
  return localizedFormat("%lld matches in %lld files", {n, static_cast<long long>(files)});
}

void SearchResultsListModel::rebuild() {
  beginResetModel();
  items_.clear();
  const auto& groups = model_.searchGroups();
  if (!groups.empty()) items_.push_back({Kind::summary, 0, 0});
  for (std::size_t g = 0; g < groups.size(); ++g) {
    items_.push_back({Kind::group, g, 0});
    if (model_.collapsedSearchFiles().contains(groups[g].path)) continue;
    for (std::size_t m = 0; m < groups[g].matches.size(); ++m) items_.push_back({Kind::match, g, m});
  }
  endResetModel();
}

int SearchResultsListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant SearchResultsListModel::data(const QModelIndex& index, int role) const {
  const auto& found = item(index.row());
  const auto& groups = model_.searchGroups();
  switch (found.kind) {
    case Kind::summary: {
      if (role == FilesRoles::kind) return QStringLiteral("summary");
      if (role != Qt::DisplayRole) return {};
      std::size_t total = 0;
      for (const auto& group : groups) total += group.matches.size();
      return qt(summaryText(total, groups.size(), model_.searchTruncated()));
    }
    case Kind::group: {
      const auto& group = groups[found.group];
      switch (role) {
        case Qt::DisplayRole: return qt(group.path);
        case Qt::ToolTipRole: return plainToolTip(qt(group.path));
        case FilesRoles::axid: return qt("files-search-group-" + AXID::stableHash(group.path));
        case FilesRoles::path: return qt(group.path);
        case FilesRoles::kind: return QStringLiteral("group");
        default: return {};
      }
    }
    case Kind::match: {
      const auto& match = groups[found.group].matches[found.match];
      switch (role) {
        case Qt::DisplayRole: return qt(match.text);
        case Qt::ToolTipRole: return plainToolTip(qt(localizedFormat("line %lld", {match.line})));
        case FilesRoles::axid: return qt("files-search-match-" + AXID::stableHash(match.id()));
        case FilesRoles::path: return qt(match.path);
        case FilesRoles::kind: return QStringLiteral("match");
        default: return {};
      }
    }
  }
  return {};
}

SearchResultsView::SearchResultsView(FilesTabModel& model, QWidget* parent) : QListView(parent), model_(model) {
  setObjectName(QStringLiteral("files-search-results"));
  list_ = new SearchResultsListModel(model, this);
  setModel(list_);
  setItemDelegate(new SearchResultsDelegate(model, *list_, this));
  setMouseTracking(true);
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::NoSelection);
  setViewportMargins(0, 6, 0, 6);
  connect(&model, &FilesTabModel::searchChanged, list_, &SearchResultsListModel::rebuild);
  connect(this, &QListView::clicked, this, [this](const QModelIndex& index) { activateRow(index.row()); });
}

void SearchResultsView::activateRow(int row) {
  const auto item = list_->item(row);
  const auto& groups = model_.searchGroups();
  if (item.kind == SearchResultsListModel::Kind::group) {
    model_.toggleSearchGroup(groups[item.group].path);
  } else if (item.kind == SearchResultsListModel::Kind::match) {
    QTimer::singleShot(0, this, [this, match = groups[item.group].matches[item.match]] { model_.selectSearchMatch(match); });
  }
}

}  // namespace tw
