#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "TWCore/StateStore.hpp"
#include "TWCore/TWPaths.hpp"
#include "TWDomain/TWPrefs.hpp"

namespace tw {

// Reads and writes state/prefs.json and tells one listener after each write. Copies share the same
// store and hook.
class TWPrefsStore {
 public:
  // The one listener; called outside its lock, so a handler may replace itself or update again.
  class ChangeHook {
   public:
    void setHandler(std::function<void()> handler);
    void fire();

   private:
    std::mutex lock_;
    std::function<void()> handler_;
  };

  explicit TWPrefsStore(const TWPaths& paths);
  explicit TWPrefsStore(std::filesystem::path file);

  // The stored value, or the defaults. Never fails; writes nothing.
  TWPrefs load() const;
  // Read-modify-write, then the hook fires. Throws the write error (the hook then stays quiet).
  TWPrefs update(const std::function<void(TWPrefs&)>& mutation);
  void save(const TWPrefs& prefs);
  ChangeHook& changeHook() const { return *hook_; }
  const std::filesystem::path& url() const { return store_->url(); }

  // <base>/.tovrik/prefs.json
  static std::filesystem::path tovrikPrefsURL(const std::filesystem::path& base);
  // Imports the earlier tool's preferences when none are stored; the hook does not fire.
  bool importTovrikPrefs(const std::filesystem::path& base);

 private:
  std::shared_ptr<StateStore<TWPrefs>> store_;
  std::shared_ptr<ChangeHook> hook_;
};

}  // namespace tw
