#include <algorithm>

#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/SmallFileReader.hpp"
#include "TWDomain/Legacy/ParityReport.hpp"

namespace tw::ParityReport {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSliceReadLimit = 16 * 1024 * 1024;

double secondsSince1970(Time time) { return std::chrono::duration<double>(time.time_since_epoch()).count(); }

std::optional<CacheSlice> readSliceFile(const fs::path& file) {
  try {
    const JSONValue json = JSONValue::parse(SmallFileReader::read(file, kSliceReadLimit));
    const JSONValue* expires = json["expires_at"];
    const JSONValue* rows = json["rows"];
    if (!expires || !expires->doubleValue() || !rows || !rows->arrayValue()) return std::nullopt;
    CacheSlice slice;
    slice.sig = file.stem().string();
    slice.expiresAt = *expires->doubleValue();
    for (const JSONValue& row : *rows->arrayValue()) slice.rows.push_back(AdmobRow::fromJSON(row));
    return slice;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

SliceMap loadSlices(const fs::path& folder, Time now) {
  SliceMap slices;
  const double nowSeconds = secondsSince1970(now);
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() != ".json") continue;
    std::optional<CacheSlice> slice = readSliceFile(it->path());
    if (!slice || !(slice->expiresAt > nowSeconds)) continue;
    slices.insert_or_assign(slice->sig, std::move(*slice));
  }
  return slices;
}

SliceMap mergedSlices(const std::vector<fs::path>& dataFolders, Time now) {
  SliceMap merged;
  for (const fs::path& folder : dataFolders)
    for (auto& [sig, slice] : loadSlices(folder / "admob-cache", now)) merged.try_emplace(sig, std::move(slice));
  return merged;
}

std::set<std::string> commonSignatures(const SliceMap& a, const SliceMap& b) {
  std::set<std::string> common;
  for (const auto& [sig, slice] : a)
    if (b.contains(sig)) common.insert(sig);
  return common;
}

std::string freshestSignature(const std::set<std::string>& common, const SliceMap& product) {
  std::optional<std::string> chosen;
  double chosenExpiry = 0;
  for (const std::string& sig : common) {
    const auto found = product.find(sig);
    const double expiry = found == product.end() ? 0 : found->second.expiresAt;
    if (!chosen || expiry > chosenExpiry) {
      chosen = sig;
      chosenExpiry = expiry;
    }
  }
  return chosen.value_or("");
}

std::pair<std::int64_t, double> totals(const std::vector<AdmobRow>& rows) {
  std::int64_t impressions = 0;
  double earnings = 0;
  for (const AdmobRow& row : rows) {
    impressions += row.impressions;
    earnings += row.earningsUSD;
  }
  return {impressions, earnings};
}

std::string dateRange(const std::vector<AdmobRow>& rows) {
  if (rows.empty()) return TW_L("empty", "Parity report value: no rows cached");
  std::vector<std::string> dates;
  for (const AdmobRow& row : rows) dates.push_back(row.date);
  std::sort(dates.begin(), dates.end());
  if (dates.front() == dates.back()) return dates.front();
  return dates.front() + " \u2192 " + dates.back();
}

}  // namespace tw::ParityReport
