#include "Tidewell/Window/Shell/SidebarView.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <thread>

#include "Platform/UserDefaults.hpp"
#include "TWCore/Localization.hpp"
#include "Tidewell/Bindings/OpenIn.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/PromptDelivery.hpp"
#include "Tidewell/Container/TerminalPanels.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/Appearance.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Screens/Portfolio/DeleteAppSheet.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"

namespace tw {

namespace {

constexpr const char* appsExpandedKey = "sidebar.appsExpanded";

const char* sidebarSymbol(NavigationModel::SidebarItem item) {
  using Item = NavigationModel::SidebarItem;
  switch (item) {
    case Item::portfolio: return "square.grid.2x2";
    case Item::queue: return "list.bullet.rectangle";
    case Item::agents: return "antenna.radiowaves.left.and.right";
    case Item::guide: return "book";
    case Item::settings: return "gearshape";
    case Item::doctor: return "stethoscope";
  }
  return "square.grid.2x2";
}

QPushButton* makeSidebarRow(const QString& title, const QIcon& icon, int height, QWidget* parent) {
  auto* row = new QPushButton(icon, title, parent);
  row->setCheckable(true);
  row->setFlat(true);
  row->setFocusPolicy(Qt::NoFocus);
  // The density's row height, as a style rule: the window's button rule would otherwise win.
  row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0px 8px; border-radius: 6px;"
                                    " min-height: %1px; }"
                                    "QPushButton:checked { background: palette(highlight); color: palette(highlighted-text); }")
                         .arg(height));
  return row;
}


}  // namespace

SidebarView::SidebarView(WindowContext context, QWidget* parent) : QScrollArea(parent), context_(std::move(context)) {
  setObjectName(QStringLiteral("sidebar"));
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumWidth(170);
  auto* content = new QWidget(this);
  rows_ = new QVBoxLayout(content);
  rows_->setSpacing(2);
  rows_->setContentsMargins(10, 6, 10, 6);

  for (const auto item : NavigationModel::allSidebarItems()) {
    auto* row = makeSidebarRow(QString::fromStdString(NavigationModel::title(item)), symbolIcon(sidebarSymbol(item)), rowHeight(), content);
    row->setObjectName(QString::fromStdString("sidebar-item-" + AXID::slug(NavigationModel::rawValue(item))));
    connect(row, &QPushButton::clicked, this, [this, item] {
      setFocus();
      context_.navigation->navigate(NavigationModel::route(item));
      refreshSelection();
    });
    if (item == NavigationModel::SidebarItem::portfolio) {
      auto* layout = new QHBoxLayout(row);
      layout->setContentsMargins(8, 0, 8, 0);
      layout->addStretch();
      portfolioCount_ = new PlainLabel(row);
      portfolioCount_->setObjectName(QStringLiteral("sidebar-portfolio-count"));
      portfolioCount_->setStyleSheet(QStringLiteral("color: palette(placeholder-text); font-size: 11px;"));
      layout->addWidget(portfolioCount_);
    }
    rows_->addWidget(row);
    itemRows_.push_back(row);
  }
  rows_->addStretch();
  setWidget(content);

  connect(context_.bridge, &MainQueueBridge::servicesChanged, this, [this](int property) {
    if (property == static_cast<int>(AppServices::Property::scan)) rebuildApps();
  });
  navigationObserver_ = context_.navigation->addObserver([this](NavigationModel::Field field) {
    if (field == NavigationModel::Field::route || field == NavigationModel::Field::pendingRoute) refreshSelection();
  });
  rebuildApps();
  refreshSelection();
}

SidebarView::~SidebarView() { context_.navigation->removeObserver(navigationObserver_); }

void SidebarView::rebuildApps() {
  if (appsPart_) {
    rows_->removeWidget(appsPart_);
    delete appsPart_;
    appsPart_ = nullptr;
  }
  appRows_.clear();
  const auto scan = context_.services->scan();
  portfolioCount_->setVisible(scan && !scan->apps.empty());
  if (scan) portfolioCount_->setText(QString::number(static_cast<qlonglong>(scan->apps.size())));
  if (scan && scan->apps.empty()) return;

  appsPart_ = new QWidget(widget());
  auto* layout = new QVBoxLayout(appsPart_);
  layout->setContentsMargins(0, 10, 0, 0);
  layout->setSpacing(2);
  if (!scan) {
    layout->addWidget(makeSidebarScanPlaceholder(appsPart_));
  } else {
    const bool expanded = context_.defaults->boolean(appsExpandedKey).value_or(true);
    auto* header = new QPushButton(QString::fromStdString(localized("Apps")) + (expanded ? " ▾" : " ▸"), appsPart_);
    header->setObjectName(QStringLiteral("sidebar-apps-header"));
    header->setFlat(true);
    header->setStyleSheet(QStringLiteral("text-align: left; padding: 2px 8px; font-size: 11px; font-weight: 600;"
                                         " color: palette(placeholder-text);"));
    connect(header, &QPushButton::clicked, this, [this] { toggleApps(); });
    layout->addWidget(header);
    for (const auto& app : expanded ? scan->apps : std::vector<AppSummary>{}) {
      const bool ahead = app.versionPlay && *app.versionPlay < app.buildNumber;
      auto* row = makeSidebarRow(QString::fromStdString(app.name), symbolIcon("app"), rowHeight(), appsPart_);
      row->setObjectName(QString::fromStdString("sidebar-app-" + AXID::slug(app.id)));
      row->setAccessibleName(QString::fromStdString(ahead ? app.name + localized(", ahead of Play") : app.name));
      if (ahead) {
        auto* badgeLayout = new QHBoxLayout(row);
        badgeLayout->setContentsMargins(8, 0, 8, 0);
        badgeLayout->addStretch();
        auto* badge = new PlainLabel(QStringLiteral("▲"), row);
        badge->setToolTip(plainToolTip(QString::fromStdString(localized("ahead of Play"))));
        badge->setStyleSheet(QStringLiteral("color: rgb(255,149,0); font-size: 9px;"));
        badgeLayout->addWidget(badge);
      }
      row->setContextMenuPolicy(Qt::CustomContextMenu);
      const std::string id = app.id;
      connect(row, &QPushButton::clicked, this, [this, id] {
        setFocus();
        context_.navigation->navigate(NavigationModel::Route::app(id));
        refreshSelection();
      });
      connect(row, &QWidget::customContextMenuRequested, this,
              [this, row, id](const QPoint& at) { showAppMenu(row, id, at); });
      layout->addWidget(row);
      appRows_.emplace_back(app.id, row);
    }
  }
  rows_->insertWidget(static_cast<int>(itemRows_.size()), appsPart_);
  refreshSelection();
}

int SidebarView::rowHeight() const {
  return Appearance::listRowHeight(context_.defaults->string(Appearance::densityKey).value_or("dense"));
}

void SidebarView::refreshSelection() {
  const auto selection = context_.navigation->sidebarSelection();
  const auto& items = NavigationModel::allSidebarItems();
  for (std::size_t i = 0; i < itemRows_.size(); ++i) itemRows_[i]->setChecked(selection.item == items[i]);
  for (auto& [id, row] : appRows_) row->setChecked(!selection.item && selection.appId == id);
}

std::vector<std::string> SidebarView::listedAppIds() const {
  std::vector<std::string> ids;
  const auto scan = context_.services->scan();
  if (!scan || !context_.defaults->boolean(appsExpandedKey).value_or(true)) return ids;
  for (const auto& app : scan->apps) ids.push_back(app.id);
  return ids;
}

void SidebarView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
    context_.navigation->moveSelection(event->key() == Qt::Key_Up ? -1 : 1, listedAppIds());
    refreshSelection();
    event->accept();
    return;
  }
  QScrollArea::keyPressEvent(event);
}

void SidebarView::toggleApps() {
  context_.defaults->set(appsExpandedKey, JSONValue(!context_.defaults->boolean(appsExpandedKey).value_or(true)));
  rebuildApps();
}

void SidebarView::showAppMenu(QPushButton* row, const std::string& appId, const QPoint& at) {
  const auto scan = context_.services->scan();
  if (!scan) return;
  const auto app = std::find_if(scan->apps.begin(), scan->apps.end(), [&](const AppSummary& a) { return a.id == appId; });
  if (app == scan->apps.end()) return;
  const std::string path = app->path;
  auto toasts = context_.toasts;
  // The openers wait for the desktop's helper: off the GUI thread, failures come back as toasts.
  auto reportFailure = [toasts](const char* title, const std::exception& error) {
    toasts->show(ToastTone::err, localized(title), std::string(error.what()));
  };
  auto offMain = [](std::function<void()> work) {
    OffGuiRunner::shared().post([work = std::move(work)](std::stop_token) { work(); });
  };

  QMenu menu(row);
  menu.setObjectName(QStringLiteral("sidebar-app-menu"));
  auto* open = menu.addAction(QString::fromStdString(localized("Open")), [this, appId] {
    setFocus();
    context_.navigation->navigate(NavigationModel::Route::app(appId));
  });
  open->setObjectName(QStringLiteral("sidebar-menu-open"));
  menu.addSeparator();
  menu.addAction(QString::fromStdString(localized("Reveal in Files")), [path, reportFailure, offMain] {
        offMain([path, reportFailure] {
          try {
            OpenIn::folder(path);
          } catch (const std::exception& error) {
            reportFailure("Could not reveal the folder", error);
          }
        });
      })->setObjectName(QStringLiteral("sidebar-menu-reveal"));
  menu.addAction(QString::fromStdString(localized("Open in Editor")), [this, path] { context_.services->openInEditor(path); })
      ->setObjectName(QStringLiteral("sidebar-menu-editor"));
  menu.addAction(QString::fromStdString(localized("Open in Terminal")), [path, reportFailure, offMain] {
        offMain([path, reportFailure] {
          try {
            OpenIn::terminal(path);
          } catch (const std::exception& error) {
            reportFailure("Could not open Terminal", error);
          }
        });
      })->setObjectName(QStringLiteral("sidebar-menu-terminal"));
  menu.addSeparator();
  // The configured coding agent's panel for the app, read afresh each time.
  const AgentKind agent = PromptDelivery::preferredAgent(context_.services->config());
  menu.addAction(symbolIcon("terminal.fill"),
                 QString::fromStdString(localized(agent == AgentKind::codex ? "Codex Session" : "Claude Session")),
                 [services = context_.services, agent, target = *app] {
                   TerminalPanels::of(*services)->showPanel(
                       {agent, target.id, target.id, target.path, target.androidApplicationId, false});
                 })
      ->setObjectName(QStringLiteral("sidebar-menu-agent-session"));
  menu.addSeparator();
  menu.addAction(symbolIcon("trash"), QString::fromStdString(localized("Delete App…")), [this, target = *app] {
        auto* sheet = new DeleteAppSheet(context_, target, window());
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
      })->setObjectName(QStringLiteral("sidebar-menu-delete"));
  menu.exec(row->mapToGlobal(at));
}

}  // namespace tw
