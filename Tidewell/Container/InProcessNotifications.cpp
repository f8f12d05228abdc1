#include "Tidewell/Container/InProcessNotifications.hpp"

#include <vector>

namespace tw {

std::uint64_t InProcessNotifications::addObserver(const std::string& name, Observer observer) {
  std::lock_guard lock(mutex_);
  const std::uint64_t token = nextToken_++;
  observers_.emplace(token, Registration{name, std::move(observer)});
  return token;
}

void InProcessNotifications::removeObserver(std::uint64_t token) {
  std::lock_guard lock(mutex_);
  observers_.erase(token);
}

void InProcessNotifications::post(const std::string& name, const UserInfo& userInfo) {
  std::vector<Observer> listening;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [token, registration] : observers_)
      if (registration.name == name) listening.push_back(registration.observer);
  }
  // Outside the lock: an observer may add or remove observers.
  for (const auto& observer : listening) observer(userInfo);
}

}  // namespace tw
