#pragma once
// One app's cached store and AdMob data in Tidewell beside the earlier tool's, value by value.
// Reads cached files only: no network, no writes, and never fails; what cannot be read is absent.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TWIntegrations/Google/AdmobRow.hpp"

namespace tw {

class JSONValue;

namespace ParityReport {

using Time = std::chrono::system_clock::time_point;

struct Inputs {
  std::string appId;
  std::optional<std::string> pkg;
  std::optional<std::string> bundleId;
  std::filesystem::path twRuntimeDir;
  std::filesystem::path twCachesDir;
  std::vector<std::filesystem::path> tovrikRuntimeDirs;
};

struct FieldRow {
  std::string field;
  std::optional<std::string> tw;
  std::optional<std::string> tovrik;
  bool matches = true;
  bool operator==(const FieldRow&) const = default;
};

struct Section {
  std::string name;
  std::optional<std::string> note;
  std::vector<FieldRow> rows;
  bool operator==(const Section&) const = default;
  std::int64_t mismatchCount() const;
};

struct Document {
  std::string appId;
  std::string generatedAt;
  std::vector<std::string> tovrikRuntimeDirs;
  std::vector<Section> sections;
  bool operator==(const Document&) const = default;
  std::int64_t mismatchCount() const;

  JSONValue toJSON() const;
  // Throws JSONDecodeError when a required key is missing or of the wrong kind.
  static Document fromJSON(const JSONValue& json);
  // The file form: pretty, keys sorted, "/" as is.
  std::string jsonData() const;
};

Document build(const Inputs& inputs, Time now);

// Cached AdMob report slices: one "<signature>.json" per query under a data folder's "admob-cache".
struct CacheSlice {
  std::string sig;
  double expiresAt = 0;  // seconds since 1970
  std::vector<AdmobRow> rows;
  bool operator==(const CacheSlice&) const = default;
};
using SliceMap = std::map<std::string, CacheSlice>;

// The unexpired slices of one "admob-cache" folder.
SliceMap loadSlices(const std::filesystem::path& folder, Time now);
// The unexpired slices of the "admob-cache" folders of several data folders, earlier folders first.
SliceMap mergedSlices(const std::vector<std::filesystem::path>& dataFolders, Time now);
std::set<std::string> commonSignatures(const SliceMap& a, const SliceMap& b);
// The common signature whose product-side slice expires last.
std::string freshestSignature(const std::set<std::string>& common, const SliceMap& product);
// Impressions and earnings summed over the rows.
std::pair<std::int64_t, double> totals(const std::vector<AdmobRow>& rows);
std::string dateRange(const std::vector<AdmobRow>& rows);

}  // namespace ParityReport
}  // namespace tw
