#include "TWDomain/TWPrefsStore.hpp"

#include "TWDomain/ProjectText.hpp"

namespace tw {

void TWPrefsStore::ChangeHook::setHandler(std::function<void()> handler) {
  std::function<void()> previous;
  {
    std::lock_guard guard(lock_);
    previous = std::exchange(handler_, std::move(handler));
  }
  // The earlier handler is released outside the lock.
}

void TWPrefsStore::ChangeHook::fire() {
  std::function<void()> handler;
  {
    std::lock_guard guard(lock_);
    handler = handler_;
  }
  if (handler) handler();
}

TWPrefsStore::TWPrefsStore(const TWPaths& paths) : TWPrefsStore(paths.stateFile(TWPrefs::fileName)) {}

TWPrefsStore::TWPrefsStore(std::filesystem::path file)
    : store_(std::make_shared<StateStore<TWPrefs>>(std::move(file))), hook_(std::make_shared<ChangeHook>()) {}

TWPrefs TWPrefsStore::load() const { return store_->load().value_or(TWPrefs{}); }

TWPrefs TWPrefsStore::update(const std::function<void(TWPrefs&)>& mutation) {
  TWPrefs written = store_->update(TWPrefs{}, mutation);
  hook_->fire();
  return written;
}

void TWPrefsStore::save(const TWPrefs& prefs) {
  store_->save(prefs);
  hook_->fire();
}

std::filesystem::path TWPrefsStore::tovrikPrefsURL(const std::filesystem::path& base) {
  return base / std::string(TWPaths::projectStateFolderName) / "prefs.json";
}

bool TWPrefsStore::importTovrikPrefs(const std::filesystem::path& base) {
  if (store_->load()) return false;
  auto bytes = ProjectText::readBytes(tovrikPrefsURL(base), 1024 * 1024);
  if (!bytes) return false;
  auto prefs = TWPrefs::fromTovrikJSON(*bytes);
  if (!prefs) return false;
  store_->save(*prefs);
  return true;
}

}  // namespace tw
