#include "Tidewell/Window/Shell/AppDelegate.hpp"

#include <unistd.h>

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>

#include "TWCore/Localization.hpp"
#include "TWExecution/ChildSpawn.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Shell/QuitConfirmation.hpp"

namespace tw {

namespace {

AppDelegate* sharedDelegate = nullptr;

bool visibleTopLevel(bool mainWindowsOnly) {
  for (auto* widget : QApplication::topLevelWidgets()) {
    if (!widget->isVisible()) continue;
    if (!mainWindowsOnly || qobject_cast<QMainWindow*>(widget)) return true;
  }
  return false;
}

}  // namespace

bool AppDelegate::presentQuitAlert(const std::vector<std::string>& labels) {
  QMessageBox question;
  question.setObjectName(QStringLiteral("quit-confirmation"));
  question.setIcon(QMessageBox::Warning);
  question.setText(QString::fromStdString(QuitConfirmation::message(labels.size())));
  question.setInformativeText(QString::fromStdString(QuitConfirmation::informative(labels)));
  auto* keep = question.addButton(QString::fromStdString(localized("Keep Running")), QMessageBox::RejectRole);
  auto* quit = question.addButton(QString::fromStdString(localized("Quit Anyway")), QMessageBox::DestructiveRole);
  question.setDefaultButton(keep);
  question.exec();
  return question.clickedButton() == quit;
}

AppDelegate::AppDelegate() : taskContext_(std::make_unique<QObject>()) {
  quitApplication = [] { QMetaObject::invokeMethod(qApp, &QApplication::quit, Qt::QueuedConnection); };
  anyWindowVisible = [] { return visibleTopLevel(false); };
  mainWindowVisible = [] { return visibleTopLevel(true); };
  sharedDelegate = this;
}

AppDelegate::~AppDelegate() {
  if (sharedDelegate == this) sharedDelegate = nullptr;
}

AppDelegate* AppDelegate::shared() { return sharedDelegate; }

bool AppDelegate::isRunningUnderXCTest() {
  return std::getenv("XCTestConfigurationFilePath") != nullptr || std::getenv("XCTestSessionIdentifier") != nullptr;
}

void AppDelegate::later(std::function<void()> task) { QTimer::singleShot(0, taskContext_.get(), std::move(task)); }

std::vector<std::string> AppDelegate::runningWork(const std::shared_ptr<AppServices>& container) const {
  return container ? container->runningWork() : std::vector<std::string>{};
}

AppDelegate::TerminateReply AppDelegate::shouldTerminate(std::function<void(bool)> reply) {
  auto container = services.lock();
  if (!container || isRunningUnderXCTest() || quitSentByOtherApplication()) return TerminateReply::now;
  later([this, container, reply = std::move(reply)] {
    const auto labels = runningWork(container);
    if (labels.empty() || confirmQuit(labels)) {
      reply(true);
      return;
    }
    keepRunning();
    reply(false);
  });
  return TerminateReply::later;
}

// "Keep Running" forgets an asked-for relaunch and brings a window back when none is shown.
void AppDelegate::keepRunning() {
  relaunchOnTerminate = false;
  if (auto container = services.lock()) container->cancelRelaunch();
  if (!anyWindowVisible() && openMainWindow) openMainWindow();
}

void AppDelegate::requestQuit() {
  const auto answer = shouldTerminate([this](bool quit) {
    if (quit) quitApplication();
  });
  if (answer == TerminateReply::now) quitApplication();
}

bool AppDelegate::shouldTerminateAfterLastWindowClosed() {
  auto container = services.lock();
  if (!container || isRunningUnderXCTest()) return true;
  // Work may have started or ended since the window closed: asked again on the next turn.
  later([this, container] {
    if (runningWork(container).empty()) requestQuit();
  });
  return false;
}

bool AppDelegate::shouldHandleReopen(bool hasVisibleWindows) {
  if (hasVisibleWindows) {
    showMainWindow();
  } else if (openMainWindow) {
    openMainWindow();
  }
  return true;
}

void AppDelegate::showMainWindow() {
  if (mainWindowVisible()) return;
  if (openMainWindow) openMainWindow();
}

bool AppDelegate::sessionEnding() {
  auto container = services.lock();
  if (!container || isRunningUnderXCTest()) return true;
  const auto labels = runningWork(container);
  if (labels.empty() || confirmQuit(labels)) return true;
  keepRunning();
  return false;
}

bool AppDelegate::confirmQuit(const std::vector<std::string>& labels) {
  if (askQuit) return askQuit(labels);
  if (auto* window = QApplication::activeWindow()) window->activateWindow();
  return presentQuitAlert(labels);
}

void AppDelegate::willTerminate() {
  // Installing a staged update belongs to the updater, which the container does not have yet.
  if (relaunchOnTerminate) {
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) startRelaunch(::getpid(), std::filesystem::path(std::string(self, static_cast<std::size_t>(length))));
  }
}

std::string AppDelegate::relaunchScript(pid_t pid) {
  return "i=0; while /bin/kill -0 " + std::to_string(pid) +
         " 2>/dev/null && [ $i -lt 300 ]; do /bin/sleep 0.2; i=$((i+1)); done; exec \"$0\"";
}

pid_t AppDelegate::startRelaunch(pid_t pid, const std::filesystem::path& executable) {
  ChildSpawnRequest request;
  request.argv = {"/bin/sh", "-c", relaunchScript(pid), executable.string()};
  request.ownSession = true;  // outlives this process and its terminal
  request.outlivesApplication = true;
  request.discardOutput = true;
  try {
    return spawnChild(request).pid;
  } catch (const ChildSpawnError&) {
    return -1;  // termination goes on without the relaunch
  }
}

}  // namespace tw
