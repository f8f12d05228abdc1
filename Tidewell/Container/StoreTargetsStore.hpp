#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWCore/StateStore.hpp"
#include "TWCore/TWPaths.hpp"
#include "TWDomain/StoreTargets.hpp"

namespace tw {


// "both", "android", "ios".
std::string_view toString(StoreTargets targets);
// Exactly one of the three stored texts (case-sensitive); none otherwise.
std::optional<StoreTargets> storeTargetsFromString(std::string_view text);
std::string storeTargetsLabel(StoreTargets targets);
// "android" / "ios" platform words.
bool storeTargetsAllow(StoreTargets targets, std::string_view platform);
std::vector<std::string> storeTargetsAllowedPlatforms(StoreTargets targets, const std::vector<std::string>& platforms);

// state/store-targets.json: the one-store apps.
struct StoreTargetsFile {
  static constexpr std::int64_t currentSchemaVersion = 1;
  struct Entry {
    std::string appId;
    StoreTargets targets = StoreTargets::both;
    bool operator==(const Entry&) const = default;
  };
  std::int64_t schemaVersion = currentSchemaVersion;
  std::vector<Entry> apps;

  bool operator==(const StoreTargetsFile&) const = default;
  JSONValue toJSON() const;
  // Throws for a missing or mistyped key or an unknown targets text.
  static StoreTargetsFile fromJSON(const JSONValue& json);
};

// Reads and writes the store targets. Copies share one file owner, which runs its operations one
// at a time; nothing is cached.
class StoreTargetsStore {
 public:
  static constexpr std::string_view fileName = "store-targets.json";

  static StoreTargetsStore live(const TWPaths& paths);
  explicit StoreTargetsStore(std::filesystem::path url);

  // App id → targets of the stored entries (a repeated id: the later entry). Never fails.
  std::map<std::string, StoreTargets> loadAll() const;
  // Sets one app's targets (`both` removes its entry) and returns the whole map afterwards.
  // Throws the write error; the file then keeps its content.
  std::map<std::string, StoreTargets> set(StoreTargets targets, const std::string& appId) const;

  const std::filesystem::path& url() const { return store_->url(); }

 private:
  static std::map<std::string, StoreTargets> mapOf(const StoreTargetsFile& file);
  std::shared_ptr<StateStore<StoreTargetsFile>> store_;
};

}  // namespace tw
