#include "TWDomain/TWPrefs.hpp"

#include <charconv>

#include "TWCore/TWConfig.hpp"

namespace tw {

namespace {

std::optional<std::string> strictText(const JSONValue& json, std::string_view key) {
  const JSONValue* value = json[key];
  if (!value || value->isNull()) return std::nullopt;
  auto text = value->stringValue();
  if (!text) throw JSONDecodeError("expected a text for " + std::string(key));
  return text;
}

std::optional<std::string> lenientText(const JSONValue& json, std::string_view key) {
  const JSONValue* value = json[key];
  return value ? value->stringValue() : std::nullopt;
}

void put(JSONValue& json, const char* key, const std::optional<std::string>& value) {
  if (value) json.set(key, *value);
}

const char* const kDnameKeys[] = {"cn", "o", "ou", "l", "st", "c"};

std::optional<std::string>* dnamePart(TWPrefs::Dname& dname, int index) {
  std::optional<std::string>* parts[] = {&dname.cn, &dname.o, &dname.ou, &dname.l, &dname.st, &dname.c};
  return parts[index];
}

}  // namespace

JSONValue TWPrefs::toJSON() const {
  JSONValue json = JSONValue::object();
  json.set("schema_version", JSONValue(static_cast<long long>(schemaVersion)));
  put(json, "apple_team_id", appleTeamId);
  put(json, "apple_id_email", appleIdEmail);
  put(json, "default_keystore_dir", defaultKeystoreDir);
  if (defaultDname) {
    JSONValue dname = JSONValue::object();
    Dname copy = *defaultDname;
    for (int i = 0; i < 6; ++i) put(dname, kDnameKeys[i], *dnamePart(copy, i));
    json.set("default_dname", std::move(dname));
  }
  put(json, "analytics_account_id", analyticsAccountId);
  put(json, "tovrik_repo_path", tovrikRepoPath);
  return json;
}

TWPrefs TWPrefs::fromJSON(const JSONValue& json) {
  if (!json.objectValue()) throw JSONDecodeError("expected an object");
  TWPrefs prefs;
  const JSONValue* version = json["schema_version"];
  std::optional<std::int64_t> number;
  if (version && (version->kind() == JSONValue::Kind::Int || version->kind() == JSONValue::Kind::Double))
    number = version->intValue();
  if (!number) throw JSONDecodeError("missing or non-integer schema_version");
  prefs.schemaVersion = *number;
  prefs.appleTeamId = strictText(json, "apple_team_id");
  prefs.appleIdEmail = strictText(json, "apple_id_email");
  prefs.defaultKeystoreDir = strictText(json, "default_keystore_dir");
  if (const JSONValue* dname = json["default_dname"]; dname && !dname->isNull()) {
    if (!dname->objectValue()) throw JSONDecodeError("expected an object for default_dname");
    Dname parts;
    for (int i = 0; i < 6; ++i) *dnamePart(parts, i) = strictText(*dname, kDnameKeys[i]);
    prefs.defaultDname = parts;
  }
  prefs.analyticsAccountId = strictText(json, "analytics_account_id");
  prefs.tovrikRepoPath = strictText(json, "tovrik_repo_path");
  return prefs;
}

std::optional<TWPrefs> TWPrefs::fromTovrikJSON(std::string_view bytes) {
  JSONValue json;
  try {
    json = JSONValue::parse(bytes);
  } catch (const JSONParseError&) {
    return std::nullopt;
  }
  if (!json.objectValue()) return std::nullopt;
  TWPrefs prefs;
  prefs.appleTeamId = lenientText(json, "appleTeamId");
  prefs.appleIdEmail = lenientText(json, "appleIdEmail");
  prefs.defaultKeystoreDir = lenientText(json, "defaultKeystoreDir");
  if (const JSONValue* dname = json["defaultDname"]; dname && dname->objectValue()) {
    Dname parts;
    for (int i = 0; i < 6; ++i) *dnamePart(parts, i) = lenientText(*dname, kDnameKeys[i]);
    prefs.defaultDname = parts;
  }
  if (const JSONValue* account = json["analyticsAccountId"]) {
    char buffer[64];
    if (auto text = account->stringValue()) {
      prefs.analyticsAccountId = text;
    } else if (account->kind() == JSONValue::Kind::Int) {
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *account->intValue());
      prefs.analyticsAccountId = std::string(buffer, end);
    } else if (account->kind() == JSONValue::Kind::Double) {
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *account->doubleValue());
      if (ec == std::errc()) prefs.analyticsAccountId = std::string(buffer, end);
    }
  }
  return prefs;
}

std::optional<std::string> AppleIdentityDefaults::firstNonBlank(const std::vector<std::optional<std::string>>& values) {
  for (const auto& value : values)
    if (auto trimmed = trimmedNonEmpty(value)) return trimmed;
  return std::nullopt;
}

std::optional<std::string> AppleIdentityDefaults::teamId(const TWConfig* config, const TWPrefs& prefs) {
  return firstNonBlank({config ? config->apple.defaultTeamId : std::nullopt, prefs.appleTeamId});
}

std::optional<std::string> AppleIdentityDefaults::appleIdEmail(const TWConfig* config, const TWPrefs& prefs) {
  return firstNonBlank({config ? config->apple.appleIdEmail : std::nullopt, prefs.appleIdEmail});
}

}  // namespace tw
