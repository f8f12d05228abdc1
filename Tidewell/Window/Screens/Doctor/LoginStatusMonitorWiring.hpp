#pragma once
// The login status monitor over the container's services and the window's toasts.
#include <memory>

#include "Tidewell/Window/Kit/WindowScheduler.hpp"
#include "Tidewell/Window/Screens/Doctor/LoginStatusMonitor.hpp"

class QObject;

namespace tw {

class AppServices;
class AppVisibility;
class ToastPresenter;

// `receiver` owns the monitor's off-GUI work: results stop arriving once it is gone.
std::unique_ptr<LoginStatusMonitor> makeLoginStatusMonitor(std::shared_ptr<AppServices> services,
                                                           std::shared_ptr<ToastPresenter> toasts, AppVisibility& visibility,
                                                           WindowScheduler scheduler, QObject* receiver);

}  // namespace tw
