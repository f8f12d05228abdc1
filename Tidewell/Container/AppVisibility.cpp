#include "Tidewell/Container/AppVisibility.hpp"

#include <cstdlib>
#include <vector>

namespace tw {

bool AppVisibility::isRunningUnderTestRunner() {
  return std::getenv("XCTestConfigurationFilePath") != nullptr || std::getenv("XCTestSessionIdentifier") != nullptr;
}

AppVisibility& AppVisibility::shared() {
  static AppVisibility instance(isRunningUnderTestRunner(), true);
  return instance;
}

AppVisibility::AppVisibility(bool alwaysVisible, bool visible)
    : alwaysVisible_(alwaysVisible), visible_(alwaysVisible || visible) {}

bool AppVisibility::isVisible() const {
  std::lock_guard lock(mutex_);
  return visible_;
}

void AppVisibility::setVisible(bool visible) {
  std::vector<Observer> observers;
  {
    std::lock_guard lock(mutex_);
    if (alwaysVisible_ || visible_ == visible) return;
    visible_ = visible;
    for (auto& [token, observer] : observers_) observers.push_back(observer);
  }
  if (visible) becameVisible_.notify_all();
  for (auto& observer : observers) observer(visible);
}

void AppVisibility::waitUntilVisible(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  becameVisible_.wait(lock, stop, [&] { return visible_; });
}

std::uint64_t AppVisibility::addObserver(Observer observer) {
  std::lock_guard lock(mutex_);
  const std::uint64_t token = nextToken_++;
  observers_.emplace(token, std::move(observer));
  return token;
}

void AppVisibility::removeObserver(std::uint64_t token) {
  std::lock_guard lock(mutex_);
  observers_.erase(token);
}

}  // namespace tw
