#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace tw {

// One portfolio app's link to its AdMob app.
struct AdmobAppEntry {
  std::optional<std::string> admobAppId;
  std::optional<std::string> admobAppInternalId;
  std::optional<std::string> detectedFrom;  // "android" or "ios"
  std::optional<double> provisionedAt;      // seconds since 1970
  bool operator==(const AdmobAppEntry&) const = default;
};

// admob-state.json: the AdMob account of the user's Google identity and the linked apps.
struct AdmobState {
  std::optional<std::int64_t> schemaVersion;
  std::optional<std::string> accountName;
  std::optional<std::string> currencyCode;
  std::optional<std::string> timeZone;
  std::optional<double> provisionedAt;
  std::map<std::string, AdmobAppEntry> apps;
  bool operator==(const AdmobState&) const = default;
};

struct AdmobStateStore {
  static constexpr const char* fileName = "admob-state.json";
  static constexpr std::int64_t schemaVersion = 2;

  // The state in the file, or the empty state; never fails.
  static AdmobState load(const std::filesystem::path& runtimeDir);
  static std::optional<AdmobAppEntry> entry(const std::filesystem::path& runtimeDir, const std::string& appId);
  // Replaces the file: every entry and the state stamped with one reading of now.
  static void write(const std::filesystem::path& runtimeDir, const std::string& accountName,
                    const std::map<std::string, AdmobAppEntry>& apps, const std::string& currencyCode,
                    const std::string& timeZone, const std::function<double()>& now);
  static void recordAccount(const std::filesystem::path& runtimeDir, const std::string& accountName,
                            const std::function<double()>& now);
  // Writes schema version 2 whatever the state held. Throws the write's error.
  static void save(const std::filesystem::path& runtimeDir, const AdmobState& state);
};

}  // namespace tw
