#include "Tidewell/Window/Shell/WindowMonitors.hpp"

#include <QGuiApplication>
#include <QTimer>

#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/AppVisibility.hpp"
#include "Tidewell/Container/MainQueue.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Screens/Doctor/CertWatchdogMonitor.hpp"
#include "Tidewell/Window/Screens/Doctor/LoginStatusMonitor.hpp"
#include "Tidewell/Window/Screens/Doctor/LoginStatusMonitorWiring.hpp"
#include "Tidewell/Window/Screens/Updates/UpdateWatch.hpp"

namespace tw {

WindowMonitors::WindowMonitors(std::shared_ptr<AppServices> services, AppVisibility& visibility, QObject* parent)
    : QObject(parent), visibility_(visibility) {
  certificates_ = std::make_unique<CertWatchdogMonitor>(CertWatchdogMonitor::Deps{
      [services](bool force) -> CertWatchdogMonitor::Result {
        try {
          return services->refreshCertWatchdog(force);
        } catch (const MainQueue::Stopped&) {
          return std::nullopt;  // quitting: nobody waits for this read any more
        }
      },
      [services] { return services->config().has_value(); },
      [&visibility] { return visibility.isVisible(); },
      [this](std::chrono::milliseconds delay, std::function<void()> task) {
        QTimer::singleShot(delay, this, std::move(task));
      },
      [this](const std::string& key, std::function<CertWatchdogMonitor::Result()> work,
             std::function<void(CertWatchdogMonitor::Result)> deliver) {
        OffGuiRunner::shared().run<CertWatchdogMonitor::Result>(
            this, key, [work = std::move(work)](std::stop_token) { return work(); }, std::move(deliver));
      }});
  // The portfolio starts the login poll the first time it is shown.
  logins_ = makeLoginStatusMonitor(
      services, services->toasts, visibility,
      [this](std::chrono::milliseconds delay, std::function<void()> task) { QTimer::singleShot(delay, this, std::move(task)); },
      this);
  updates_ = UpdateWatch::over(services->updater, services->updateFeed);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive && logins_->started()) logins_->becameActive();
  });
  // Visibility may change on any thread; the monitors hear of it on their own.
  visibilityObserver_ = visibility_.addObserver([this](bool visible) {
    if (!visible) return;
    QMetaObject::invokeMethod(this, [this] {
          certificates_->becameVisible();
          if (logins_->started()) logins_->becameActive();
        }, Qt::QueuedConnection);
  });
}

WindowMonitors::~WindowMonitors() { visibility_.removeObserver(visibilityObserver_); }

}  // namespace tw
