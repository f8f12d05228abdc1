#include "Tidewell/Window/Shell/WindowEntry.hpp"

#include <QApplication>
#include <QSessionManager>
#include <QSystemTrayIcon>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "Platform/UserDefaults.hpp"
#include "TWCore/TWLog.hpp"
#include "Tidewell/Container/AppVisibility.hpp"
#include "Tidewell/Window/Kit/HandoffTakeoverQuestion.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Screens/Settings/AppLanguage.hpp"
#include "Tidewell/Window/Screens/TerminalPanel/TerminalPanelManager.hpp"
#include "Tidewell/Window/Shell/AppDelegate.hpp"
#include "Tidewell/Window/Shell/AppVisibilityFeed.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"
#include "Tidewell/Window/Shell/MainWindow.hpp"
#include "Tidewell/Window/Shell/ServiceNotices.hpp"
#include "Tidewell/Window/Shell/WindowMonitors.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"

namespace tw {

bool windowDisplayAvailable() {
  for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

void runWindowApplication(int& argc, char** argv, const TWPaths& paths, AppServices::Environment environment) {
  // The interface language is fixed for the process's life: the stored choice goes in first.
  AppLanguages::applyStoredAtStart(environment.userDefaults ? *environment.userDefaults : UserDefaults::standard());
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tidewell"));
  // Qt takes the numeric locale from the environment; files and the wire keep ".".
  std::setlocale(LC_NUMERIC, "C");
  application.setStyleSheet(Theme::applicationStyleSheet());
  application.setQuitOnLastWindowClosed(false);

  auto* bridge = new MainQueueBridge(environment.main, &application);
  auto queue = environment.main;
  auto toasts = std::make_shared<ToastCenter>(ToastCenter::Deps{
      bridge->scheduler(),
      [queue](std::function<void()> task) {
        if (queue->isCurrent()) {
          task();
        } else {
          queue->post(std::move(task));
        }
      },
      [] { return std::chrono::system_clock::now(); },
      nullptr});
  environment.toasts = toasts;
  environment.confirmHandoffTakeover = handoffTakeoverAsker();
  auto termination = environment.termination;
  auto services = AppServices::make(paths, environment);
  bridge->observe(services);
  TerminalPanelManager::install(*services, environment.userDefaults ? environment.userDefaults : &UserDefaults::standard());

  auto navigation = std::make_shared<NavigationModel>(bridge->scheduler());
  services->setNavigation(navigation);
  auto* notices = new ServiceNotices(services, bridge, bridge);
  // Made before the window so that it outlives every view that shows it.
  WindowMonitors monitors(services, AppVisibility::shared());
  WindowContext context{services, navigation, toasts, bridge,
                        environment.userDefaults ? environment.userDefaults : &UserDefaults::standard(), notices,
                        &monitors};
  MainWindow window(context);
  // The screens' pollers pause while the window cannot be seen.
  new AppVisibilityFeed(&window, AppVisibility::shared());
  AppDelegate delegate;
  delegate.services = services;
  delegate.openMainWindow = [&window] {
    window.show();
    window.raise();
    window.activateWindow();
  };
  // Closing the window while work runs keeps the application alive only where a tray icon can
  // bring the window back.
  std::unique_ptr<QSystemTrayIcon> tray;
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    tray = std::make_unique<QSystemTrayIcon>(symbolIcon("app"));
    tray->setToolTip(QStringLiteral("Tidewell"));
    QObject::connect(tray.get(), &QSystemTrayIcon::activated, [&delegate, &window](QSystemTrayIcon::ActivationReason) {
      delegate.shouldHandleReopen(window.isVisible());
    });
    tray->show();
    delegate.canReopenWithoutWindow = [] { return true; };
  }
  // A logout asks like a quit from the menu when work would be cancelled.
  QObject::connect(&application, &QGuiApplication::commitDataRequest, [&delegate](QSessionManager& session) {
    if (!session.allowsInteraction()) return;
    if (!delegate.sessionEnding()) session.cancel();
    session.release();
  });
  // An update's relaunch quits through the delegate, which asks first when work would be cancelled.
  services->setRelaunchQuit([&delegate] {
    QMetaObject::invokeMethod(qApp, [&delegate] { delegate.requestQuit(); }, Qt::QueuedConnection);
  });
  window.show();
  // Clicks on the application's notifications open the screen they name.
  services->notificationRouter->startListening();

  // A stop signal is a quit: the shutdown hook runs on the signal's thread, then the loop ends.
  if (termination) {
    // As headless: work still queued (a boot not yet begun) is dropped rather than started after
    // the shutdown has run.
    termination->listenForSignals([queue, &delegate](int) {
      // Sent by another process: it ends at once, without the question.
      QMetaObject::invokeMethod(qApp, [&delegate] { delegate.noteQuitFromOutside(); }, Qt::QueuedConnection);
      queue->stop();
      QMetaObject::invokeMethod(qApp, &QApplication::quit, Qt::QueuedConnection);
    });
  }
  queue->post([services] {
    services->startUpdater(true);
    services->boot();
  });
  const int status = QApplication::exec();
  // The loop that ran the main queue has ended: a worker waiting on it must hear so now rather
  // than hold up the join below for ever (the signal path has stopped it already).
  queue->stop();
  OffGuiRunner::shutdownAll();
  services->notificationRouter->stopListening();
  if (termination) termination->postWillTerminate();
  delegate.willTerminate();
  TWLog::logger("app")->info("the window has closed; quitting");
  TWLog::sinks()->flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace tw
