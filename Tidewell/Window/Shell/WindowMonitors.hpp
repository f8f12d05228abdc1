#pragma once
#include <QObject>

#include <cstdint>
#include <memory>

namespace tw {

class AppServices;
class AppVisibility;
class CertWatchdogMonitor;

// What the window watches once, however many views show it: the signing assets' expiry. Lives on
// the GUI thread; its reads run on the off-GUI runner and stop arriving once it is gone.
class WindowMonitors final : public QObject {
 public:
  WindowMonitors(std::shared_ptr<AppServices> services, AppVisibility& visibility, QObject* parent = nullptr);
  ~WindowMonitors() override;

  CertWatchdogMonitor& certificates() { return *certificates_; }

 private:
  AppVisibility& visibility_;
  std::uint64_t visibilityObserver_ = 0;
  std::unique_ptr<CertWatchdogMonitor> certificates_;
};

}  // namespace tw
