#include "Tidewell/Window/Screens/Portfolio/PortfolioScreen.hpp"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/PortfolioRefreshMonitor.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Kit/SkeletonShapes.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"
#include "Tidewell/Window/Screens/Insights/InsightCards.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioInsightTiles.hpp"
#include "Tidewell/Window/Screens/Portfolio/AddAppSheet.hpp"
#include "Tidewell/Window/Screens/Portfolio/AppCardDelegate.hpp"
#include "Tidewell/Window/Screens/Portfolio/AppTableDelegate.hpp"
#include "Tidewell/Window/Screens/Portfolio/DeleteAppSheet.hpp"
#include "Tidewell/Window/Screens/Portfolio/PortfolioAppsModel.hpp"
#include "Tidewell/Window/Kit/ContentUnavailableView.hpp"
#include "Tidewell/Window/Screens/Portfolio/PortfolioGlances.hpp"
#include "Tidewell/Window/Screens/Portfolio/PortfolioHeader.hpp"
#include "Tidewell/Window/Screens/Portfolio/PortfolioModel.hpp"
#include "Tidewell/Window/Screens/Portfolio/PortfolioOpenInMenu.hpp"
#include "Tidewell/Window/Screens/Portfolio/PortfolioViews.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"
#include "Tidewell/Window/Shell/ServiceNotices.hpp"
#include "Tidewell/Window/Screens/Doctor/LoginsPlacement.hpp"

namespace tw {

namespace {

// The empty area's state changes with the reason it is empty: its texts and actions are replaced.
void showEmptyState(ContentUnavailableView* view, const char* symbol, const std::string& title,
                    const std::string& description) {
  view->clearActions();
  view->setSymbol(symbol);
  view->setTitle(title);
  view->setDescription(description);
}

QString screenText(const std::string& value) { return QString::fromStdString(value); }

std::string screenWithValue(std::string format, const std::string& value) {
  const auto at = format.find("%@");
  if (at != std::string::npos) format.replace(at, 2, value);
  return format;
}

const char* const agentPrompt =
    "I'm new to making apps. Use Tidewell to help me create my first app and publish it on Google Play and the App "
    "Store. Start with Tidewell's setup_status and its kel-app-to-stores guide, go one step at a time, and tell me "
    "exactly what to do whenever you need me.";

QString screenSecondaryStyle() { return QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())); }

// The tiles row, the apps heading and either six cards or eight table rows, as placeholders.
SkeletonShapes::Pieces scanSkeleton(double width, bool table) {
  using SkeletonShapes::Piece;
  const auto block = [](QRectF rect, double radius, double opacity = 1) {
    Piece piece;
    piece.rect = rect;
    piece.cornerRadius = radius;
    piece.opacity = opacity;
    return piece;
  };
  SkeletonShapes::Pieces pieces;
  const double left = 24;
  const double inner = std::max(200.0, width - 48);
  const bool wide = inner >= 860;
  double top = 24;
  if (wide) {
    pieces.push_back(block(QRectF(left, top, inner - 336, 230), 12));
    pieces.push_back(block(QRectF(left + inner - 320, top, 320, 109), 12));
    pieces.push_back(block(QRectF(left + inner - 320, top + 121, 320, 109), 12));
    top += 230 + 32;
  } else {
    pieces.push_back(block(QRectF(left, top, inner, 230), 12));
    pieces.push_back(block(QRectF(left, top + 246, (inner - 12) / 2, 96), 12));
    pieces.push_back(block(QRectF(left + (inner + 12) / 2, top + 246, (inner - 12) / 2, 96), 12));
    top += 342 + 32;
  }
  if (table) {
    for (Piece piece : SkeletonShapes::rows({8, 18.0, false, true, 26, 6, true}, inner)) {
      piece.rect.translate(left, top);
      pieces.push_back(piece);
    }
    return pieces;
  }
  pieces.push_back(block(QRectF(left, top, 60, 14), SkeletonShapes::barRadius(14)));
  pieces.push_back(block(QRectF(left, top + 21, 300, 9), SkeletonShapes::barRadius(9)));
  top += 46;
  const int columns = std::max(1, static_cast<int>((inner + 16) / (380 + 16)));
  const double cardWidth = (inner - 16 * (columns - 1)) / columns;
  for (int index = 0; index < 6; ++index) {
    const double x = left + (index % columns) * (cardWidth + 16);
    const double y = top + (index / columns) * (190 + 16);
    pieces.push_back(block(QRectF(x, y, cardWidth, 190), 12, 0.45));
    pieces.push_back(block(QRectF(x + 14, y + 14, 42, 42), 10));
    pieces.push_back(block(QRectF(x + 66, y + 18, 110 + 24 * (index % 3), 12), SkeletonShapes::barRadius(12)));
    pieces.push_back(block(QRectF(x + cardWidth - 66, y + 19, 52, 9), SkeletonShapes::barRadius(9)));
    pieces.push_back(block(QRectF(x + 66, y + 38, 130, 7), SkeletonShapes::barRadius(7)));
    const double boxWidth = (cardWidth - 28 - 8) / 2;
    for (int box = 0; box < 2; ++box) {
      const double bx = x + 14 + box * (boxWidth + 8) + 10;
      const double by = y + 70 + 8;
      pieces.push_back(block(QRectF(bx, by, 46, 8), SkeletonShapes::barRadius(8)));
      pieces.push_back(block(QRectF(bx + boxWidth - 70, by - 2, 50, 13), 6.5));
      for (int line = 0; line < 3; ++line) {
        const double ly = by + 15 + line * 14;
        pieces.push_back(block(QRectF(bx, ly, 58 + 10 * (line % 2), 7), SkeletonShapes::barRadius(7)));
        pieces.push_back(block(QRectF(bx + 58 + 10 * (line % 2) + 14, ly, 50 - 8 * (line % 2), 7), SkeletonShapes::barRadius(7)));
      }
    }
    pieces.push_back(block(QRectF(x + 14, y + 190 - 22, 150, 8), SkeletonShapes::barRadius(8)));
  }
  return pieces;
}

QPushButton* screenSegment(const char* title, const char* name, QButtonGroup* group, int id, QWidget* parent) {
  auto* button = new QPushButton(screenText(title), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setCheckable(true);
  // The chosen segment carries the accent, as a segmented control shows its selection.
  const QColor accent = parent->palette().color(QPalette::Highlight);
  button->setStyleSheet(QStringLiteral("QPushButton:checked { background: %1; color: white; border-color: %1; }")
                            .arg(Theme::cssColor(accent)));
  group->addButton(button, id);
  return button;
}

}  // namespace

PortfolioScreen::PortfolioScreen(WindowContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), model_(std::make_unique<PortfolioModel>(context_.defaults)) {
  setObjectName(QStringLiteral("portfolio-screen"));
  glances_ = new PortfolioGlances(context_.services, this);
  apps_ = new PortfolioAppsModel(this);
  sorted_ = new QSortFilterProxyModel(this);
  sorted_->setSourceModel(apps_);
  sorted_->setSortRole(PortfolioAppsModel::sortRole);
  sorted_->setDynamicSortFilter(true);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = new PortfolioHeader(context_, this);
  header_->setOnAddApp([this] { presentAddApp(); });
  header_->setOnFilterEdited([this](const QString& value) { model_->setFilter(value.toStdString()); });
  column->addWidget(header_);
  column->addWidget(buildWarningsBanner());
  column->addWidget(makePortfolioLoginsBanner(context_, this));
  column->addWidget(buildSweepStrip());
  column->addWidget(buildFilterBar());
  column->addWidget(buildAppsArea(), 1);

  connect(glances_, &PortfolioGlances::glanceReady, this,
          [this](const QString& appId) { apps_->repaintApp(appId.toStdString()); });
  if (context_.bridge) {
    connect(context_.bridge, &MainQueueBridge::servicesChanged, this, [this](int property) {
      using Property = AppServices::Property;
      switch (static_cast<Property>(property)) {
        case Property::scan:
        case Property::config:
        case Property::storeTargets:
        case Property::isScanning: pullInputs(); break;
        default: break;
      }
    });
  }
  if (context_.notices) {
    connect(context_.notices, &ServiceNotices::refreshAllChanged, this, [this] {
      renderSweep();
      header_->update(model_->noRoots(), model_->storeKeysConfigured());
    });
    connect(context_.notices, &ServiceNotices::gitStatusChanged, this, [this](const QString& repoRoot) {
      glances_->forgetGit(repoRoot.toStdString());
      apps_->repaintAll();
    });
  }
  if (context_.navigation) {
    navigationObserver_ = context_.navigation->addObserver([this](NavigationModel::Field field) {
      if (field == NavigationModel::Field::route) routeChanged();
    });
  }
  model_->setOnChanged([this] { render(); });
  pullInputs();
  routeChanged();
  // Follow a sweep that already runs when the window opens.
  if (context_.services && context_.services->portfolioRefresh) context_.services->portfolioRefresh->attach();
}

PortfolioScreen::~PortfolioScreen() {
  if (context_.navigation) context_.navigation->removeObserver(navigationObserver_);
  model_->setOnChanged({});
}

QWidget* PortfolioScreen::buildWarningsBanner() {
  warnings_ = new QWidget(this);
  warnings_->setObjectName(QStringLiteral("portfolio-warnings"));
  warnings_->setAttribute(Qt::WA_StyledBackground);
  QColor orange = Theme::toneColor(Theme::Tone::caution);
  orange.setAlphaF(0.10f);
  warnings_->setStyleSheet(QStringLiteral("#portfolio-warnings { background: %1; }").arg(Theme::cssColor(orange)));
  auto* row = new QHBoxLayout(warnings_);
  row->setContentsMargins(24, 8, 24, 8);
  row->setSpacing(8);
  auto* symbol = new PlainLabel(warnings_);
  symbol->setPixmap(Theme::tintedSymbol("exclamationmark.triangle.fill", Theme::toneColor(Theme::Tone::caution), 14));
  row->addWidget(symbol, 0, Qt::AlignTop);
  warningsText_ = new PlainLabel(warnings_);
  warningsText_->setObjectName(QStringLiteral("portfolio-warnings-text"));
  warningsText_->setWordWrap(true);
  warningsText_->setFont(Theme::calloutFont());
  warningsText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  row->addWidget(warningsText_, 1);
  warningsRescan_ = new QPushButton(screenText(localized("Rescan")), warnings_);
  warningsRescan_->setObjectName(QStringLiteral("portfolio-warnings-rescan"));
  connect(warningsRescan_, &QPushButton::clicked, this, [this] { rescan(); });
  row->addWidget(warningsRescan_);
  auto* settings = new QPushButton(screenText(localized("Settings…")), warnings_);
  settings->setObjectName(QStringLiteral("portfolio-warnings-settings"));
  connect(settings, &QPushButton::clicked, this, [this] {
    context_.navigation->setPendingSettingsSection(std::string("roots"));
    context_.navigation->navigate(NavigationModel::Route::of(NavigationModel::Route::Kind::settings));
  });
  row->addWidget(settings);
  warnings_->hide();
  return warnings_;
}

QWidget* PortfolioScreen::buildSweepStrip() {
  sweep_ = new QWidget(this);
  sweep_->setObjectName(QStringLiteral("portfolio-sweep"));
  sweep_->setAttribute(Qt::WA_StyledBackground);
  QColor accent = palette().color(QPalette::Highlight);
  accent.setAlphaF(0.06f);
  sweep_->setStyleSheet(QStringLiteral("#portfolio-sweep { background: %1; }").arg(Theme::cssColor(accent)));
  auto* row = new QHBoxLayout(sweep_);
  row->setContentsMargins(24, 8, 24, 8);
  row->setSpacing(10);
  sweepBar_ = new QProgressBar(sweep_);
  sweepBar_->setObjectName(QStringLiteral("portfolio-sweep-progress"));
  sweepBar_->setFixedWidth(160);
  sweepBar_->setRange(0, 1000);
  sweepBar_->setTextVisible(false);
  row->addWidget(sweepBar_);
  sweepText_ = new PlainLabel(sweep_);
  sweepText_->setObjectName(QStringLiteral("portfolio-sweep-text"));
  sweepText_->setFont(Theme::calloutFont());
  sweepText_->setStyleSheet(screenSecondaryStyle());
  row->addWidget(sweepText_);
  row->addStretch();
  sweepStop_ = new QPushButton(screenText(localized("Stop")), sweep_);
  sweepStop_->setObjectName(QStringLiteral("portfolio-sweep-stop"));
  sweepStop_->setAccessibleName(screenText(localized("Stop refresh-all sweep")));
  sweepStop_->setToolTip(plainToolTip(
      localized("Finish the app being refreshed, then stop — remaining apps keep their cached state")));
  connect(sweepStop_, &QPushButton::clicked, this, [this] {
    if (context_.services && context_.services->portfolioRefresh) context_.services->portfolioRefresh->stop();
  });
  row->addWidget(sweepStop_);
  sweep_->hide();
  return sweep_;
}

QWidget* PortfolioScreen::buildFilterBar() {
  filterBar_ = new QWidget(this);
  filterBar_->setObjectName(QStringLiteral("portfolio-filter-bar"));
  auto* row = new QHBoxLayout(filterBar_);
  row->setContentsMargins(24, 8, 24, 8);
  row->setSpacing(8);
  auto* label = new PlainLabel(screenText(localized("Platform")), filterBar_);
  label->setFont(Theme::calloutFont());
  label->setStyleSheet(screenSecondaryStyle());
  row->addWidget(label);
  auto* platforms = new QWidget(filterBar_);
  platforms->setObjectName(QStringLiteral("portfolio-platform-filter"));
  platforms->setAccessibleName(screenText(localized("Platform filter")));
  auto* platformRow = new QHBoxLayout(platforms);
  platformRow->setContentsMargins(0, 0, 0, 0);
  platformRow->setSpacing(0);
  platformButtons_ = new QButtonGroup(this);
  platformButtons_->setExclusive(true);
  for (PlatformFilter filter : allPlatformFilters) {
    const std::string name = "portfolio-platform-filter-" + std::string(rawValue(filter));
    platformRow->addWidget(screenSegment(platformFilterTitle(filter).c_str(), name.c_str(), platformButtons_,
                                   static_cast<int>(filter), platforms));
  }
  connect(platformButtons_, &QButtonGroup::idClicked, this,
          [this](int id) { model_->setPlatformFilter(static_cast<PlatformFilter>(id)); });
  row->addWidget(platforms);
  filterCount_ = new PlainLabel(filterBar_);
  filterCount_->setObjectName(QStringLiteral("portfolio-filter-count"));
  filterCount_->setFont(Theme::calloutFont());
  filterCount_->setStyleSheet(screenSecondaryStyle());
  row->addWidget(filterCount_);
  row->addStretch();
  auto* layouts = new QWidget(filterBar_);
  layouts->setObjectName(QStringLiteral("header-portfolio-layout"));
  layouts->setToolTip(plainToolTip(localized("Grid or table layout")));
  auto* layoutRow = new QHBoxLayout(layouts);
  layoutRow->setContentsMargins(0, 0, 0, 0);
  layoutRow->setSpacing(0);
  layoutButtons_ = new QButtonGroup(this);
  auto* gridButton = screenSegment(localized("Grid").c_str(), "header-portfolio-layout-grid", layoutButtons_,
                             static_cast<int>(PortfolioLayout::grid), layouts);
  gridButton->setIcon(symbolIcon("square.grid.2x2"));
  auto* tableButton = screenSegment(localized("Table").c_str(), "header-portfolio-layout-table", layoutButtons_,
                              static_cast<int>(PortfolioLayout::table), layouts);
  tableButton->setIcon(symbolIcon("list.bullet"));
  layoutRow->addWidget(gridButton);
  layoutRow->addWidget(tableButton);
  connect(layoutButtons_, &QButtonGroup::idClicked, this,
          [this](int id) { model_->setLayout(static_cast<PortfolioLayout>(id)); });
  row->addWidget(layouts);
  auto* line = new QWidget(this);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::cssColor(Theme::hairline())));
  auto* holder = new QWidget(this);
  auto* stack = new QVBoxLayout(holder);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  stack->addWidget(filterBar_);
  stack->addWidget(line);
  filterBar_ = holder;
  holder->hide();
  return holder;
}

QWidget* PortfolioScreen::buildAppsArea() {
  area_ = new QStackedWidget(this);
  area_->setObjectName(QStringLiteral("portfolio-apps-area"));
  skeleton_ = new SkeletonCanvas(screenText(localized("Scanning portfolio")),
                                 [this](double width) { return scanSkeleton(width, model_->layout() == PortfolioLayout::table); },
                                 true, area_);
  skeleton_->setObjectName(QStringLiteral("portfolio-skeleton"));
  area_->addWidget(skeleton_);

  // The tiles row and the insights section; both layouts show the same tile models.
  // Beside the attention tile: AdMob revenue over the logins tile, one AdMob answer for both pages.
  std::shared_ptr<AdmobPortfolioModel> admob;
  auto tilesSlot = [this, &admob](QWidget* parent) {
    auto* leading = new QWidget(parent);
    auto* stack = new QVBoxLayout(leading);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    stack->addWidget(makePortfolioAdmobCard(context_, admob, leading));
    stack->addWidget(makePortfolioLoginsTile(context_, leading));
    stack->addStretch(1);
    return new PortfolioInsightTiles(context_, leading, parent);
  };

  gridPage_ = new QWidget(area_);
  gridPage_->setObjectName(QStringLiteral("portfolio-grid-page"));
  auto* gridColumn = new QVBoxLayout(gridPage_);
  gridColumn->setContentsMargins(0, 16, 0, 0);
  gridColumn->setSpacing(8);
  auto* heading = new QHBoxLayout();
  heading->setContentsMargins(24, 0, 24, 0);
  auto* titles = new QVBoxLayout();
  titles->setSpacing(2);
  auto* appsTitle = new PlainLabel(screenText(localized("Apps")), gridPage_);
  appsTitle->setFont(Theme::sectionTitleFont());
  titles->addWidget(appsTitle);
  auto* appsSubtitle =
      new PlainLabel(screenText(localized("Open an app to manage its store listing, builds and releases.")), gridPage_);
  appsSubtitle->setFont(Theme::calloutFont());
  appsSubtitle->setStyleSheet(screenSecondaryStyle());
  titles->addWidget(appsSubtitle);
  heading->addLayout(titles, 1);
  appCount_ = new PlainLabel(gridPage_);
  appCount_->setObjectName(QStringLiteral("portfolio-app-count"));
  appCount_->setFont(Theme::calloutFont());
  appCount_->setStyleSheet(screenSecondaryStyle());
  heading->addWidget(appCount_, 0, Qt::AlignBottom);
  auto* gridSlot = tilesSlot(gridPage_);
  gridSlot->setContentsMargins(24, 0, 24, 0);
  gridColumn->addWidget(gridSlot);
  gridColumn->addLayout(heading);
  auto* cardDelegate = new AppCardDelegate(apps_, glances_, this);
  grid_ = new PortfolioGridView(cardDelegate, gridPage_);
  grid_->setModel(apps_);
  connect(grid_, &QListView::clicked, this,
          [this](const QModelIndex& index) { openApp(apps_->app(index.row()).id); });
  connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    showAppMenu(grid_->indexAt(at), grid_->viewport()->mapToGlobal(at), "portfolio-card-delete");
  });
  gridColumn->addWidget(grid_, 1);
  area_->addWidget(gridPage_);

  tablePage_ = new QWidget(area_);
  tablePage_->setObjectName(QStringLiteral("portfolio-table-page"));
  auto* tableColumn = new QVBoxLayout(tablePage_);
  tableColumn->setContentsMargins(0, 12, 0, 0);
  tableColumn->setSpacing(8);
  auto* tableSlot = tilesSlot(tablePage_);
  tableSlot->setContentsMargins(24, 0, 24, 0);
  tableColumn->addWidget(tableSlot);
  table_ = new PortfolioTableView(tablePage_);
  table_->setModel(sorted_);
  table_->setItemDelegate(new AppTableDelegate(apps_, glances_, this));
  const int idealWidths[] = {220, 60, 260, 260, 60, 150};
  for (int columnIndex = 0; columnIndex < PortfolioAppsModel::columnCount_; ++columnIndex) {
    table_->setColumnWidth(columnIndex, idealWidths[columnIndex]);
  }
  auto* headerView = table_->horizontalHeader();
  headerView->setSortIndicatorShown(false);
  headerView->setSectionsClickable(true);
  connect(headerView, &QHeaderView::sectionClicked, this, [this, headerView](int section) {
    if (section != PortfolioAppsModel::appColumn && section != PortfolioAppsModel::localesColumn) return;
    // The first click sorts ascending; a click on the same column reverses it.
    const bool same = headerView->isSortIndicatorShown() && headerView->sortIndicatorSection() == section;
    const Qt::SortOrder order =
        same && headerView->sortIndicatorOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    headerView->setSortIndicatorShown(true);
    headerView->setSortIndicator(section, order);
    sorted_->sort(section, order);
  });
  table_->setOnOpen([this](const QModelIndex& index) {
    openApp(apps_->app(sorted_->mapToSource(index).row()).id);
  });
  connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex index = table_->indexAt(at);
    showAppMenu(index.isValid() ? sorted_->mapToSource(index) : index, table_->viewport()->mapToGlobal(at),
                "portfolio-table-delete");
    table_->clearSelection();  // a menu, whatever its end, leaves no row selected
  });
  tableColumn->addWidget(table_, 1);
  area_->addWidget(tablePage_);

  empty_ = new ContentUnavailableView("folder", std::string(), std::nullopt, area_);
  empty_->setObjectName(QStringLiteral("portfolio-empty"));
  empty_->titleLabel()->setObjectName(QStringLiteral("portfolio-empty-title"));
  empty_->descriptionLabel()->setObjectName(QStringLiteral("portfolio-empty-description"));
  area_->addWidget(empty_);
  return area_;
}

void PortfolioScreen::pullInputs() {
  if (!context_.services) return;
  PortfolioModel::Inputs inputs;
  inputs.scan = context_.services->scan();
  inputs.config = context_.services->config();
  inputs.storeTargets = context_.services->storeTargets();
  inputs.isScanning = context_.services->isScanning();
  model_->setInputs(std::move(inputs));
}

void PortfolioScreen::render() {
  const PortfolioModel& model = *model_;
  header_->update(model.noRoots(), model.storeKeysConfigured());
  header_->setFilterText(screenText(model.filter()));

  const bool hasWarnings = model.inputs().scan && !model.inputs().scan->warnings.empty();
  warnings_->setVisible(hasWarnings);
  if (hasWarnings) warningsText_->setText(screenText(model.warningsText()));
  warningsRescan_->setEnabled(!model.inputs().isScanning);
  renderSweep();

  filterBar_->setVisible(model.showsFilterBar());
  if (auto* button = platformButtons_->button(static_cast<int>(model.platformFilter()))) button->setChecked(true);
  if (auto* button = layoutButtons_->button(static_cast<int>(model.layout()))) button->setChecked(true);
  const std::string count = model.filterCountText();
  filterCount_->setText(screenText(count));
  filterCount_->setVisible(!count.empty());

  switch (model.area()) {
    case PortfolioModel::Area::skeleton:
      area_->setCurrentWidget(skeleton_);
      skeleton_->update();
      break;
    case PortfolioModel::Area::grid:
    case PortfolioModel::Area::table: {
      apps_->setApps(model.sharedApps(), model.visible(), model.inputs().storeTargets);
      appCount_->setText(screenText(model.appCountText()));
      area_->setCurrentWidget(model.area() == PortfolioModel::Area::grid ? gridPage_ : tablePage_);
      break;
    }
    case PortfolioModel::Area::empty:
      apps_->setApps(model.sharedApps(), {}, {});
      renderEmptyState();
      area_->setCurrentWidget(empty_);
      break;
  }
}

void PortfolioScreen::renderSweep() {
  const auto monitor = context_.services ? context_.services->portfolioRefresh : nullptr;
  const auto progress = monitor ? monitor->progress() : std::nullopt;
  sweep_->setVisible(progress.has_value());
  if (!progress) return;
  sweepBar_->setValue(static_cast<int>(PortfolioModel::sweepFraction(*progress) * 1000));
  sweepText_->setText(screenText(PortfolioModel::sweepText(*progress, monitor->stopping())));
  sweepStop_->setVisible(monitor->holdsCancelHook() && !monitor->stopping());
}

void PortfolioScreen::renderEmptyState() {
  const PortfolioModel& model = *model_;
  const auto state = model.emptyState();
  const bool scanning = model.inputs().isScanning;
  auto addRescan = [&](const char* help) {
    auto* button = empty_->addAction(localized("Rescan"), QStringLiteral("portfolio-rescan-empty"), {}, Theme::ButtonKind::secondary);
    button->setEnabled(!scanning);
    button->setToolTip(plainToolTip(scanning ? localized("Rescanning…") : localized(help)));
    connect(button, &QPushButton::clicked, this, [this] { rescan(); });
  };
  const std::string filterTitle = platformFilterTitle(model.platformFilter());
  switch (state) {
    case PortfolioModel::EmptyState::noRoots: {
      showEmptyState(empty_, "sparkles", localized("No apps yet"),
                   screenWithValue(localized("Ask your AI agent: “%@”"), localized(agentPrompt)));
      connect(empty_->addAction(localized("Connect Your AI Agent…"), QStringLiteral("portfolio-empty-connect-agent"), {}, Theme::ButtonKind::primary),
              &QPushButton::clicked, this, [this] { context_.navigation->setConnectAgentRequested(true); });
      connect(empty_->addAction(localized("Copy Message"), QStringLiteral("portfolio-empty-copy-message"), {}, Theme::ButtonKind::secondary), &QPushButton::clicked,
              this, [] { QApplication::clipboard()->setText(screenText(localized(agentPrompt))); });
      connect(empty_->addAction(localized("Choose apps folder…"), QStringLiteral("portfolio-empty-choose-folder"), {}, Theme::ButtonKind::secondary),
              &QPushButton::clicked, this, [this] {
                const QString folder = QFileDialog::getExistingDirectory(
                    this, screenText(localized("Choose the folder that holds your Flutter apps, or create a new one for them")));
                if (folder.isEmpty()) return;
                OffGuiRunner::shared().post([services = context_.services, path = folder.toStdString()](std::stop_token) {
                  services->addPortfolioRoot(path);
                });
              });
      break;
    }
    case PortfolioModel::EmptyState::noMatch: {
      showEmptyState(empty_, "magnifyingglass", screenWithValue(localized("No apps match “%@”"), model.filter()),
                   model.platformFilter() != PlatformFilter::all
                       ? screenWithValue(localized("The “%@” platform filter is on too — it may be hiding the app."), filterTitle)
                       : localized("Check the name/package filter, or rescan the portfolio roots."));
      if (model.platformFilter() != PlatformFilter::all) {
        connect(empty_->addAction(localized("Clear filters"), QStringLiteral("portfolio-clear-filters"), {}, Theme::ButtonKind::primary), &QPushButton::clicked,
                this, [this] { model_->clearFilters(); });
      }
      addRescan("Re-walk the portfolio folders");
      break;
    }
    case PortfolioModel::EmptyState::filteredOut: {
      showEmptyState(empty_, "line.3.horizontal.decrease.circle", screenWithValue(localized("No apps match “%@”"), filterTitle),
                   localizedFormat("All %lld apps are hidden by the platform filter.",
                                   {static_cast<long long>(model.scannedApps().size())}));
      connect(empty_->addAction(localized("Show all apps"), QStringLiteral("portfolio-show-all"), {}, Theme::ButtonKind::secondary), &QPushButton::clicked, this,
              [this] { model_->setPlatformFilter(PlatformFilter::all); });
      break;
    }
    case PortfolioModel::EmptyState::noApps: {
      showEmptyState(empty_, "folder", localized("No apps yet"),
                   screenWithValue(localized("Ask your AI agent to make your first app, or create one here. Tidewell shows "
                                       "each Flutter app directly inside %@."),
                             model.rootsFolderLabel()));
      connect(empty_->addAction(localized("Create an app…"), QStringLiteral("portfolio-empty-create-app"), {}, Theme::ButtonKind::primary), &QPushButton::clicked,
              this, [this] { presentAddApp(); });
      connect(empty_->addAction(localized("Choose a different folder…"), QStringLiteral("portfolio-empty-change-folder"), {}, Theme::ButtonKind::secondary),
              &QPushButton::clicked, this, [this] {
                const QString folder = QFileDialog::getExistingDirectory(
                    this, screenText(localized("Choose the folder that holds your Flutter apps, or create a new one for them")));
                if (folder.isEmpty()) return;
                const auto config = context_.services->config();
                const auto roots = config ? config->portfolioRoots : std::vector<TWConfig::PortfolioRoot>{};
                const std::string chosen = folder.toStdString();
                std::optional<std::string> replaced;
                if (roots.size() == 1 &&
                    TWConfig::canonicalPath(roots.front().path) != TWConfig::canonicalPath(chosen)) {
                  replaced = roots.front().rootId();
                }
                // The old root goes only once the new one was added.
                OffGuiRunner::shared().post([services = context_.services, chosen, replaced](std::stop_token) {
                  if (services->addPortfolioRoot(chosen) && replaced) services->removePortfolioRoot(*replaced);
                });
              });
      addRescan("Re-walk the portfolio folders (Ctrl+R)");
      break;
    }
  }
}

void PortfolioScreen::routeChanged() {
  const bool active = !context_.navigation || context_.navigation->route().kind == NavigationModel::Route::Kind::portfolio;
  if (active == active_) return;
  const bool returning = active && navigationObserver_ != 0 && isVisible();
  active_ = active;
  header_->setActive(false);
  if (active) {
    // The search field and the shortcut come 20 ms after the route, unless it changed again.
    QTimer::singleShot(20, this, [this] {
      if (active_) header_->setActive(true);
    });
    if (returning && context_.services && context_.services->portfolioRefresh) {
      context_.services->portfolioRefresh->attach();
    }
    if (returning) apps_->repaintAll();
  } else if (!model_->filter().empty()) {
    model_->setFilter("");
  }
}

void PortfolioScreen::openApp(const std::string& appId) {
  table_->clearSelection();
  if (!context_.navigation || context_.navigation->route().kind != NavigationModel::Route::Kind::portfolio) return;
  if (table_->hasFocus()) table_->clearFocus();
  context_.navigation->navigate(NavigationModel::Route::app(appId));
}

void PortfolioScreen::showAppMenu(const QModelIndex& index, const QPoint& globalPos, const char* deleteName) {
  if (!index.isValid() || index.row() >= apps_->rowCount()) return;
  const AppSummary app = apps_->app(index.row());
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("portfolio-app-menu"));
  PortfolioOpenInMenu::addItems(menu, context_, app.path);
  menu.addSeparator();
  auto* remove = menu.addAction(symbolIcon("trash"), screenText(localized("Delete App…")));
  remove->setObjectName(QString::fromLatin1(deleteName));
  connect(remove, &QAction::triggered, this, [this, app] {
    table_->clearSelection();
    presentDelete(app);
  });
  menu.exec(globalPos);
}

void PortfolioScreen::rescan() {
  if (!context_.services || context_.services->isScanning()) return;
  OffGuiRunner::shared().post([services = context_.services](std::stop_token) { services->rescan(true); });
}

void PortfolioScreen::presentDelete(const AppSummary& app) {
  auto* sheet = new DeleteAppSheet(context_, app, window());
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->open();
}

void PortfolioScreen::presentAddApp() {
  if (findChild<AddAppSheet*>() || (window() && window()->findChild<AddAppSheet*>())) return;
  auto* sheet = new AddAppSheet(context_, AddAppChecks(model_->inputs().config, model_->scannedApps()), window());
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->open();
}

}  // namespace tw
