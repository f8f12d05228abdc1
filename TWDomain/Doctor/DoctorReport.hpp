#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"

namespace tw {

// The outcome of one doctor check. Statuses are plain words: "ok", "warn", "fail", "skipped".
struct DoctorProbe {
  std::string id;
  std::string label;
  std::string status;
  std::string detail;
  std::optional<std::string> fixCommand;
  std::optional<std::string> fixUrl;
  std::optional<std::int64_t> durationMs;

  // Every key is written; the three optional ones as null when absent.
  JSONValue toJSON() const;
  static DoctorProbe fromJSON(const JSONValue& json);  // throws JSONParseError
  bool operator==(const DoctorProbe&) const = default;
};

struct DoctorSection {
  std::string id;
  std::string label;
  std::string status;
  std::vector<DoctorProbe> probes;

  JSONValue toJSON() const;
  static DoctorSection fromJSON(const JSONValue& json);
  bool operator==(const DoctorSection&) const = default;
};

struct DoctorReport {
  std::string status;  // "ok", "warn", "fail", or "never_run" for the placeholder
  std::optional<std::string> checkedAt;
  std::optional<std::int64_t> durationMs;
  bool stale = false;
  std::vector<DoctorSection> sections;

  // `checkedAt` and `durationMs` are left out when absent.
  JSONValue toJSON() const;
  static DoctorReport fromJSON(const JSONValue& json);
  // The report shown before any run could be read.
  static DoctorReport neverRun();
  bool operator==(const DoctorReport&) const = default;
};

// The roll-up of statuses: the worst of ok < warn < fail; "skipped" and unknown words count as ok.
std::string worstStatus(const std::vector<std::string>& statuses);
// The section over its probes, which keep their order.
DoctorSection makeDoctorSection(std::string id, std::string label, std::vector<DoctorProbe> probes);
// UTC with six fractional digits and a trailing "Z".
std::string doctorTimestamp(Instant instant);

// The last report, kept as doctor-state.json in the doctor's runtime folder.
struct DoctorStateStore {
  DoctorStateStore() = delete;
  static constexpr std::int64_t schemaVersion = 1;
  static constexpr double staleAfter = 3600;

  static std::filesystem::path fileURL(const std::filesystem::path& runtimeDir);
  // Throws the first failure; the previous file stays whole.
  static void save(const DoctorReport& report, const std::filesystem::path& runtimeDir);
  // Nothing for a missing, unreadable, other-schema or undecodable file. Never throws.
  static std::optional<DoctorReport> load(const std::filesystem::path& runtimeDir);
  // The stored report with `stale` worked out against `now`, or the placeholder.
  static DoctorReport currentReport(const std::filesystem::path& runtimeDir, Instant now);
};

}  // namespace tw
