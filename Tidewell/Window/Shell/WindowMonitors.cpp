#include "Tidewell/Window/Shell/WindowMonitors.hpp"

#include <QTimer>

#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/AppVisibility.hpp"
#include "Tidewell/Container/MainQueue.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Screens/Doctor/CertWatchdogMonitor.hpp"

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
  // Visibility may change on any thread; the monitor hears of it on its own.
  visibilityObserver_ = visibility_.addObserver([this](bool visible) {
    if (!visible) return;
    QMetaObject::invokeMethod(this, [this] { certificates_->becameVisible(); }, Qt::QueuedConnection);
  });
}

WindowMonitors::~WindowMonitors() { visibility_.removeObserver(visibilityObserver_); }

}  // namespace tw
