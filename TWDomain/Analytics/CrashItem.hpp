#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"

namespace tw {

// One fatal crash issue of one platform (possibly one version of it) as the Crashlytics export
// reports it.
struct CrashItem {
  std::string issueId;
  std::string title;
  std::optional<std::string> subtitle;
  std::optional<std::string> version;
  std::int64_t eventCount = 0;
  std::int64_t userCount = 0;
  std::optional<std::string> latestAt;
  std::optional<std::string> firstAt;
  std::string platform;  // "ANDROID" or "IOS"
  std::optional<std::string> topFile;
  std::optional<std::int64_t> topLine;
  std::optional<std::string> topSymbol;
  std::optional<std::string> errorType;

  // platform-issueId-version (the version empty when absent).
  std::string identity() const;
  // All thirteen keys; absent optionals as null.
  JSONValue toJSON() const;
  // Throws JSONDecodeError for a missing required key or a platform other than ANDROID/IOS.
  static CrashItem fromJSON(const JSONValue& json);
  bool operator==(const CrashItem&) const = default;
};

// A crash issue of one app in the portfolio picture: one flat JSON object, the crash's keys plus
// its own.
struct AggregatedCrashItem {
  CrashItem crash;
  std::string appId;
  std::string appName;
  double urgencyScore = 0;
  bool isCurrentVersion = false;
  std::vector<std::string> versions;
  std::optional<std::string> appCurrentVersion;

  // appId-platform-issueId.
  std::string identity() const;
  JSONValue toJSON() const;
  static AggregatedCrashItem fromJSON(const JSONValue& json);
  bool operator==(const AggregatedCrashItem&) const = default;
};

}  // namespace tw
