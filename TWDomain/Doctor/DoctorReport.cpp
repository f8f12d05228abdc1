#include "TWDomain/Doctor/DoctorReport.hpp"

#include <charconv>
#include <fstream>
#include <iterator>

#include "TWCore/AtomicFile.hpp"

namespace tw {
namespace fs = std::filesystem;

namespace {

JSONValue optionalText(const std::optional<std::string>& text) { return text ? JSONValue(*text) : JSONValue(); }

std::string requiredText(const JSONValue& json, std::string_view key) {
  const JSONValue* value = json[key];
  if (!value || !value->stringPointer()) throw JSONParseError("missing text \"" + std::string(key) + "\"");
  return *value->stringPointer();
}

// Missing and null read as absent; any other kind than the wanted one is a decoding error.
std::optional<std::string> optionalTextAt(const JSONValue& json, std::string_view key) {
  const JSONValue* value = json[key];
  if (!value || value->isNull()) return std::nullopt;
  if (!value->stringPointer()) throw JSONParseError("\"" + std::string(key) + "\" is not text");
  return *value->stringPointer();
}

std::optional<std::int64_t> optionalIntAt(const JSONValue& json, std::string_view key) {
  const JSONValue* value = json[key];
  if (!value || value->isNull()) return std::nullopt;
  if (auto number = value->intValue()) return number;
  throw JSONParseError("\"" + std::string(key) + "\" is not an integer");
}

const JSONValue::Object& requireObject(const JSONValue& json) {
  const JSONValue::Object* object = json.objectValue();
  if (!object) throw JSONParseError("expected an object");
  return *object;
}

int rank(const std::string& status) {
  if (status == "ok") return 1;
  if (status == "warn") return 2;
  if (status == "fail") return 3;
  return 0;
}

}  // namespace

JSONValue DoctorProbe::toJSON() const {
  JSONValue json = JSONValue::object({{"id", id}, {"label", label}, {"status", status}, {"detail", detail}});
  json.set("fixCommand", optionalText(fixCommand));
  json.set("fixUrl", optionalText(fixUrl));
  json.set("durationMs", durationMs ? JSONValue(static_cast<long long>(*durationMs)) : JSONValue());
  return json;
}

DoctorProbe DoctorProbe::fromJSON(const JSONValue& json) {
  requireObject(json);
  DoctorProbe probe;
  probe.id = requiredText(json, "id");
  probe.label = requiredText(json, "label");
  probe.status = requiredText(json, "status");
  probe.detail = optionalTextAt(json, "detail").value_or("");
  probe.fixCommand = optionalTextAt(json, "fixCommand");
  probe.fixUrl = optionalTextAt(json, "fixUrl");
  probe.durationMs = optionalIntAt(json, "durationMs");
  return probe;
}

JSONValue DoctorSection::toJSON() const {
  JSONValue::Array list;
  for (const DoctorProbe& probe : probes) list.push_back(probe.toJSON());
  return JSONValue::object({{"id", id}, {"label", label}, {"status", status}, {"probes", std::move(list)}});
}

DoctorSection DoctorSection::fromJSON(const JSONValue& json) {
  requireObject(json);
  DoctorSection section;
  section.id = requiredText(json, "id");
  section.label = requiredText(json, "label");
  section.status = requiredText(json, "status");
  const JSONValue* probes = json["probes"];
  if (!probes || !probes->arrayValue()) throw JSONParseError("missing list \"probes\"");
  for (const JSONValue& probe : *probes->arrayValue()) section.probes.push_back(DoctorProbe::fromJSON(probe));
  return section;
}

JSONValue DoctorReport::toJSON() const {
  JSONValue::Array list;
  for (const DoctorSection& section : sections) list.push_back(section.toJSON());
  JSONValue json = JSONValue::object({{"status", status}, {"stale", stale}, {"sections", std::move(list)}});
  if (checkedAt) json.set("checkedAt", *checkedAt);
  if (durationMs) json.set("durationMs", static_cast<long long>(*durationMs));
  return json;
}

DoctorReport DoctorReport::fromJSON(const JSONValue& json) {
  requireObject(json);
  DoctorReport report;
  report.status = requiredText(json, "status");
  report.checkedAt = optionalTextAt(json, "checkedAt");
  report.durationMs = optionalIntAt(json, "durationMs");
  if (const JSONValue* stale = json["stale"]; stale && !stale->isNull()) {
    auto flag = stale->boolValue();
    if (!flag) throw JSONParseError("\"stale\" is not true or false");
    report.stale = *flag;
  }
  if (const JSONValue* sections = json["sections"]; sections && !sections->isNull()) {
    if (!sections->arrayValue()) throw JSONParseError("\"sections\" is not a list");
    for (const JSONValue& section : *sections->arrayValue()) report.sections.push_back(DoctorSection::fromJSON(section));
  }
  return report;
}

DoctorReport DoctorReport::neverRun() { return DoctorReport{"never_run", std::nullopt, std::nullopt, false, {}}; }

std::string worstStatus(const std::vector<std::string>& statuses) {
  int worst = 0;
  for (const std::string& status : statuses) worst = std::max(worst, rank(status));
  return worst == 3 ? "fail" : worst == 2 ? "warn" : "ok";
}

DoctorSection makeDoctorSection(std::string id, std::string label, std::vector<DoctorProbe> probes) {
  std::vector<std::string> statuses;
  for (const DoctorProbe& probe : probes) statuses.push_back(probe.status);
  return DoctorSection{std::move(id), std::move(label), worstStatus(statuses), std::move(probes)};
}

std::string doctorTimestamp(Instant instant) {
  std::string text = ISODate::string(instant);
  for (std::size_t at = text.find("+00:00"); at != std::string::npos; at = text.find("+00:00", at))
    text.replace(at, 6, "Z");
  return text;
}

fs::path DoctorStateStore::fileURL(const fs::path& runtimeDir) { return runtimeDir / "doctor-state.json"; }

void DoctorStateStore::save(const DoctorReport& report, const fs::path& runtimeDir) {
  JSONValue state = JSONValue::object({{"schema_version", static_cast<long long>(schemaVersion)}, {"report", report.toJSON()}});
  fs::create_directories(runtimeDir);
  AtomicFile::writeString(AtomicFile::encodeJSON(state), fileURL(runtimeDir));
}

std::optional<DoctorReport> DoctorStateStore::load(const fs::path& runtimeDir) {
  try {
    std::ifstream in(fileURL(runtimeDir), std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    const JSONValue state = JSONValue::parse(bytes);
    if (!state.objectValue()) return std::nullopt;
    const JSONValue* version = state["schema_version"];
    if (!version) return std::nullopt;
    if (auto text = version->stringPointer()) {
      // Decimal digits with an optional leading plus.
      std::string_view digits = *text;
      if (digits.starts_with('+')) digits.remove_prefix(1);
      std::int64_t value = 0;
      auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value != schemaVersion)
        return std::nullopt;
    } else {
      auto number = version->doubleValue();
      if (!number || *number != static_cast<double>(schemaVersion)) return std::nullopt;
    }
    const JSONValue* report = state["report"];
    if (!report || !report->objectValue()) return std::nullopt;
    return DoctorReport::fromJSON(*report);
  } catch (...) {
    return std::nullopt;
  }
}

DoctorReport DoctorStateStore::currentReport(const fs::path& runtimeDir, Instant now) {
  std::optional<DoctorReport> report = load(runtimeDir);
  if (!report) return DoctorReport::neverRun();
  if (report->checkedAt) {
    if (auto checked = ISODate::parse(*report->checkedAt)) {
      report->stale = std::chrono::duration<double>(now - *checked).count() > staleAfter;
    }
  }
  return *report;
}

}  // namespace tw
