#pragma once
// What a Flutter project's dependencies, Android permissions and iOS usage descriptions say it
// collects, as a suggestion for Google Play's data safety form. Advisory only: unknown packages
// are reported, never guessed, and files that cannot be read are reported as parse failures.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"

namespace tw {

struct DetectedAttribution {
  std::string kind;  // "sdk" or "permission"
  std::string name;
  std::optional<std::string> source;
  bool operator==(const DetectedAttribution&) const = default;
};

struct DetectedCategory {
  std::string category;
  bool collected = false;
  bool shared = false;
  bool optional = false;
  bool processedEphemerally = false;
  std::vector<std::string> purposes;
  std::vector<DetectedAttribution> attributions;
  bool operator==(const DetectedCategory&) const = default;
};

struct DetectedDataProfile {
  std::string appId;
  std::optional<std::string> pkg;
  std::vector<DetectedCategory> categories;  // by name, ascending
  std::vector<std::string> unknownSdks;
  std::vector<std::string> localOnlySdks;
  std::vector<std::string> parseFailures;
  Instant detectedAt{};
  bool operator==(const DetectedDataProfile&) const = default;

  // Keys are the field names.
  JSONValue toJSON() const;
};

namespace SDKDetector {

struct TableRow {
  bool collected = false;
  bool shared = false;
  bool optional = false;
  bool processedEphemerally = false;
  std::vector<std::string> categories;
  std::vector<std::string> purposes;
  std::optional<std::string> source;
  bool operator==(const TableRow&) const = default;
};

std::string_view tableText();
// The built-in table, parsed once; empty when its text does not parse.
const std::map<std::string, TableRow>& table();
const std::map<std::string, std::vector<std::string>>& androidPermissionCategories();
const std::vector<std::pair<std::string, std::vector<std::string>>>& iosUsageKeyCategories();

// Never fails.
DetectedDataProfile detect(const std::filesystem::path& project, const std::string& appId, Instant now);
std::optional<std::vector<std::string>> pubspecDependencies(const std::filesystem::path& project);
std::vector<std::string> infoPlistUsageKeys(const std::filesystem::path& project);
std::vector<std::string> parseFailures(const std::filesystem::path& project);
// The android:name of every uses-permission element, in document order; none when the XML is
// not well-formed or declares entities (they are never expanded).
std::optional<std::vector<std::string>> manifestPermissions(std::string_view xml);

}  // namespace SDKDetector
}  // namespace tw
