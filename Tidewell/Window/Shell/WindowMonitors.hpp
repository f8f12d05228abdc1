#pragma once
#include <QObject>

#include <cstdint>
#include <memory>

namespace tw {

class AppServices;
class AppVisibility;
class CertWatchdogMonitor;
class LoginStatusMonitor;
class UpdateWatch;

// What the window watches once, however many views show it: the signing assets' expiry, the
// outside logins and the self-update. Lives on
// the GUI thread; its reads run on the off-GUI runner and stop arriving once it is gone.
class WindowMonitors final : public QObject {
 public:
  WindowMonitors(std::shared_ptr<AppServices> services, AppVisibility& visibility, QObject* parent = nullptr);
  ~WindowMonitors() override;

  CertWatchdogMonitor& certificates() { return *certificates_; }
  LoginStatusMonitor& logins() { return *logins_; }
  UpdateWatch& updates() { return *updates_; }

 private:
  AppVisibility& visibility_;
  std::uint64_t visibilityObserver_ = 0;
  std::unique_ptr<CertWatchdogMonitor> certificates_;
  std::unique_ptr<LoginStatusMonitor> logins_;
  std::unique_ptr<UpdateWatch> updates_;
};

}  // namespace tw
