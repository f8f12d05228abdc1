#include "TWDomain/DeployChecks/CertWatchdog.hpp"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/PathGlob.hpp"
#include "TWCore/TWError.hpp"
#include "TWDomain/DeployChecks/DeployChecksSupport.hpp"
#include "TWDomain/ProjectText.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t maxProfileBytes = 4 * 1024 * 1024;
constexpr std::int64_t appleEpochOffset = 978307200;  // 2001-01-01 in Unix seconds

struct PlistHolder {
  plist_t node = nullptr;
  ~PlistHolder() {
    if (node) plist_free(node);
  }
};

std::optional<std::string> stringMember(plist_t dict, const char* key) {
  plist_t node = plist_dict_get_item(dict, key);
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  char* value = nullptr;
  plist_get_string_val(node, &value);
  if (!value) return std::nullopt;
  std::string text(value);
  std::free(value);
  return text;
}

CertWatchdog::CertItem item(std::string kind, std::string label, std::string path, std::optional<Instant> expiry,
                            Instant now) {
  CertWatchdog::CertItem made{std::move(kind), std::move(label), std::move(path), std::nullopt, std::nullopt, "ok"};
  if (expiry) {
    made.expiresAt = ISODate::string(*expiry);
    made.daysRemaining = CertWatchdog::daysRemaining(*expiry, now);
  }
  made.severity = CertWatchdog::severity(made.daysRemaining);
  return made;
}

std::vector<CertWatchdog::CertItem> keyItems(const std::optional<std::string>& glob) {
  std::vector<CertWatchdog::CertItem> items;
  if (!glob || glob->empty()) return items;
  for (const std::string& path : PathGlob::matches(*glob)) {
    const std::optional<std::string> text = ProjectText::readText(path, 1 << 20);
    if (!text) continue;
    JSONValue document;
    try {
      document = JSONValue::parse(*text);
    } catch (const std::exception&) {
      continue;
    }
    const JSONValue* keyId = document.objectValue() ? document["key_id"] : nullptr;
    if (!keyId || keyId->isNull()) continue;
    std::string label;
    if (auto number = keyId->intValue()) label = std::to_string(*number);
    else if (auto textValue = keyId->stringValue()) label = *textValue;
    else label = keyId->encoded();
    if (label.empty()) continue;
    items.push_back({"asc_api_key", label, path, std::nullopt, std::nullopt, "ok"});
  }
  return items;
}

std::vector<CertWatchdog::CertItem> profileItems(const std::vector<fs::path>& folders, Instant now) {
  std::vector<CertWatchdog::CertItem> items;
  std::set<std::string> seen;
  for (const fs::path& folder : folders) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) continue;
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
      names.push_back(it->path().filename().string());
    if (error) continue;
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string suffix = ".mobileprovision";
      if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        continue;
      const fs::path file = folder / name;
      const std::optional<std::string> bytes = ProjectText::readBytes(file, maxProfileBytes);
      if (!bytes) continue;
      CertWatchdog::Payload payload;
      try {
        payload = CertWatchdog::profilePayload(*bytes);
      } catch (const std::exception&) {
        continue;
      }
      if (!payload.expirationDate) continue;
      if (payload.uuid && !seen.insert(*payload.uuid).second) continue;
      const std::string label = payload.name.value_or(name.substr(0, name.size() - suffix.size()));
      items.push_back(item("provisioning_profile", label, file.string(), payload.expirationDate, now));
    }
  }
  return items;
}

}  // namespace

JSONValue CertWatchdog::CertItem::toJSON() const {
  JSONValue json = JSONValue::object({{"kind", kind}, {"label", label}, {"severity", severity}});
  if (path) json.set("path", *path);
  if (expiresAt) json.set("expiresAt", *expiresAt);
  if (daysRemaining) json.set("daysRemaining", *daysRemaining);
  return json;
}

std::vector<fs::path> CertWatchdog::defaultProfileDirectories() {
  const fs::path home = DeployChecksSupport::expandingTilde("~");
  return {home / "Library/MobileDevice/Provisioning Profiles",
          home / "Library/Developer/Xcode/UserData/Provisioning Profiles"};
}

int CertWatchdog::severityRank(const std::string& severity) {
  if (severity == "critical") return 0;
  if (severity == "warning") return 1;
  return 2;
}

std::string CertWatchdog::severity(const std::optional<std::int64_t>& days) {
  if (!days) return "ok";
  if (*days <= criticalDays) return "critical";
  if (*days <= warningDays) return "warning";
  return "ok";
}

std::int64_t CertWatchdog::daysRemaining(Instant expiry, Instant now) {
  const double seconds = std::chrono::duration<double>(expiry - now).count();
  return static_cast<std::int64_t>(std::floor(seconds / 86400.0));
}

CertWatchdog::Payload CertWatchdog::profilePayload(std::string_view bytes) {
  const std::size_t start = bytes.find("<?xml");
  const std::size_t closing = bytes.rfind("</plist>");
  if (start == std::string_view::npos || closing == std::string_view::npos || start >= closing)
    throw TWError::ioFailed("no XML plist payload found in mobileprovision bytes");
  const std::string_view xml = bytes.substr(start, closing + 8 - start);
  PlistHolder root;
  plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &root.node);
  if (!root.node) throw TWError::ioFailed("mobileprovision payload could not be parsed as a property list");
  if (plist_get_node_type(root.node) != PLIST_DICT) throw TWError::ioFailed("mobileprovision payload is not a plist dict");
  Payload payload;
  payload.uuid = stringMember(root.node, "UUID");
  payload.name = stringMember(root.node, "Name");
  plist_t date = plist_dict_get_item(root.node, "ExpirationDate");
  if (date && plist_get_node_type(date) == PLIST_DATE) {
    std::int32_t seconds = 0, microseconds = 0;
    plist_get_date_val(date, &seconds, &microseconds);
    payload.expirationDate = Instant(std::chrono::seconds(appleEpochOffset + seconds) + std::chrono::microseconds(microseconds));
  }
  return payload;
}

std::vector<CertWatchdog::CertItem> CertWatchdog::scan(const std::optional<std::string>& keyGlob,
                                                        const std::optional<std::vector<Path>>& profileFolders,
                                                        Instant now) {
  std::vector<CertItem> items = keyItems(keyGlob);
  std::vector<CertItem> profiles = profileItems(profileFolders ? *profileFolders : defaultProfileDirectories(), now);
  items.insert(items.end(), profiles.begin(), profiles.end());
  std::stable_sort(items.begin(), items.end(), [](const CertItem& a, const CertItem& b) {
    const int rankA = severityRank(a.severity), rankB = severityRank(b.severity);
    if (rankA != rankB) return rankA < rankB;
    return a.daysRemaining.value_or(10'000'000) < b.daysRemaining.value_or(10'000'000);
  });
  return items;
}

void CertWatchdog::save(const Path& folder, const std::vector<CertItem>& items, Instant now) {
  JSONValue list = JSONValue::array();
  auto optionalText = [](const std::optional<std::string>& text) { return text ? JSONValue(*text) : JSONValue(); };
  for (const CertItem& entry : items) {
    list.push(JSONValue::object({{"kind", entry.kind},
                                 {"label", entry.label},
                                 {"path", optionalText(entry.path)},
                                 {"expiresAt", optionalText(entry.expiresAt)},
                                 {"daysRemaining", entry.daysRemaining ? JSONValue(*entry.daysRemaining) : JSONValue()},
                                 {"severity", entry.severity}}));
  }
  JSONValue state = JSONValue::object(
      {{"schema_version", schemaVersion}, {"checked_at", ISODate::string(now)}, {"items", std::move(list)}});
  // The earlier tool's writer escapes "/"; only strings can hold one.
  std::string text;
  for (char c : state.encoded(true)) {
    if (c == '/') text += '\\';
    text += c;
  }
  fs::create_directories(folder);
  AtomicFile::write(text, folder / stateFileName);
}

std::optional<CertWatchdog::CertState> CertWatchdog::load(const Path& folder) {
  const std::optional<std::string> text = ProjectText::readText(folder / stateFileName, 8 << 20);
  if (!text) return std::nullopt;
  JSONValue document;
  try {
    document = JSONValue::parse(*text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!document.objectValue()) return std::nullopt;
  const JSONValue* version = document["schema_version"];
  if (!version || version->kind() != JSONValue::Kind::Int || version->intValue() != 1) return std::nullopt;
  CertState state;
  if (const JSONValue* checked = document["checked_at"]; checked && checked->stringValue())
    state.checkedAt = *checked->stringValue();
  const JSONValue* items = document["items"];
  if (items && items->arrayValue()) {
    for (const JSONValue& entry : *items->arrayValue()) {
      if (!entry.objectValue()) continue;
      auto text = [&](const char* key) -> std::optional<std::string> {
        const JSONValue* value = entry[key];
        return value ? value->stringValue() : std::nullopt;
      };
      if (!text("kind") || !text("label") || !text("severity")) continue;
      CertItem loaded{*text("kind"), *text("label"), text("path"), text("expiresAt"), std::nullopt, *text("severity")};
      if (const JSONValue* days = entry["daysRemaining"]; days && days->kind() == JSONValue::Kind::Int)
        loaded.daysRemaining = days->intValue();
      state.items.push_back(std::move(loaded));
    }
  }
  return state;
}

CertWatchdog::CertState CertWatchdog::run(const Path& folder, const std::optional<std::string>& keyGlob,
                                          const std::optional<std::vector<Path>>& profileFolders, Instant now) {
  std::vector<CertItem> items = scan(keyGlob, profileFolders, now);
  save(folder, items, now);
  return {schemaVersion, ISODate::string(now), std::move(items)};
}

}  // namespace tw
