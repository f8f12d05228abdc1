#pragma once
// Watches the expiry of the machine's provisioning profiles and the App Store Connect keys of the
// configured glob; the last scan is kept in "cert-state.json", a format shared with tovrik.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"

namespace tw {

struct CertWatchdog {
  CertWatchdog() = delete;
  using Path = std::filesystem::path;

  struct CertItem {
    std::string kind;  // "provisioning_profile" or "asc_api_key"
    std::string label;
    std::optional<std::string> path;
    std::optional<std::string> expiresAt;
    std::optional<std::int64_t> daysRemaining;
    std::string severity;  // "critical", "warning" or "ok"
    bool operator==(const CertItem&) const = default;
    // The item's own keyed form: absent optionals left out.
    JSONValue toJSON() const;
  };

  struct CertState {
    std::int64_t schemaVersion = 1;
    std::string checkedAt;
    std::vector<CertItem> items;
    bool operator==(const CertState&) const = default;
  };

  static constexpr std::int64_t schemaVersion = 1;
  static constexpr std::int64_t warningDays = 30;
  static constexpr std::int64_t criticalDays = 14;
  static constexpr std::string_view stateFileName = "cert-state.json";

  static std::vector<Path> defaultProfileDirectories();
  static int severityRank(const std::string& severity);

  // Never fails: unreadable files and folders are skipped. No folders means the defaults.
  static std::vector<CertItem> scan(const std::optional<std::string>& keyGlob,
                                    const std::optional<std::vector<Path>>& profileFolders, Instant now);
  static void save(const Path& folder, const std::vector<CertItem>& items, Instant now);
  static std::optional<CertState> load(const Path& folder);
  static CertState run(const Path& folder, const std::optional<std::string>& keyGlob,
                       const std::optional<std::vector<Path>>& profileFolders, Instant now);

  static std::string severity(const std::optional<std::int64_t>& days);
  static std::int64_t daysRemaining(Instant expiry, Instant now);
  // The property list inside a provisioning profile's bytes, as a JSON object (dates as
  // ISO text under their keys). Throws TWError::ioFailed or the parser's error.
  struct Payload {
    std::optional<std::string> uuid;
    std::optional<std::string> name;
    std::optional<Instant> expirationDate;
  };
  static Payload profilePayload(std::string_view bytes);
};

}  // namespace tw
