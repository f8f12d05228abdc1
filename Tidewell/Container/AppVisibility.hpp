#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>

namespace tw {

// Whether the application can be seen on screen, so that pollers pause while nobody looks.
// Headless there is nothing to hide, so the shared instance counts as visible until a window
// reports otherwise. Safe from any thread.
class AppVisibility {
 public:
  using Observer = std::function<void(bool visible)>;

  // Made on first use: visible, and always visible under a test runner's environment.
  static AppVisibility& shared();
  // True when the environment holds "XCTestConfigurationFilePath" or "XCTestSessionIdentifier".
  static bool isRunningUnderTestRunner();

  AppVisibility(bool alwaysVisible, bool visible);
  AppVisibility(const AppVisibility&) = delete;
  AppVisibility& operator=(const AppVisibility&) = delete;

  bool isVisible() const;
  // The window's occlusion changed. A change to visible wakes every waiter; observers hear only
  // of changes. Ignored while always visible.
  void setVisible(bool visible);
  // Returns at once when visible; otherwise waits until visible or until `stop` is requested.
  void waitUntilVisible(std::stop_token stop = {});

  std::uint64_t addObserver(Observer observer);
  void removeObserver(std::uint64_t token);

 private:
  const bool alwaysVisible_;
  mutable std::mutex mutex_;
  std::condition_variable_any becameVisible_;
  bool visible_;
  std::map<std::uint64_t, Observer> observers_;
  std::uint64_t nextToken_ = 1;
};

}  // namespace tw
