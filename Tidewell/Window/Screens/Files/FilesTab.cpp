#include "Tidewell/Window/Screens/Files/FilesTab.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/ConfirmDialog.hpp"
#include "Tidewell/Window/Kit/ContentUnavailableView.hpp"
#include "Tidewell/Window/Kit/Controls/IconButton.hpp"
#include "Tidewell/Window/Kit/Controls/SegmentedPicker.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Files/FileNamingSheet.hpp"
#include "Tidewell/Window/Screens/Files/FilePreviewPane.hpp"
#include "Tidewell/Window/Screens/Files/FileFindBar.hpp"
#include "Tidewell/Window/Screens/Files/FileTreeView.hpp"
#include "Tidewell/Window/Screens/Files/FileTypeIcons.hpp"
#include "Tidewell/Window/Screens/Files/FilesRowPainting.hpp"
#include "Tidewell/Window/Screens/Files/FilesSidebarLists.hpp"
#include "Tidewell/Window/Screens/Files/FilesSkeletons.hpp"
#include "Tidewell/Window/Screens/Files/FilesTabModel.hpp"
#include "Tidewell/Window/Screens/Files/FilesText.hpp"

namespace tw {

using namespace FilesText;

namespace {

IconButton* toolButton(const char* symbol, const char* id, const std::string& help, QWidget* parent) {
  auto* button = new IconButton(symbol, 14, parent);
  button->setObjectName(QString::fromLatin1(id));
  button->setToolTip(plainToolTip(qt(help)));
  button->setAccessibleName(qt(help));
  return button;
}

// The rounded capsule behind the filter and search fields.
QWidget* capsule(const char* id, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QString::fromLatin1(id));
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 6px; }")
                         .arg(QString::fromLatin1(id), Theme::cssColor(Theme::fieldFill())));
  return box;
}

}  // namespace

FilesTab::FilesTab(const WindowContext& context, const AppSummary& app, QWidget* parent)
    : QWidget(parent), context_(context), model_(std::make_unique<FilesTabModel>(context.services, app)) {
  setObjectName(QStringLiteral("files-tab"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  split_ = new QSplitter(Qt::Horizontal, this);
  split_->setObjectName(QStringLiteral("files-split"));
  split_->setChildrenCollapsible(false);
  split_->addWidget(buildSidebar());
  preview_ = new FilePreviewPane(*model_, split_);
  split_->addWidget(preview_);
  split_->setStretchFactor(0, 0);
  split_->setStretchFactor(1, 1);
  split_->setSizes({250, 800});
  layout->addWidget(split_);

  filterDebounce_ = new QTimer(this);
  filterDebounce_->setSingleShot(true);
  filterDebounce_->setInterval(filterDebounceMs);
  connect(filterDebounce_, &QTimer::timeout, this, [this] { model_->runFilter(); });
  searchDebounce_ = new QTimer(this);
  searchDebounce_->setSingleShot(true);
  searchDebounce_->setInterval(searchDebounceMs);
  connect(searchDebounce_, &QTimer::timeout, this, [this] { model_->runContentSearch(); });

  auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
  find->setContext(Qt::WidgetWithChildrenShortcut);
  connect(find, &QShortcut::activated, this, &FilesTab::focusFind);
  auto* search = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), this);
  search->setContext(Qt::WidgetWithChildrenShortcut);
  connect(search, &QShortcut::activated, this, &FilesTab::focusSearch);

  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive && isVisible()) model_->refreshIfIdle();
  });
  connect(model_.get(), &FilesTabModel::headerChanged, this, &FilesTab::renderHeader);
  connect(model_.get(), &FilesTabModel::treeChanged, this, &FilesTab::renderExplorer);
  connect(model_.get(), &FilesTabModel::selectionChanged, this, &FilesTab::renderPinned);
  connect(model_.get(), &FilesTabModel::filterChanged, this, &FilesTab::renderExplorer);
  connect(model_.get(), &FilesTabModel::searchChanged, this, &FilesTab::renderSearch);
  connect(model_.get(), &FilesTabModel::namingActionChanged, this, &FilesTab::presentNamingSheet);
  tree_->setTrashRequest([this](const FileExplorer::Entry& entry) { requestTrash(entry); });
  renderHeader();
  renderExplorer();
  renderSearch();
}

FilesTab::~FilesTab() = default;

QWidget* FilesTab::buildSidebar() {
  auto* sidebar = new QWidget(this);
  sidebar->setObjectName(QStringLiteral("files-sidebar"));
  sidebar->setMinimumWidth(210);
  sidebar->setMaximumWidth(420);
  auto* column = new QVBoxLayout(sidebar);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* pickerRow = new QWidget(sidebar);
  auto* pickerLayout = new QHBoxLayout(pickerRow);
  pickerLayout->setContentsMargins(8, 8, 8, 0);
  using Mode = FilesTabModel::SidebarMode;
  mode_ = new SegmentedPicker(
      QString(),
      Binding<QVariant>{[this] { return QVariant(model_->sidebarMode() == Mode::explorer ? 0 : 1); },
                        [this](const QVariant& value) { model_->setSidebarMode(value.toInt() == 0 ? Mode::explorer : Mode::search); }},
      {{qt(FilesTabModel::title(Mode::explorer)), QVariant(0)}, {qt(FilesTabModel::title(Mode::search)), QVariant(1)}},
      pickerRow);
  mode_->setObjectName(QStringLiteral("files-sidebar-mode"));
  mode_->setAccessibleName(qt(TW_L("Files sidebar", "Accessibility label")));
  mode_->titleLabel()->hide();
  pickerLayout->addWidget(mode_, 1);
  column->addWidget(pickerRow);
  sidebarPages_ = new QStackedWidget(sidebar);
  explorer_ = buildExplorer();
  search_ = buildSearch();
  sidebarPages_->addWidget(explorer_);
  sidebarPages_->addWidget(search_);
  column->addWidget(sidebarPages_, 1);
  return sidebar;
}

QWidget* FilesTab::buildExplorer() {
  auto* pane = new QWidget(this);
  pane->setObjectName(QStringLiteral("files-explorer"));
  auto* column = new QVBoxLayout(pane);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  pinnedArea_ = new QScrollArea(pane);
  pinnedArea_->setObjectName(QStringLiteral("files-pinned"));
  pinnedArea_->setFrameShape(QFrame::NoFrame);
  pinnedArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pinnedArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pinnedArea_->setWidgetResizable(true);
  pinnedStrip_ = new QWidget;
  pinnedLayout_ = new QHBoxLayout(pinnedStrip_);
  pinnedLayout_->setContentsMargins(8, 6, 8, 6);
  pinnedLayout_->setSpacing(4);
  pinnedArea_->setWidget(pinnedStrip_);
  pinnedArea_->setFixedHeight(34);
  column->addWidget(pinnedArea_);
  pinnedSkeleton_ = makePinnedSkeleton(pane);
  pinnedSkeleton_->setObjectName(QStringLiteral("files-pinned-skeleton"));
  pinnedSkeleton_->setFixedHeight(25);
  column->addWidget(pinnedSkeleton_);
  pinnedDivider_ = makeDivider(pane);
  pinnedDivider_->setObjectName(QStringLiteral("files-pinned-divider"));
  column->addWidget(pinnedDivider_);

  auto* toolbar = new QWidget(pane);
  toolbar->setObjectName(QStringLiteral("files-toolbar"));
  auto* row = new QHBoxLayout(toolbar);
  row->setContentsMargins(8, 6, 8, 6);
  row->setSpacing(6);
  auto* filterBox = capsule("files-filter-box", toolbar);
  auto* filterRow = new QHBoxLayout(filterBox);
  filterRow->setContentsMargins(8, 4, 8, 4);
  filterRow->setSpacing(4);
  auto* glass = new QLabel(filterBox);
  glass->setPixmap(tintedSymbol("magnifyingglass", tertiaryTextColour(), 13));
  filterRow->addWidget(glass);
  filterField_ = new QLineEdit(filterBox);
  filterField_->setObjectName(QStringLiteral("files-filter"));
  filterField_->setFrame(false);
  filterField_->setPlaceholderText(qt(TW_L("Filter files", "Filter field placeholder")));
  filterRow->addWidget(filterField_, 1);
  clearFilter_ = toolButton("xmark.circle.fill", "files-clear-filter", TW_L("Clear filter", "Toolbar help"), filterBox);
  filterRow->addWidget(clearFilter_);
  row->addWidget(filterBox, 1);
  auto* newFile = toolButton("doc.badge.plus", "files-new-file", TW_L("New file in the selected folder", "Toolbar help"), toolbar);
  auto* newFolder =
      toolButton("folder.badge.plus", "files-new-folder", TW_L("New folder in the selected folder", "Toolbar help"), toolbar);
  auto* reload = toolButton("arrow.clockwise", "files-reload", TW_L("Re-read the folder", "Toolbar help"), toolbar);
  auto* collapse = toolButton("rectangle.compress.vertical", "files-collapse-all", TW_L("Collapse all folders", "Toolbar help"), toolbar);
  for (auto* button : {newFile, newFolder, reload, collapse}) row->addWidget(button);
  column->addWidget(toolbar);
  column->addWidget(makeDivider(pane));

  using Kind = FilesTabModel::NamingAction::Kind;
  connect(newFile, &QAbstractButton::clicked, this,
          [this] { model_->setNamingAction(FilesTabModel::NamingAction{Kind::newFile, model_->newItemDirectory()}); });
  connect(newFolder, &QAbstractButton::clicked, this,
          [this] { model_->setNamingAction(FilesTabModel::NamingAction{Kind::newFolder, model_->newItemDirectory()}); });
  connect(reload, &QAbstractButton::clicked, this, [this] { model_->reload(); });
  connect(collapse, &QAbstractButton::clicked, this, [this] { model_->collapseAll(); });
  connect(filterField_, &QLineEdit::textEdited, this, [this](const QString& value) {
    model_->setFilter(value.toStdString());
    filterDebounce_->start();
  });
  connect(clearFilter_, &QAbstractButton::clicked, this, [this] {
    model_->setFilter({});
    filterDebounce_->start();
  });

  explorerBody_ = new QStackedWidget(pane);
  treeSkeleton_ = makeFileTreeSkeletonRows(treeSkeletonDepths(), false, explorerBody_);
  treeSkeleton_->setObjectName(QStringLiteral("files-tree-skeleton"));
  auto* skeletonPage = new QWidget(explorerBody_);
  auto* skeletonColumn = new QVBoxLayout(skeletonPage);
  skeletonColumn->setContentsMargins(0, 0, 0, 0);
  skeletonColumn->addWidget(treeSkeleton_);
  skeletonColumn->addStretch(1);
  explorerBody_->addWidget(skeletonPage);
  tree_ = new FileTreeView(*model_, explorerBody_);
  explorerBody_->addWidget(tree_);
  filterResults_ = new FilterResultsView(*model_, explorerBody_);
  explorerBody_->addWidget(filterResults_);
  column->addWidget(explorerBody_, 1);
  return pane;
}

QWidget* FilesTab::buildSearch() {
  auto* pane = new QWidget(this);
  pane->setObjectName(QStringLiteral("files-search-pane"));
  auto* column = new QVBoxLayout(pane);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* fieldRow = new QWidget(pane);
  auto* fieldLayout = new QHBoxLayout(fieldRow);
  fieldLayout->setContentsMargins(8, 6, 8, 6);
  auto* box = capsule("files-search-box", fieldRow);
  auto* boxRow = new QHBoxLayout(box);
  boxRow->setContentsMargins(8, 4, 8, 4);
  boxRow->setSpacing(4);
  auto* glass = new QLabel(box);
  glass->setPixmap(tintedSymbol("text.magnifyingglass", tertiaryTextColour(), 13));
  boxRow->addWidget(glass);
  searchField_ = new QLineEdit(box);
  searchField_->setObjectName(QStringLiteral("files-search"));
  searchField_->setFrame(false);
  searchField_->setPlaceholderText(qt(TW_L("Search in files", "Search field placeholder")));
  boxRow->addWidget(searchField_, 1);
  auto* spinner = new QProgressBar(box);
  spinner->setObjectName(QStringLiteral("files-search-progress"));
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedSize(24, 5);
  searchSpinner_ = spinner;
  boxRow->addWidget(searchSpinner_);
  clearSearch_ = toolButton("xmark.circle.fill", "files-clear-search", TW_L("Clear search", "Search help"), box);
  boxRow->addWidget(clearSearch_);
  fieldLayout->addWidget(box);
  column->addWidget(fieldRow);
  column->addWidget(makeDivider(pane));

  connect(searchField_, &QLineEdit::textEdited, this, [this](const QString& value) {
    model_->setSearchQuery(value.toStdString());
    searchDebounce_->start();
  });
  connect(searchField_, &QLineEdit::returnPressed, this, [this] {
    searchDebounce_->stop();
    model_->runContentSearch();
  });
  connect(clearSearch_, &QAbstractButton::clicked, this, [this] {
    model_->setSearchQuery({});
    searchDebounce_->start();
  });

  searchBody_ = new QStackedWidget(pane);
  searchEmpty_ = new ContentUnavailableView(
      "text.magnifyingglass", TW_L("Search in files", "Search empty state"),
      TW_L("Case-insensitive text search across the project — ignored and binary files excluded.", "Search empty state"),
      searchBody_);
  searchEmpty_->setObjectName(QStringLiteral("files-search-empty"));
  searchBody_->addWidget(searchEmpty_);
  searchResults_ = new SearchResultsView(*model_, searchBody_);
  searchBody_->addWidget(searchResults_);
  auto* skeletonPage = new QWidget(searchBody_);
  auto* skeletonColumn = new QVBoxLayout(skeletonPage);
  skeletonColumn->setContentsMargins(0, 0, 0, 0);
  searchSkeleton_ = makeSearchResultsSkeleton(skeletonPage);
  searchSkeleton_->setObjectName(QStringLiteral("files-search-skeleton"));
  skeletonColumn->addWidget(searchSkeleton_);
  skeletonColumn->addStretch(1);
  searchBody_->addWidget(skeletonPage);
  searchNone_ = new ContentUnavailableView("magnifyingglass", TW_L("No results", "Search empty state"), std::nullopt, searchBody_);
  searchNone_->setObjectName(QStringLiteral("files-search-none"));
  searchBody_->addWidget(searchNone_);
  column->addWidget(searchBody_, 1);
  return pane;
}

void FilesTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  model_->load();
  model_->startAutoRefresh();
  if (model_->sidebarMode() == FilesTabModel::SidebarMode::explorer) filterDebounce_->start();
}

void FilesTab::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  model_->stopAutoRefresh();
  filterDebounce_->stop();
  searchDebounce_->stop();
}

void FilesTab::renderHeader() {
  const bool explorer = model_->sidebarMode() == FilesTabModel::SidebarMode::explorer;
  QWidget* page = explorer ? explorer_ : search_;
  if (sidebarPages_->currentWidget() != page) {
    sidebarPages_->setCurrentWidget(page);
    // Showing a pane starts its delayed work again, as its field's task would.
    if (explorer) {
      filterDebounce_->start();
    } else {
      searchDebounce_->start();
    }
  }
  mode_->refresh();
  renderPinned();
}

void FilesTab::renderPinned() {
  const auto& pinned = model_->pinned();
  const bool rootListed = model_->children().contains(model_->rootPath());
  pinnedArea_->setVisible(!pinned.empty());
  pinnedSkeleton_->setVisible(pinned.empty() && !rootListed);
  pinnedDivider_->setVisible(!pinned.empty() || !rootListed);
  while (auto* item = pinnedLayout_->takeAt(0)) {
    if (auto* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  for (const auto& entry : pinned) {
    const bool isClaude = equalsIgnoringASCIICase(entry.name, "CLAUDE.md");
    const bool isSelected = model_->selectedPath() == entry.path;
    auto* chip = new QToolButton(pinnedStrip_);
    chip->setObjectName(qt("files-pinned-" + AXID::stableHash(entry.path)));
    chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    chip->setAutoRaise(true);
    const char* symbol = isClaude ? "sparkles" : entry.isDirectory ? "folder.fill" : entry.isSymlink ? "link" : fileTypeSymbol(entry.name);
    const QColor foreground = isClaude ? accentFill(1) : secondaryTextColour();
    chip->setIcon(QIcon(tintedSymbol(symbol, foreground, 10)));
    chip->setIconSize(QSize(10, 10));
    chip->setText(qt(entry.name));
    chip->setToolTip(plainToolTip(qt(TW_L("Open ", "Pinned chip help") + entry.name)));
    QFont font = chip->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setWeight(isClaude ? QFont::DemiBold : QFont::Normal);
    chip->setFont(font);
    chip->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border-radius: 6px; padding: 3px 7px; }")
                            .arg(Theme::cssColor(foreground), isSelected ? Theme::cssColor(quaternaryFill()) : QStringLiteral("transparent")));
    connect(chip, &QToolButton::clicked, this, [this, entry] { model_->select(entry); });
    pinnedLayout_->addWidget(chip);
  }
  pinnedLayout_->addStretch(1);
}

void FilesTab::renderExplorer() {
  const bool filtering = model_->isFilterActive();
  const auto filter = qt(model_->filter());
  if (filterField_->text() != filter) filterField_->setText(filter);
  clearFilter_->setVisible(filtering);
  if (filtering) {
    explorerBody_->setCurrentWidget(filterResults_);
  } else if (!model_->children().contains(model_->rootPath())) {
    explorerBody_->setCurrentIndex(0);
  } else {
    explorerBody_->setCurrentWidget(tree_);
  }
  renderPinned();
}

void FilesTab::renderSearch() {
  const auto query = qt(model_->searchQuery());
  if (searchField_->text() != query) searchField_->setText(query);
  searchSpinner_->setVisible(model_->searchRunning());
  clearSearch_->setVisible(!model_->searchRunning() && !model_->searchQuery().empty());
  if (trimmedBlanks(model_->searchQuery()).empty()) {
    searchBody_->setCurrentWidget(searchEmpty_);
  } else if (!model_->searchGroups().empty()) {
    searchBody_->setCurrentWidget(searchResults_);
  } else if (!model_->searchRan() || model_->searchRunning()) {
    searchBody_->setCurrentIndex(2);
  } else {
    searchNone_->setDescription("\"" + model_->searchQuery() + "\"" + TW_L(" isn't in any searchable file.", "Search empty state"));
    searchBody_->setCurrentWidget(searchNone_);
  }
}

void FilesTab::focusFind() {
  const auto& preview = model_->preview();
  if (!preview || !preview->text) return;
  preview_->findBar()->field()->setFocus(Qt::ShortcutFocusReason);
}

void FilesTab::focusSearch() {
  model_->setSidebarMode(FilesTabModel::SidebarMode::search);
  QTimer::singleShot(0, this, [this] { searchField_->setFocus(Qt::ShortcutFocusReason); });
}

void FilesTab::presentNamingSheet() {
  const auto& action = model_->namingAction();
  if (sheet_ && (!action || sheet_->action() != *action)) {
    auto* old = sheet_;
    sheet_ = nullptr;
    old->close();
    old->deleteLater();
  }
  if (!action || sheet_) return;
  sheet_ = new FileNamingSheet(*model_, *action, this);
  sheet_->setAttribute(Qt::WA_DeleteOnClose);
  sheet_->setWindowModality(Qt::WindowModal);
  connect(sheet_, &QDialog::finished, this, [this, sheet = sheet_] {
    if (sheet_ != sheet) return;
    sheet_ = nullptr;
    model_->setNamingAction(std::nullopt);
  });
  sheet_->open();
}

void FilesTab::requestTrash(const FileExplorer::Entry& entry) {
  if (trashDialog_) trashDialog_->reject();
  ConfirmDialog::Texts texts;
  texts.title = TW_L("Move ", "Trash confirmation") + "\"" + entry.name + "\"" + TW_L(" to the Trash?", "Trash confirmation");
  texts.message = entry.isDirectory ? TW_L("The folder and everything inside it move to the Trash (recoverable).", "Trash confirmation")
                                    : TW_L("The file moves to the Trash (recoverable).", "Trash confirmation");
  texts.confirm = TW_L("Move to Trash", "Trash confirmation");
  texts.destructive = true;
  auto* dialog = new ConfirmDialog(texts, QStringLiteral("files-trash-confirm"), this);
  dialog->setObjectName(QStringLiteral("files-trash-dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  trashDialog_ = dialog;
  // Confirming clears the pending entry before the model's trash starts.
  connect(dialog, &QDialog::finished, this, [this, dialog, entry](int result) {
    if (trashDialog_ == dialog) trashDialog_ = nullptr;
    if (result == QDialog::Accepted) QTimer::singleShot(0, this, [this, entry] { model_->trash(entry); });
  });
  dialog->open();
}

}  // namespace tw
