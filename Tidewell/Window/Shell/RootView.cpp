#include "Tidewell/Window/Shell/RootView.hpp"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <filesystem>
#include <thread>

#include "Platform/UserDefaults.hpp"
#include "TWCore/Brand.hpp"
#include "TWCore/Localization.hpp"
#include "Tidewell/Bindings/OpenIn.hpp"
#include "TWDomain/Updates/AppUpdater.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/ImageLightbox.hpp"
#include "Tidewell/Window/Kit/Appearance.hpp"
#include "Tidewell/Window/Kit/ContentUnavailableView.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetGuard.hpp"
#include "Tidewell/Window/Screens/AppDetail/AppDetailScreen.hpp"
#include "Tidewell/Window/Screens/Agents/AgentActivityScreen.hpp"
#include "Tidewell/Window/Screens/Agents/AskAgentHook.hpp"
#include "Tidewell/Window/Screens/Agents/ConnectAgentSheet.hpp"
#include "Tidewell/Window/Screens/Portfolio/PortfolioScreen.hpp"
#include "Tidewell/Window/Shell/AppDelegate.hpp"
#include "Tidewell/Window/Shell/CommandPaletteView.hpp"
#include "Tidewell/Window/Shell/FirstRunImportSheet.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"
#include "Tidewell/Window/Shell/PlaceholderScreen.hpp"
#include "Tidewell/Window/Screens/Doctor/DoctorScreen.hpp"
#include "Tidewell/Window/Screens/Guide/GuideScreenWiring.hpp"
#include "Tidewell/Window/Screens/Updates/UpdateViews.hpp"
#include "Tidewell/Window/Shell/WindowMonitors.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsScreen.hpp"
#include "Tidewell/Window/Screens/Signing/SharedUploadKeySheet.hpp"
#include "Tidewell/Window/Shell/QueueScreen.hpp"
#include "Tidewell/Window/Shell/SidebarView.hpp"
#include "Tidewell/Window/Shell/StatusBarView.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"
#include "Tidewell/Window/Kit/ToastOverlay.hpp"

namespace tw {

namespace {


QString rootText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

RootView::RootView(WindowContext context, QWidget* parent) : QStackedWidget(parent), context_(std::move(context)) {
  setObjectName(QStringLiteral("root-view"));
  mainLayout_ = buildMainLayout();
  failureScreen_ = buildFailureScreen();
  addWidget(mainLayout_);
  addWidget(failureScreen_);
  toastOverlay_ = new ToastOverlay(context_.toasts, this);
  applyAccent();

  connect(context_.bridge, &MainQueueBridge::servicesChanged, this, [this](int property) {
    if (property == static_cast<int>(AppServices::Property::phase)) showPhase();
    if (property == static_cast<int>(AppServices::Property::importOffer)) showImportOffer();
  });
  navigationObserver_ = context_.navigation->addObserver([this](NavigationModel::Field field) {
    using Field = NavigationModel::Field;
    if (field == Field::route) {
      context_.navigation->setCmdkOpen(false);  // a route change closes the palette
      showRoute();
    } else if (field == Field::pendingRoute) {
      applyPendingDim();
    } else if (field == Field::cmdkOpen) {
      togglePalette();
    } else if (field == Field::sharedKeySheetRequested && context_.navigation->sharedKeySheetRequested()) {
      // The application menu's shared upload key sheet; an open Settings card hears of a save.
      auto* sheet = SharedUploadKeySheet::open(context_, this, SharedUploadKeySheet::Mode::create,
                                               [navigation = context_.navigation](const SharedUploadKey&) {
                                                 navigation->bumpSharedKeyRevision();
                                               });
      connect(sheet, &QDialog::finished, this, [this] { context_.navigation->setSharedKeySheetRequested(false); });
    }
  });
  showRoute();
  showPhase();
  showImportOffer();
  installAskAgentHook(context_.services, context_.navigation, context_.toasts);
  presentConnectAgentOnRequest(context_, this);
  installConnectAgentPanelMaker();
  installNotificationHandlers();
}

void RootView::applyAccent() {
  const auto rgb = Appearance::accentFromHex(context_.defaults->string(Appearance::accentKey).value_or(""));
  if (!rgb) return;  // the system accent stays
  QPalette tinted = QWidget::palette();
  const QColor accent((*rgb)[0], (*rgb)[1], (*rgb)[2]);
  tinted.setColor(QPalette::Highlight, accent);
  setPalette(tinted);
}

void RootView::showImportOffer() {
  const auto offer = context_.services->importOffer();
  if (!offer) {
    if (importSheet_) {
      importSheet_->hide();
      importSheet_->deleteLater();
      importSheet_ = nullptr;
    }
    return;
  }
  if (importSheet_) return;
  importSheet_ = new FirstRunImportSheet(context_, *offer, window());
  importSheet_->show();
}

RootView::~RootView() {
  context_.navigation->removeObserver(navigationObserver_);
  if (context_.services) {
    context_.services->notificationRouter->setOnOpenUpdate({});
    context_.services->notificationRouter->setOnOpenDeploy({});
  }
}

// A click on a notification brings the window forward and, once no sheet is open, opens the
// update sheet or the app's Deploy tab.
void RootView::installNotificationHandlers() {
  if (!context_.services) return;
  const std::shared_ptr<NotificationRouter>& router = context_.services->notificationRouter;
  router->setOnOpenUpdate([updater = context_.services->updater] {
    if (AppDelegate* delegate = AppDelegate::shared()) delegate->showMainWindow();
    SheetGuard::runWhenNoSheet([updater] {
      if (updater) updater->setSheetOpen(true);
    });
  });
  router->setOnOpenDeploy([navigation = context_.navigation](const NotificationRouter::DeployTarget& target) {
    if (AppDelegate* delegate = AppDelegate::shared()) delegate->showMainWindow();
    SheetGuard::runWhenNoSheet([navigation, target] {
      std::optional<Platform> platform;
      if (target.platform == "ios") platform = Platform::ios;
      if (target.platform == "android") platform = Platform::android;
      // Clears the earlier requests and sets the route at once, then asks for the tab.
      navigation->openDetail(target.appId, CommandPalette::DetailTabTarget::deploy, std::nullopt, platform);
    });
  });
}

QWidget* RootView::buildMainLayout() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("main-layout"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  split_ = new QSplitter(Qt::Horizontal, page);
  sidebar_ = new SidebarView(context_, split_);
  // The update banner stands over the routed screen.
  auto* detail = new QWidget(split_);
  auto* detailColumn = new QVBoxLayout(detail);
  detailColumn->setContentsMargins(0, 0, 0, 0);
  detailColumn->setSpacing(0);
  if (context_.monitors) {
    detailColumn->addWidget(new UpdateBannerView(context_.monitors->updates(), detail));
    new UpdateSheetPresenter(context_.monitors->updates(), detail);
  }
  routeArea_ = new QStackedWidget(detail);
  detailColumn->addWidget(routeArea_, 1);
  routeArea_->setObjectName(QStringLiteral("route-area"));
  routeArea_->setAutoFillBackground(true);
  QPalette canvas = routeArea_->palette();
  canvas.setColor(QPalette::Window, Theme::windowBackground());
  routeArea_->setPalette(canvas);
  // The portfolio layer stays for the window's life so that its own state survives other routes.
  portfolioLayer_ = new PortfolioScreen(context_, routeArea_);
  routeArea_->addWidget(portfolioLayer_);
  split_->addWidget(sidebar_);
  split_->addWidget(detail);
  split_->setStretchFactor(1, 1);
  split_->setSizes({190, 790});
  const bool sidebarVisible = context_.defaults->boolean(Appearance::sidebarKey).value_or(true);
  sidebar_->setVisible(sidebarVisible);
  layout->addWidget(split_, 1);
  statusBar_ = new StatusBarView(context_, page);
  layout->addWidget(statusBar_);
  return page;
}

ContentUnavailableView* RootView::buildFailureScreen() {
  auto* page = new ContentUnavailableView("exclamationmark.octagon", localized("Startup failed"), std::nullopt, this);
  page->setObjectName(QStringLiteral("startup-failure"));
  page->titleLabel()->setObjectName(QStringLiteral("startup-failure-title"));
  page->descriptionLabel()->setObjectName(QStringLiteral("startup-failure-message"));
  page->setActionSpacing(10);
  QPushButton* reveal = page->addAction(localized("Reveal config.json"), QStringLiteral("startup-reveal-config"),
                                        [this] { revealConfig(); });
  reveal->setToolTip(plainToolTip(rootText(localized("Show the config file in Files so it can be fixed"))));
  QPushButton* retry = page->addAction(
      localized("Retry"), QStringLiteral("startup-retry"),
      [services = context_.services] {
        services->main->post([services] {
          if (services->phase().kind == AppServices::Phase::Kind::failed) services->retryBoot();
        });
      },
      Theme::ButtonKind::primary);
  retry->setToolTip(plainToolTip(rootText(localized("Run startup again after fixing the problem"))));
  retry->setDefault(true);
  retry->setAutoDefault(true);
  QPushButton* quit = page->addAction(localized("Quit"), QStringLiteral("startup-quit"), {});
  connect(quit, &QPushButton::clicked, qApp, &QApplication::quit, Qt::QueuedConnection);
  return page;
}

void RootView::showPhase() {
  const auto phase = context_.services->phase();
  if (phase.kind == AppServices::Phase::Kind::failed) {
    failureScreen_->setDescription(phase.reason);
    setCurrentWidget(failureScreen_);
    if (auto* retry = failureScreen_->findChild<QPushButton*>(QStringLiteral("startup-retry"))) retry->setFocus();
  } else {
    setCurrentWidget(mainLayout_);
  }
  showSingleInstanceAlert(phase.kind == AppServices::Phase::Kind::blocked);
  toastOverlay_->raise();
}

QString RootView::singleInstanceMessage(int pid, const QString& lockPath) {
  const std::string name(Brand::displayName);
  return rootText(localized("Another instance (pid ") + std::to_string(pid) +
               localized(") owns the state directory.\n\nIf no other ") + name +
               localized(" window is actually open, the lock is stale — a crash can leave it behind, and the pid can "
                         "be recycled by an unrelated process. Lock file:\n")) +
         lockPath;
}

void RootView::showSingleInstanceAlert(bool shown) {
  if (!shown) {
    if (alert_) {
      alert_->hide();
      alert_->deleteLater();
      alert_ = nullptr;
    }
    return;
  }
  const auto phase = context_.services->phase();
  const auto lockPath = QString::fromStdString((context_.services->paths.root() / "tw.lock").string());
  if (!alert_) {
    alert_ = new QMessageBox(window());
    alert_->setTextFormat(Qt::PlainText);
    alert_->setObjectName(QStringLiteral("startup-single-instance"));
    alert_->setIcon(QMessageBox::Warning);
    alert_->setWindowModality(Qt::WindowModal);
    alert_->setText(rootText(std::string(Brand::displayName) + localized(" is already running")));
    auto* quit = alert_->addButton(rootText(localized("Quit")), QMessageBox::RejectRole);
    quit->setObjectName(QStringLiteral("startup-quit"));
    auto* remove = alert_->addButton(rootText(localized("Remove Stale Lock and Retry")), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("startup-remove-stale-lock"));
    // The alert follows the phase alone: its buttons act, they do not close it.
    quit->disconnect();
    remove->disconnect();
    connect(quit, &QPushButton::clicked, qApp, &QApplication::quit, Qt::QueuedConnection);
    connect(remove, &QPushButton::clicked, this, [this] {
      auto services = context_.services;
      services->main->post([services] {
        if (services->phase().kind != AppServices::Phase::Kind::blocked) return;
        // Only a lock whose holder has died is removed; a live holder keeps it.
        services->removeStaleLockAndRetry();
      });
    });
  }
  alert_->setInformativeText(singleInstanceMessage(phase.pid, lockPath));
  alert_->show();
}

void RootView::revealConfig() {
  const auto config = context_.services->paths.root() / "config.json";
  std::error_code error;
  if (!std::filesystem::exists(config, error)) {
    context_.toasts->post(ToastTone::info, localized("config.json not written yet"),
                          localized("It is created on the first save or import."));
    return;
  }
  auto toasts = context_.toasts;
  OffGuiRunner::shared().post([folder = config.parent_path(), toasts](std::stop_token) {
    try {
      OpenIn::folder(folder);
    } catch (const std::exception& failure) {
      toasts->show(ToastTone::err, localized("Could not reveal config.json"), std::string(failure.what()));
    }
  });
}

QWidget* RootView::buildRouteScreen() {
  using Kind = NavigationModel::Route::Kind;
  const auto& route = context_.navigation->route();
  switch (route.kind) {
    case Kind::portfolio: return nullptr;
    case Kind::queue: return new QueueScreen(context_, routeArea_);
    case Kind::agents: return new AgentActivityScreen(context_, routeArea_);
    case Kind::guide: return makeGuideScreen(context_, routeArea_);
    case Kind::settings: return new SettingsScreen(context_, routeArea_);
    case Kind::doctor:
      return new DoctorScreen({context_.services->doctorService,
                               [tools = context_.services->toolLocator] {
                                 if (tools) tools->invalidate();
                               },
                               context_.navigation, context_.toasts},
                              routeArea_);
    case Kind::app: return new AppDetailScreen(context_, route.appId, routeArea_);
  }
  return nullptr;
}

void RootView::showRoute() {
  ImageLightboxCenter::shared().close();  // an enlarged image belongs to the screen that opened it
  if (upperLayer_) {
    routeArea_->removeWidget(upperLayer_);
    upperLayer_->deleteLater();
    upperLayer_ = nullptr;
  }
  upperLayer_ = buildRouteScreen();
  if (upperLayer_) {
    routeArea_->addWidget(upperLayer_);
    routeArea_->setCurrentWidget(upperLayer_);
  } else {
    routeArea_->setCurrentWidget(portfolioLayer_);
  }
  sidebar_->refreshSelection();
}

void RootView::applyPendingDim() {
  const bool pending = context_.navigation->pendingRoute().has_value();
  if (pending) {
    auto* dim = new QGraphicsOpacityEffect(routeArea_);
    dim->setOpacity(0.55);
    routeArea_->setGraphicsEffect(dim);
  } else {
    routeArea_->setGraphicsEffect(nullptr);
  }
  routeArea_->setAttribute(Qt::WA_TransparentForMouseEvents, pending);
}

void RootView::togglePalette() {
  if (context_.navigation->cmdkOpen()) {
    if (palette_) return;
    palette_ = new CommandPaletteView(context_, this);
    palette_->show();
    palette_->raise();
    palette_->searchField()->setFocus();
  } else if (palette_) {
    palette_->hide();
    palette_->deleteLater();
    palette_ = nullptr;
  }
}

void RootView::resizeEvent(QResizeEvent* event) {
  QStackedWidget::resizeEvent(event);
  if (palette_) palette_->setGeometry(rect());
}

}  // namespace tw
