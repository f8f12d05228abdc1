#include "TWIntegrations/Google/AdmobReportCache.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "TWCore/AtomicFile.hpp"
#include "TWIntegrations/Google/GoogleText.hpp"

namespace tw {

namespace {

Instant instantOf(double seconds) {
  return Instant(std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(seconds)));
}

std::string jsonString(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += hex[static_cast<unsigned char>(c) >> 4];
          out += hex[static_cast<unsigned char>(c) & 0x0F];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string jsonArray(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ", ";
    out += jsonString(texts[i]);
  }
  return out + "]";
}

std::optional<std::string> readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return out.str();
}

struct Envelope {
  double expiresAt = 0;
  std::optional<double> fetchedAt;
  std::vector<AdmobRow> rows;
};

// The three keys of a cache file; none when any required one is missing or of another kind.
std::optional<Envelope> decodeEnvelope(std::string_view bytes) {
  const auto document = GoogleText::parseJSON(bytes);
  if (!document || !document->objectValue()) return std::nullopt;
  const JSONValue* expires = (*document)["expires_at"];
  const JSONValue* rows = (*document)["rows"];
  if (expires == nullptr || !expires->doubleValue() || rows == nullptr || !rows->arrayValue()) return std::nullopt;
  Envelope envelope;
  envelope.expiresAt = *expires->doubleValue();
  if (const JSONValue* fetched = (*document)["fetched_at"]; fetched != nullptr && !fetched->isNull()) {
    if (!fetched->doubleValue()) return std::nullopt;
    envelope.fetchedAt = *fetched->doubleValue();
  }
  try {
    for (const JSONValue& row : *rows->arrayValue()) envelope.rows.push_back(AdmobRow::fromJSON(row));
  } catch (const JSONDecodeError&) {
    return std::nullopt;
  }
  return envelope;
}

}  // namespace

AdmobReportCache::AdmobReportCache(Clock clock) : clock_(std::move(clock)) {}

double AdmobReportCache::systemClock() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string AdmobReportCache::sliceKeyText(const std::string& accountName, const std::string& reportKind,
                                           const CivilDay& from, const CivilDay& to,
                                           const std::vector<std::string>& dimensions,
                                           const std::vector<std::string>& metrics, const std::string& timeZone) {
  return "{\"account\": " + jsonString(accountName) + ", \"dims\": " + jsonArray(dimensions) +
         ", \"end\": " + jsonString(to.isoString()) + ", \"kind\": " + jsonString(reportKind) +
         ", \"metrics\": " + jsonArray(metrics) + ", \"start\": " + jsonString(from.isoString()) +
         ", \"tz\": " + jsonString(timeZone) + ", \"v\": " + jsonString(keyVersion) + "}";
}

std::string AdmobReportCache::sliceKey(const std::string& accountName, const std::string& reportKind, const CivilDay& from,
                                       const CivilDay& to, const std::vector<std::string>& dimensions,
                                       const std::vector<std::string>& metrics, const std::string& timeZone) {
  const std::string text = sliceKeyText(accountName, reportKind, from, to, dimensions, metrics, timeZone);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < 8 && i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 0x0F];
  }
  return out;
}

std::filesystem::path AdmobReportCache::slicePath(const std::filesystem::path& runtimeDir, const std::string& key) {
  return runtimeDir / folderName / (key + ".json");
}

void AdmobReportCache::clear() {
  std::lock_guard lock(mutex_);
  cache_.clear();
}

AdmobReportCache::Report AdmobReportCache::rows(const AdmobClient& client, const std::string& accessToken,
                                                const std::string& accountName, const CivilDay& startDate,
                                                const CivilDay& endDate, const std::vector<std::string>& dimensions,
                                                const std::vector<std::string>& metrics,
                                                const std::filesystem::path& runtimeDir,
                                                const std::optional<CivilDay>& today,
                                                const std::optional<std::string>& timeZone,
                                                const std::string& reportKind) {
  const CivilDay day = today ? *today : CivilDay::fromInstant(instantOf(clock_()), "UTC");
  const std::string tz = timeZone.value_or("");
  auto slice = [&](CivilDay from, CivilDay to, bool isToday) {
    return Slice{client, accessToken, accountName, from, to, dimensions, metrics, runtimeDir, tz, reportKind, isToday};
  };

  if (endDate < day) {
    auto [rows, fetchedAt] = lookup(slice(startDate, endDate, false));
    return Report{std::move(rows), instantOf(fetchedAt)};
  }
  Rows all;
  double fetchedAt = clock_();
  if (startDate < day) {
    auto [rows, at] = lookup(slice(startDate, day.adding(-1), false));
    all.insert(all.end(), rows.begin(), rows.end());
    fetchedAt = at;
  }
  if (!(startDate > day)) {
    auto [rows, at] = lookup(slice(std::max(startDate, day), std::min(endDate, day), true));
    all.insert(all.end(), rows.begin(), rows.end());
    fetchedAt = at;
  }
  std::stable_sort(all.begin(), all.end(), [](const AdmobRow& a, const AdmobRow& b) {
    if (a.date != b.date) return a.date < b.date;
    return a.admobAppID.value_or("") < b.admobAppID.value_or("");
  });
  return Report{std::move(all), instantOf(fetchedAt)};
}

std::optional<AdmobReportCache::Fetched> AdmobReportCache::fromMemory(const std::string& key, double now) {
  auto it = cache_.find(key);
  if (it == cache_.end() || !(it->second.expiry > now)) return std::nullopt;
  if (const auto* error = std::get_if<AdmobError>(&it->second.entry)) throw *error;
  return Fetched{std::get<Rows>(it->second.entry), it->second.fetchedAt};
}

std::optional<AdmobReportCache::Fetched> AdmobReportCache::fromDisk(const std::string& key,
                                                                     const std::filesystem::path& runtimeDir) {
  const auto bytes = readWhole(slicePath(runtimeDir, key));
  if (!bytes) return std::nullopt;
  auto envelope = decodeEnvelope(*bytes);
  if (!envelope || !(envelope->expiresAt > clock_())) return std::nullopt;
  const double fetchedAt = envelope->fetchedAt.value_or(envelope->expiresAt - pastSliceTTL);
  std::lock_guard lock(mutex_);
  cache_.insert_or_assign(key, Record{envelope->expiresAt, fetchedAt, envelope->rows});
  return Fetched{std::move(envelope->rows), fetchedAt};
}

AdmobReportCache::Fetched AdmobReportCache::lookup(const Slice& slice) {
  const std::string key =
      sliceKey(slice.accountName, slice.reportKind, slice.from, slice.to, slice.dimensions, slice.metrics, slice.timeZone);
  const double now = clock_();
  {
    std::lock_guard lock(mutex_);
    if (auto hit = fromMemory(key, now)) return *hit;
  }
  if (!slice.isToday) {
    if (auto hit = fromDisk(key, slice.runtimeDir)) return *hit;
  }

  std::promise<Fetched> promise;
  std::shared_future<Fetched> running;
  {
    std::lock_guard lock(mutex_);
    // A fetch that ended while the file was read has filled the memory record.
    if (auto hit = fromMemory(key, now)) return *hit;
    if (auto it = slicesInFlight_.find(key); it != slicesInFlight_.end()) {
      running = it->second;
    } else {
      slicesInFlight_.emplace(key, promise.get_future().share());
    }
  }
  if (running.valid()) return running.get();

  try {
    Fetched result = fetch(slice, key, now);
    {
      std::lock_guard lock(mutex_);
      slicesInFlight_.erase(key);
    }
    promise.set_value(result);
    return result;
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      slicesInFlight_.erase(key);
    }
    promise.set_exception(std::current_exception());
    throw;
  }
}

AdmobReportCache::Fetched AdmobReportCache::fetch(const Slice& slice, const std::string& key, double now) {
  const double lifetime = slice.isToday ? todaySliceTTL : pastSliceTTL;
  Rows rows;
  try {
    rows = slice.reportKind == "mediation"
               ? slice.client.mediationReport(slice.accessToken, slice.accountName, slice.from, slice.to, slice.dimensions,
                                              slice.metrics)
               : slice.client.networkReport(slice.accessToken, slice.accountName, slice.from, slice.to, slice.dimensions,
                                            slice.metrics);
  } catch (const AdmobError& error) {
    std::lock_guard lock(mutex_);
    cache_.insert_or_assign(key, Record{now + errorTTL, now, error});
    throw;
  }
  {
    std::lock_guard lock(mutex_);
    std::erase_if(cache_, [now](const auto& entry) { return !(entry.second.expiry > now); });
    cache_.insert_or_assign(key, Record{now + lifetime, now, rows});
  }
  if (!slice.isToday) {
    try {
      JSONValue::Array coded;
      for (const AdmobRow& row : rows) coded.push_back(row.toJSON());
      const JSONValue envelope =
          JSONValue::object({{"expires_at", now + lifetime}, {"fetched_at", now}, {"rows", JSONValue(std::move(coded))}});
      AtomicFile::write(AtomicFile::encodeJSON(envelope), slicePath(slice.runtimeDir, key));
    } catch (...) {
      // The memory record still serves.
    }
    pruneDiskIfDue(slice.runtimeDir);
  }
  return {std::move(rows), now};
}

void AdmobReportCache::pruneDiskIfDue(const std::filesystem::path& runtimeDir) {
  const double now = clock_();
  {
    std::lock_guard lock(mutex_);
    if (lastDiskPrune_ && now - *lastDiskPrune_ < diskPruneInterval) return;
    lastDiskPrune_ = now;
  }
  std::error_code error;
  std::filesystem::directory_iterator entries(runtimeDir / folderName, error);
  if (error) return;
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (error) return;
    const std::filesystem::path path = entries->path();
    if (path.extension() != ".json") continue;
    const auto bytes = readWhole(path);
    if (!bytes) continue;
    const auto document = GoogleText::parseJSON(*bytes);
    if (!document) continue;
    const JSONValue* expires = (*document)["expires_at"];
    if (expires == nullptr || !expires->doubleValue()) continue;
    std::error_code ignored;
    if (now > *expires->doubleValue() + diskRetention) std::filesystem::remove(path, ignored);
  }
}

}  // namespace tw
