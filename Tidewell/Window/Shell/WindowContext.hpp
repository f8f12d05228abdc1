#pragma once
#include <memory>

namespace tw {

class AppServices;
class MainQueueBridge;
class ServiceNotices;
class NavigationModel;
class ToastCenter;
class UserDefaults;
class WindowMonitors;

// What every screen of the window reads: the container, the navigation state, the toast queue
// and the bridge that carries the container's changes.
struct WindowContext {
  std::shared_ptr<AppServices> services;
  std::shared_ptr<NavigationModel> navigation;
  std::shared_ptr<ToastCenter> toasts;
  MainQueueBridge* bridge = nullptr;
  UserDefaults* defaults = nullptr;  // the window's settings (appearance, sidebar)
  ServiceNotices* notices = nullptr;  // the services' notices on the GUI thread
  WindowMonitors* monitors = nullptr;  // one per window, outliving every view that shows it
};

}  // namespace tw
