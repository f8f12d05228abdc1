#include "Platform/UserDefaults.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWCore/TWLog.hpp"

namespace tw {

namespace fs = std::filesystem;

fs::path UserDefaults::defaultFile() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  fs::path base;
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    base = fs::path(TWConfig::homeDirectory()) / ".config";
  }
  return base / "Tidewell" / fileName;
}

UserDefaults& UserDefaults::standard() {
  static UserDefaults shared(defaultFile());
  return shared;
}

UserDefaults::UserDefaults(fs::path file) : file_(std::move(file)) {}

const UserDefaults::Values& UserDefaults::loadLocked() const {
  std::error_code ec;
  auto stamp = fs::last_write_time(file_, ec);
  std::optional<fs::file_time_type> current;
  if (!ec) current = stamp;
  if (loaded_ && current == loadedStamp_) return values_;

  loaded_ = true;
  loadedStamp_ = current;
  values_.clear();
  unreadable_ = false;
  if (!current) return values_;

  std::ifstream in(file_, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  try {
    JSONValue json = JSONValue::parse(bytes);
    if (const auto* object = json.objectValue()) {
      values_ = *object;
      return values_;
    }
  } catch (const std::exception&) {
  }
  unreadable_ = true;
  TWLog::logger("user-defaults")->warn("{} is not a JSON object; starting from no values", file_.string());
  return values_;
}

std::optional<JSONValue> UserDefaults::value(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Values& values = loadLocked();
  auto it = values.find(key);
  if (it == values.end() || it->second.isNull()) return std::nullopt;
  return it->second;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
  auto v = value(key);
  return v ? v->stringValue() : std::nullopt;
}

std::optional<bool> UserDefaults::boolean(std::string_view key) const {
  auto v = value(key);
  return v ? v->boolValue() : std::nullopt;
}

void UserDefaults::set(const std::string& key, JSONValue value) {
  bool changed = false;
  {
    std::lock_guard lock(mutex_);
    Values next = loadLocked();
    auto it = next.find(key);
    const bool had = it != next.end() && !it->second.isNull();
    if (value.isNull()) {
      changed = had;
      if (it != next.end()) next.erase(it);
    } else {
      changed = !had || !(it->second == value);
      next[key] = value;
    }

    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    ::chmod(file_.parent_path().c_str(), 0700);
    if (unreadable_) {
      // Keep what the user wrote before it is replaced.
      fs::copy_file(file_, fs::path(file_.string() + ".corrupt"), fs::copy_options::overwrite_existing, ec);
    }
    AtomicFile::write(JSONValue(next).encoded(true) + "\n", file_, 0600);
    values_ = std::move(next);
    unreadable_ = false;
    std::error_code stampError;
    auto stamp = fs::last_write_time(file_, stampError);
    loadedStamp_ = stampError ? std::nullopt : std::optional<fs::file_time_type>(stamp);
  }
  if (!changed) return;

  std::vector<std::shared_ptr<Observer>> observers;
  {
    std::lock_guard lock(observerMutex_);
    for (auto& [token, observer] : observers_) observers.push_back(observer);
  }
  for (auto& observer : observers) (*observer)(key);
}

UserDefaults::ObserverToken UserDefaults::addObserver(Observer observer) {
  std::lock_guard lock(observerMutex_);
  ObserverToken token = nextToken_++;
  observers_.emplace(token, std::make_shared<Observer>(std::move(observer)));
  return token;
}

void UserDefaults::removeObserver(ObserverToken token) {
  std::lock_guard lock(observerMutex_);
  observers_.erase(token);
}

}  // namespace tw
