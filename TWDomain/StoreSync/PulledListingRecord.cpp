#include "TWDomain/StoreSync/PulledListingRecord.hpp"

#include <fstream>
#include <iterator>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/Metadata/MetadataFieldTables.hpp"

namespace tw {
namespace fs = std::filesystem;

namespace {

std::optional<std::string> readBytes(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

JSONValue stringMap(const std::map<std::string, std::string>& map) {
  JSONValue::Object object;
  for (const auto& [key, text] : map) object[key] = JSONValue(text);
  return JSONValue(std::move(object));
}

std::map<std::string, std::string> decodeStringMap(const JSONValue& value, const char* what) {
  const auto* object = value.objectValue();
  if (!object) throw JSONDecodeError(std::string("expected an object for ") + what);
  std::map<std::string, std::string> out;
  for (const auto& [key, member] : *object) {
    auto text = member.stringValue();
    if (!text) throw JSONDecodeError(std::string("expected texts in ") + what);
    out[key] = *text;
  }
  return out;
}

std::string requiredString(const JSONValue& object, const char* key) {
  const JSONValue* member = object[key];
  auto text = member ? member->stringValue() : std::nullopt;
  if (!text) throw JSONDecodeError(std::string("missing text \"") + key + "\"");
  return *text;
}

}  // namespace

std::string AscPullLast::sourceForLocale(const std::string& locale) const {
  if (localeSources) {
    if (auto found = localeSources->find(locale); found != localeSources->end()) return found->second;
  }
  return source;
}

JSONValue AscPullLast::toJSON() const {
  JSONValue::Object object;
  object["bundleId"] = JSONValue(bundleId);
  if (localeSources) object["localeSources"] = stringMap(*localeSources);
  object["pulledAt"] = ISODate::encodeJSON(pulledAt);
  object["source"] = JSONValue(source);
  JSONValue::Object locales;
  for (const auto& [locale, fields] : values) locales[locale] = stringMap(fields);
  object["values"] = JSONValue(std::move(locales));
  return JSONValue(std::move(object));
}

AscPullLast AscPullLast::fromJSON(const JSONValue& value) {
  if (!value.objectValue()) throw JSONDecodeError("expected an object");
  AscPullLast record;
  record.bundleId = requiredString(value, "bundleId");
  const JSONValue* pulledAt = value["pulledAt"];
  if (!pulledAt) throw JSONDecodeError("missing \"pulledAt\"");
  record.pulledAt = ISODate::decodeJSON(*pulledAt);
  record.source = requiredString(value, "source");
  const JSONValue* values = value["values"];
  if (!values || !values->objectValue()) throw JSONDecodeError("missing object \"values\"");
  for (const auto& [locale, fields] : *values->objectValue()) record.values[locale] = decodeStringMap(fields, "values");
  if (const JSONValue* sources = value["localeSources"]; sources && !sources->isNull())
    record.localeSources = decodeStringMap(*sources, "localeSources");
  return record;
}

fs::path AscPullLastStore::fileURL(const fs::path& dataRoot, const std::string& bundleId) {
  std::string name = bundleId;
  for (char& c : name)
    if (c == '/') c = '_';
  return dataRoot / "caches" / "asc-pull-last" / (name + ".json");
}

std::optional<AscPullLast> AscPullLastStore::read(const fs::path& dataRoot, const std::string& bundleId) {
  auto bytes = readBytes(fileURL(dataRoot, bundleId));
  if (!bytes) return std::nullopt;
  try {
    return AscPullLast::fromJSON(JSONValue::parse(*bytes));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void AscPullLastStore::write(const fs::path& dataRoot, const std::string& bundleId, const std::string& source,
                             const AscPullLast::Values& values, Instant pulledAt) {
  const fs::path file = fileURL(dataRoot, bundleId);
  AscPullLast record = read(dataRoot, bundleId).value_or(AscPullLast{bundleId, pulledAt, source, {}, std::nullopt});
  auto localeSources = record.localeSources.value_or(std::map<std::string, std::string>{});
  for (const auto& [locale, fields] : values) {
    auto& stored = record.values[locale];
    for (const auto& [key, text] : fields) stored[key] = text;
    localeSources[locale] = source;
  }
  record.localeSources = std::move(localeSources);
  record.pulledAt = pulledAt;
  record.source = source;
  fs::create_directories(file.parent_path());
  AtomicFile::write(record.toJSON().encoded(false), file);
}

AscPullLast::Values AscPullLastStore::gatherValues(const fs::path& folder, const std::vector<std::string>& locales) {
  std::map<std::string, std::string> keyOfFile;
  for (const auto& [key, fileName] : MetadataFieldTables::iosFiles()) keyOfFile[fileName] = key;
  keyOfFile["privacy_url.txt"] = "privacy_url";

  AscPullLast::Values out;
  const fs::path metadata = folder / "fastlane" / "metadata";
  for (const auto& locale : locales) {
    std::error_code ec;
    fs::directory_iterator it(metadata / locale, ec);
    if (ec) continue;
    std::map<std::string, std::string> fields;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      auto key = keyOfFile.find(it->path().filename().string());
      if (key == keyOfFile.end()) continue;
      auto bytes = readBytes(it->path());
      if (!bytes || !Regex::isValidUTF8(*bytes)) continue;
      fields[key->second] = std::move(*bytes);
    }
    if (!fields.empty()) out[locale] = std::move(fields);
  }
  return out;
}

}  // namespace tw
