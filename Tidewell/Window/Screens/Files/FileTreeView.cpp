#include "Tidewell/Window/Screens/Files/FileTreeView.hpp"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QUrl>

#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/FilePanels.hpp"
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

constexpr int rowHeight = 21;  // 2.5 + content + 2.5, and 1 between rows

class FileTreeDelegate final : public QStyledItemDelegate {
 public:
  FileTreeDelegate(FilesTabModel& model, FileTreeListModel& list, FileTreeView& view)
      : QStyledItemDelegate(&view), model_(model), list_(list), view_(view) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, rowHeight}; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto& item = list_.item(index.row());
    const QRect rect = option.rect.adjusted(6, 0, -6, -1);
    if (item.skeleton) {
      paintSkeletonPieces(*painter, fileTreeSkeletonRow(item.skeletonIndex, item.depth, false, option.rect.top()),
                          *view_.viewport(), view_.skeletonSheen()->running());
      return;
    }
    const auto& entry = model_.rows()[item.row].entry;
    const bool selected = model_.selectedPath() == entry.path;
    if (selected) {
      paintRowFill(*painter, rect, view_.hasFocus() ? accentFill(0.22) : quaternaryFill(), 6);
    } else if (option.state & QStyle::State_MouseOver) {
      paintRowFill(*painter, rect, hoverFill(), 6);
    }
    const bool ignored = model_.ignoredPaths().contains(entry.path);
    const auto kind = model_.changeKind(entry.path);
    int x = rect.left() + 6 + item.depth * 14;
    const int middle = rect.center().y();
    if (entry.isDirectory) {
      QPixmap chevron = tintedSymbol("chevron.right", secondaryTextColour(), 8);
      painter->save();
      painter->translate(x + 5, middle);
      if (model_.expanded().contains(entry.path)) painter->rotate(90);
      painter->drawPixmap(-4, -4, 8, 8, chevron);
      painter->restore();
    }
    x += 10 + 4;
    const char* symbol = entry.isDirectory ? "folder.fill" : entry.isSymlink ? "link" : fileTypeSymbol(entry.name);
    QColor iconColour = ignored ? tertiaryTextColour() : entry.isDirectory ? accentFill(0.8) : fileTypeTint(entry.name);
    painter->drawPixmap(x + 1, middle - 7, 14, 14, tintedSymbol(symbol, iconColour, 14));
    x += 16 + 4;

    int right = rect.right() - 6;
    if (kind) {
      QFont badgeFont = option.font;
      badgeFont.setBold(true);
      badgeFont.setStyleHint(QFont::Monospace);
      painter->setFont(badgeFont);
      painter->setPen(gitStateColour(*kind));
      const QRect badge(right - 12, rect.top(), 12, rect.height());
      painter->drawText(badge, Qt::AlignCenter, gitStateLetter(*kind));
      right -= 16;
    } else if (entry.isDirectory && model_.changedDirs().contains(entry.path)) {
      QColor dot = namedColour(NamedColour::orange);
      dot.setAlphaF(0.8f);
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      painter->setPen(Qt::NoPen);
      painter->setBrush(dot);
      painter->drawEllipse(QRectF(right - 8, middle - 2.5, 5, 5));
      painter->restore();
      right -= 12;
    }
    QColor nameColour = ignored ? tertiaryTextColour() : kind ? gitStateColour(*kind) : primaryTextColour();
    painter->setFont(option.font);
    painter->setPen(nameColour);
    const int markerRoom = entry.isSymlink ? 12 : 0;
    const QRect nameRect(x, rect.top(), std::max(0, right - x - 4 - markerRoom), rect.height());
    const QString name = option.fontMetrics.elidedText(qt(entry.name), Qt::ElideMiddle, nameRect.width());
    painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft, name);
    if (entry.isSymlink) {
      const int nameWidth = option.fontMetrics.horizontalAdvance(name);
      painter->drawPixmap(x + nameWidth + 4, middle - 4, 8, 8,
                          tintedSymbol("arrow.right.to.line.compact", tertiaryTextColour(), 8));
    }
  }

 private:
  FilesTabModel& model_;
  FileTreeListModel& list_;
  FileTreeView& view_;
};

}  // namespace

// ---- List model ----

FileTreeListModel::FileTreeListModel(FilesTabModel& model, QObject* parent) : QAbstractListModel(parent), model_(model) {
  rebuild();
}

void FileTreeListModel::rebuild() {
  beginResetModel();
  items_.clear();
  viewRowOfModelRow_.clear();
  skeletonRows_.clear();
  const auto& rows = model_.rows();
  items_.reserve(rows.size());
  viewRowOfModelRow_.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    viewRowOfModelRow_.push_back(static_cast<int>(items_.size()));
    items_.push_back({false, i, rows[i].depth, 0});
    const auto& entry = rows[i].entry;
    if (entry.isDirectory && model_.expanded().contains(entry.path) && !model_.children().contains(entry.path)) {
      for (int placeholder = 0; placeholder < 2; ++placeholder) {
        skeletonRows_.push_back(static_cast<int>(items_.size()));
        items_.push_back({true, 0, rows[i].depth + 1, placeholder});
      }
    }
  }
  endResetModel();
}

int FileTreeListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

const FileExplorer::Entry* FileTreeListModel::entry(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= items_.size() || items_[static_cast<std::size_t>(row)].skeleton) return nullptr;
  return &model_.rows()[items_[static_cast<std::size_t>(row)].row].entry;
}

std::optional<int> FileTreeListModel::viewRow(const std::string& path) const {
  auto at = model_.rowIndex(path);
  if (!at || *at >= viewRowOfModelRow_.size()) return std::nullopt;
  return viewRowOfModelRow_[*at];
}

QVariant FileTreeListModel::data(const QModelIndex& index, int role) const {
  const auto* found = entry(index.row());
  if (!found) return role == FilesRoles::kind ? QVariant(QStringLiteral("skeleton")) : QVariant();
  switch (role) {
    case Qt::DisplayRole: return qt(found->name);
    case Qt::ToolTipRole:
      return plainToolTip(qt(model_.ignoredPaths().contains(found->path) ? found->name + TW_L(" · gitignored", "Tree row help")
                                                                           : found->name));
    case FilesRoles::axid: return qt("files-row-" + AXID::stableHash(found->path));
    case FilesRoles::path: return qt(found->path);
    case FilesRoles::kind: return QStringLiteral("row");
    default: return {};
  }
}

Qt::ItemFlags FileTreeListModel::flags(const QModelIndex& index) const {
  if (!entry(index.row())) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
}

QStringList FileTreeListModel::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

QMimeData* FileTreeListModel::mimeData(const QModelIndexList& indexes) const {
  auto* mime = new QMimeData;
  QList<QUrl> urls;
  for (const auto& index : indexes) {
    if (const auto* found = entry(index.row())) urls.push_back(QUrl::fromLocalFile(qt(found->path)));
  }
  mime->setUrls(urls);
  return mime;
}

// ---- View ----

FileTreeView::FileTreeView(FilesTabModel& model, QWidget* parent) : QListView(parent), model_(model) {
  setObjectName(QStringLiteral("files-tree"));
  list_ = new FileTreeListModel(model, this);
  setModel(list_);
  setItemDelegate(new FileTreeDelegate(model, *list_, *this));
  setUniformItemSizes(true);
  setMouseTracking(true);
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  setViewportMargins(0, 6, 0, 6);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QListView::clicked, this, &FileTreeView::clickedRow);
  sheen_ = new SkeletonRowsSheen(viewport(), [this] {
    QRegion region;
    for (int row : list_->skeletonRows()) region += visualRect(list_->index(row));
    return region;
  });
  sheen_->setRowsShown(!list_->skeletonRows().empty());
  connect(&model, &FilesTabModel::treeChanged, this, [this] {
    list_->rebuild();
    sheen_->setRowsShown(!list_->skeletonRows().empty());
    paintedRow_ = selectedRow();
  });
  connect(&model, &FilesTabModel::selectionChanged, this, &FileTreeView::repaintSelection);
  connect(&model, &FilesTabModel::decorationChanged, viewport(), qOverload<>(&QWidget::update));
}

int FileTreeView::selectedRow() const {
  if (!model_.selectedPath()) return -1;
  return list_->viewRow(*model_.selectedPath()).value_or(-1);
}

void FileTreeView::repaintRow(int row) {
  if (row >= 0 && row < list_->rowCount()) update(list_->index(row));
}

// Only the rows that gain or lose the highlight are drawn again: a long folder stays quick.
void FileTreeView::repaintSelection() {
  repaintRow(paintedRow_);
  paintedRow_ = selectedRow();
  repaintRow(paintedRow_);
}

void FileTreeView::clickedRow(const QModelIndex& index) {
  const auto* found = list_->entry(index.row());
  if (!found) return;
  const auto entry = *found;
  setFocus(Qt::MouseFocusReason);
  model_.select(entry);
  if (entry.isDirectory) model_.toggleExpansion(entry);
}

void FileTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
  const auto* found = list_->entry(indexAt(event->position().toPoint()).row());
  if (found && !found->isDirectory) {
    model_.services().openInEditor(found->path);
    return;
  }
  QListView::mouseDoubleClickEvent(event);
}

void FileTreeView::scrollToSelection() {
  if (!model_.selectedPath()) return;
  if (auto row = list_->viewRow(*model_.selectedPath())) scrollTo(list_->index(*row), QAbstractItemView::EnsureVisible);
}

void FileTreeView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Down: model_.moveSelection(1); break;
    case Qt::Key_Up: model_.moveSelection(-1); break;
    case Qt::Key_Right: model_.expandOrEnterSelection(); break;
    case Qt::Key_Left: model_.collapseOrSelectParent(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      model_.activateSelection();
      event->accept();
      return;
    default: QListView::keyPressEvent(event); return;
  }
  scrollToSelection();
  event->accept();
}

// The highlight's tint follows the focus. The tab's model may already be gone when the focus
// leaves as the tab closes: only the row already known is drawn again.
void FileTreeView::focusInEvent(QFocusEvent* event) {
  QListView::focusInEvent(event);
  repaintRow(paintedRow_);
}

void FileTreeView::focusOutEvent(QFocusEvent* event) {
  QListView::focusOutEvent(event);
  repaintRow(paintedRow_);
}

std::string FileTreeView::relativePath(const std::string& path, const std::string& rootPath) {
  if (path.starts_with(rootPath + "/")) return path.substr(rootPath.size() + 1);
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

QMenu* FileTreeView::makeContextMenu(const FileExplorer::Entry& entry, QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("files-row-menu"));
  auto add = [&](const std::string& title, const char* id, std::function<void()> action) {
    QAction* item = menu->addAction(qt(title));
    item->setObjectName(QString::fromLatin1(id));
    connect(item, &QAction::triggered, this, std::move(action));
    return item;
  };
  using Kind = FilesTabModel::NamingAction::Kind;
  if (entry.isDirectory) {
    add(TW_L("New File…", "Tree row menu"), "files-row-new-file",
        [this, path = entry.path] { model_.setNamingAction(FilesTabModel::NamingAction{Kind::newFile, path}); });
    add(TW_L("New Folder…", "Tree row menu"), "files-row-new-folder",
        [this, path = entry.path] { model_.setNamingAction(FilesTabModel::NamingAction{Kind::newFolder, path}); });
    menu->addSeparator();
  }
  add(TW_L("Open in Editor", "Tree row menu"), "files-row-open-editor",
      [this, path = entry.path] { model_.services().openInEditor(path); });
  add(TW_L("Reveal in Files", "Tree row menu"), "files-row-reveal",
      [this, path = entry.path] { revealInFileManager(model_.services(), path); });
  menu->addSeparator();
  add(TW_L("Copy Path", "Tree row menu"), "files-row-copy-path",
      [path = entry.path] { QApplication::clipboard()->setText(qt(path)); });
  add(TW_L("Copy Relative Path", "Tree row menu"), "files-row-copy-relative-path",
      [this, path = entry.path] { QApplication::clipboard()->setText(qt(relativePath(path, model_.rootPath()))); });
  menu->addSeparator();
  add(TW_L("Rename…", "Tree row menu"), "files-row-rename",
      [this, path = entry.path] { model_.setNamingAction(FilesTabModel::NamingAction{Kind::rename, path}); });
  add(TW_L("Move to Trash…", "Tree row menu"), "files-row-trash", [this, entry] {
    if (trashRequest_) trashRequest_(entry);
  });
  return menu;
}

void FileTreeView::contextMenuEvent(QContextMenuEvent* event) {
  const auto* found = list_->entry(indexAt(event->pos()).row());
  if (!found) return;
  auto* menu = makeContextMenu(*found, this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

}  // namespace tw
