#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace tw {

// The application's own broadcast of named notices with a small text map ("twGitStatusChanged"
// with "repoRoot", "twAggregatorSnapshotUpdated" with "type"): screens that show what changed
// listen by name. Observers are called on the posting thread.
class InProcessNotifications {
 public:
  using UserInfo = std::map<std::string, std::string>;
  using Observer = std::function<void(const UserInfo&)>;

  static constexpr const char* gitStatusChanged = "twGitStatusChanged";
  static constexpr const char* aggregatorSnapshotUpdated = "twAggregatorSnapshotUpdated";

  std::uint64_t addObserver(const std::string& name, Observer observer);
  void removeObserver(std::uint64_t token);
  void post(const std::string& name, const UserInfo& userInfo);

 private:
  struct Registration {
    std::string name;
    Observer observer;
  };
  std::mutex mutex_;
  std::map<std::uint64_t, Registration> observers_;
  std::uint64_t nextToken_ = 1;
};

}  // namespace tw
