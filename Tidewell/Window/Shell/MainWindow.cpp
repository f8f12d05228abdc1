#include "Tidewell/Window/Shell/MainWindow.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QPushButton>

#include "Platform/UserDefaults.hpp"
#include "TWCore/Brand.hpp"
#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Shell/AppDelegate.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"
#include "Tidewell/Window/Shell/RootView.hpp"
#include "Tidewell/Window/Kit/SheetGuard.hpp"

namespace tw {

namespace {

QString menuText(const std::string& text) { return QString::fromStdString(text); }

NavigationModel::Route fixedRoute(NavigationModel::Route::Kind kind) { return NavigationModel::Route::of(kind); }

}  // namespace

MainWindow::MainWindow(WindowContext context, QWidget* parent) : QMainWindow(parent), context_(std::move(context)) {
  setObjectName(QStringLiteral("main-window"));
  setWindowTitle(menuText(std::string(Brand::displayName)));
  setMinimumSize(minimumWidth, minimumHeight);
  root_ = new RootView(context_, this);
  setCentralWidget(root_);
  buildMenus();
  connect(context_.bridge, &MainQueueBridge::servicesChanged, this, [this](int property) {
    if (property == static_cast<int>(AppServices::Property::legacyToolDetected)) {
      importLegacy_->setVisible(context_.services->legacyToolDetected());
    }
  });
  navigationObserver_ = context_.navigation->addObserver([this](NavigationModel::Field field) {
    if (field == NavigationModel::Field::route) updateAppCommands();
  });
  updateAppCommands();
}

MainWindow::~MainWindow() { context_.navigation->removeObserver(navigationObserver_); }

QAction* MainWindow::addCommand(QMenu* menu, const QString& title, const QString& id, const QKeySequence& shortcut,
                                std::function<void()> action, bool guarded) {
  auto* command = menu->addAction(title);
  command->setObjectName(id);
  if (!shortcut.isEmpty()) {
    command->setShortcut(shortcut);
    command->setShortcutContext(Qt::ApplicationShortcut);
  }
  connect(command, &QAction::triggered, this, [action = std::move(action), guarded] {
    if (guarded && SheetGuard::isSheetOpen()) {
      QApplication::beep();
      return;
    }
    action();
  });
  addAction(command);  // shortcuts work while the menu bar is hidden too
  return command;
}

void MainWindow::buildMenus() {
  using Kind = NavigationModel::Route::Kind;
  auto navigation = context_.navigation;

  auto* app = menuBar()->addMenu(menuText(std::string(Brand::displayName)));
  addCommand(app, menuText(localized("Settings…")), QStringLiteral("menu-settings"), QKeySequence(QStringLiteral("Ctrl+,")),
             [navigation] { navigation->navigate(fixedRoute(Kind::settings)); });
  addCommand(app, menuText(localized("Create shared upload key…")), QStringLiteral("menu-shared-upload-key"), {},
             [navigation] { navigation->setSharedKeySheetRequested(true); });
  app->addSeparator();
  auto* quit = app->addAction(menuText(localized("Quit")));
  quit->setObjectName(QStringLiteral("menu-quit"));
  quit->setShortcut(QKeySequence::Quit);
  connect(quit, &QAction::triggered, this, [this] {
    if (auto* delegate = AppDelegate::shared()) {
      delegate->requestQuit();
    } else {
      close();
    }
  });

  auto* file = menuBar()->addMenu(menuText(localized("File")));
  importLegacy_ = addCommand(file, menuText(localized("Import tovrik State…")), QStringLiteral("menu-import-tovrik"), {},
                             [navigation] {
                               navigation->setPendingSettingsSection(std::string("legacy"));
                               navigation->navigate(fixedRoute(Kind::settings));
                             });
  importLegacy_->setVisible(context_.services->legacyToolDetected());

  auto* go = menuBar()->addMenu(menuText(localized("Go")));
  int position = 1;
  for (const auto item : NavigationModel::allSidebarItems()) {
    addCommand(go, menuText(NavigationModel::title(item)), menuText("menu-go-" + AXID::slug(NavigationModel::rawValue(item))),
               QKeySequence(QStringLiteral("Ctrl+%1").arg(position++)),
               [navigation, item] { navigation->navigate(NavigationModel::route(item)); });
  }
  go->addSeparator();
  appCommands_.push_back(addCommand(go, menuText(localized("Next Tab")), QStringLiteral("menu-next-tab"),
                                    QKeySequence(QStringLiteral("Ctrl+Tab")), [navigation] {
                                      if (navigation->route().isApp()) navigation->setPendingTabCycle(navigation->makeTabCycle(1));
                                    }));
  appCommands_.push_back(addCommand(go, menuText(localized("Previous Tab")), QStringLiteral("menu-previous-tab"),
                                    QKeySequence(QStringLiteral("Ctrl+Shift+Tab")), [navigation] {
                                      if (navigation->route().isApp()) navigation->setPendingTabCycle(navigation->makeTabCycle(-1));
                                    }));
  go->addSeparator();
  // Closing an open palette always works; opening it is refused while a sheet is open.
  addCommand(go, menuText(localized("Command Palette")), QStringLiteral("menu-command-palette"),
             QKeySequence(QStringLiteral("Ctrl+K")),
             [navigation] {
               if (!navigation->cmdkOpen() && SheetGuard::isSheetOpen()) {
                 QApplication::beep();
                 return;
               }
               navigation->setCmdkOpen(!navigation->cmdkOpen());
             },
             false);
  appCommands_.push_back(addCommand(go, menuText(localized("Deploy Current App: Internal")), QStringLiteral("menu-deploy-internal"),
                                    QKeySequence(QStringLiteral("Ctrl+Shift+B")),
                                    [navigation] { navigation->deployCurrentAppInternal(); }));

  auto* help = menuBar()->addMenu(menuText(localized("Help")));
  addCommand(help, menuText(localized("Connect Your AI Agent…")), QStringLiteral("menu-connect-agent"), {},
             [navigation] { navigation->setConnectAgentRequested(true); });
  help->addSeparator();
  addCommand(help, menuText(std::string(Brand::displayName) + localized(" Guide")), QStringLiteral("menu-guide"),
             QKeySequence(QStringLiteral("Ctrl+?")), [navigation, defaults = context_.defaults] {
               defaults->set("guide.pageID", JSONValue(std::string("getting-started")));
               navigation->navigate(fixedRoute(Kind::guide));
             });
  addCommand(help, menuText(localized("Check My Setup (Doctor)")), QStringLiteral("menu-doctor"), {},
             [navigation] { navigation->navigate(fixedRoute(Kind::doctor)); });
}

void MainWindow::updateAppCommands() {
  const bool onApp = context_.navigation->route().isApp();
  for (auto* command : appCommands_) command->setEnabled(onApp);
}

bool MainWindow::confirmQuit() {
  const auto labels = context_.services->runningWork();
  if (labels.empty()) return true;
  if (askQuit) return askQuit(labels);
  return AppDelegate::presentQuitAlert(labels);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (auto* delegate = AppDelegate::shared()) {
    // Without a way back to a hidden window (a tray icon), closing it is a quit, asked like one.
    if (!delegate->canReopenWithoutWindow()) {
      event->ignore();
      delegate->requestQuit();
      return;
    }
    event->accept();
    if (delegate->shouldTerminateAfterLastWindowClosed()) delegate->requestQuit();
    return;
  }
  // The window is the application's only one: closing it is a quit, asked like one.
  if (!confirmQuit()) {
    event->ignore();
    return;
  }
  event->accept();
  QMetaObject::invokeMethod(qApp, &QApplication::quit, Qt::QueuedConnection);
}

}  // namespace tw
