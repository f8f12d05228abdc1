#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "TWCore/JSONValue.hpp"

namespace tw {

// Small per-user settings that live outside config.json (the agent session engine, window
// choices): one JSON object in $XDG_CONFIG_HOME/Tidewell/defaults.json, written atomically on
// every change. The file is read again when another process changed it. Safe from any thread.
class UserDefaults {
 public:
  // Called after a change of a key was written, with the key; outside the lock.
  using Observer = std::function<void(const std::string& key)>;
  using ObserverToken = std::uint64_t;

  static constexpr std::string_view fileName = "defaults.json";

  // $XDG_CONFIG_HOME/Tidewell/defaults.json; $XDG_CONFIG_HOME defaults to ~/.config.
  static std::filesystem::path defaultFile();
  // The process-wide defaults over defaultFile(), made on first use.
  static UserDefaults& standard();

  explicit UserDefaults(std::filesystem::path file);
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  const std::filesystem::path& file() const { return file_; }

  std::optional<JSONValue> value(std::string_view key) const;
  // The value when it is text; none for a missing key or another kind.
  std::optional<std::string> string(std::string_view key) const;
  std::optional<bool> boolean(std::string_view key) const;

  // Stores the value and writes the file; a null value removes the key. Observers hear of the
  // key only when the stored value changed. Throws the write error; the stored values then stay
  // as they were.
  void set(const std::string& key, JSONValue value);
  void remove(const std::string& key) { set(key, JSONValue()); }

  ObserverToken addObserver(Observer observer);
  void removeObserver(ObserverToken token);

 private:
  using Values = std::map<std::string, JSONValue, std::less<>>;

  // Callers hold mutex_. A file that is not a JSON object reads as empty.
  const Values& loadLocked() const;

  const std::filesystem::path file_;
  mutable std::mutex mutex_;
  mutable Values values_;
  mutable std::optional<std::filesystem::file_time_type> loadedStamp_;
  mutable bool loaded_ = false;
  mutable bool unreadable_ = false;

  std::mutex observerMutex_;
  std::map<ObserverToken, std::shared_ptr<Observer>> observers_;
  ObserverToken nextToken_ = 1;
};

}  // namespace tw
