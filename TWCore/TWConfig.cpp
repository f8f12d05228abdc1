#include "TWCore/TWConfig.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <openssl/evp.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "TWCore/ConfigDecodingError.hpp"
#include "TWCore/Localization.hpp"

namespace tw {

// ---- TWConfigError ----

TWConfigError::TWConfigError(Kind kind, std::string payload) : kind_(kind), payload_(std::move(payload)) {
  switch (kind_) {
    case Kind::duplicateRootPath:
      message_ = TW_L("portfolio roots contain duplicate path: ",
                      "Configuration error; the duplicated folder path follows") +
                 payload_;
      break;
    case Kind::malformed:
      message_ = payload_;
      break;
    case Kind::emptyRoots:
      message_ = TW_L("at least one portfolio root is required",
                      "Configuration error when the list of portfolio folders is empty");
      break;
    case Kind::missingRootPath:
      message_ = TW_L("portfolioRoots[].path is required",
                      "Configuration error when a portfolio folder has no path");
      break;
  }
}

TWConfigError TWConfigError::duplicateRootPath(std::string canonicalPath) {
  return TWConfigError(Kind::duplicateRootPath, std::move(canonicalPath));
}
TWConfigError TWConfigError::malformed(std::string detail) {
  return TWConfigError(Kind::malformed, std::move(detail));
}
TWConfigError TWConfigError::emptyRoots() { return TWConfigError(Kind::emptyRoots, {}); }
TWConfigError TWConfigError::missingRootPath() { return TWConfigError(Kind::missingRootPath, {}); }

// ---- Text helpers ----

std::optional<std::string> trimmedNonEmpty(std::string_view text) {
  std::string trimmed = trimmingWhitespaceAndNewlines(text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}
std::optional<std::string> trimmedNonEmpty(const std::string& text) {
  return trimmedNonEmpty(std::string_view(text));
}
std::optional<std::string> trimmedNonEmpty(const char* text) {
  return trimmedNonEmpty(std::string_view(text ? text : ""));
}
std::optional<std::string> trimmedNonEmpty(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return trimmedNonEmpty(std::string_view(*text));
}

std::string trimmingTrailingSlashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

std::string unicodeLowercased(std::string_view text) {
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

// ---- Paths ----

namespace {

std::string passwdHome(const char* user) {
  long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
  if (bufferSize <= 0) bufferSize = 16384;
  std::vector<char> buffer(static_cast<size_t>(bufferSize));
  struct passwd entry {};
  struct passwd* found = nullptr;
  int rc = user ? getpwnam_r(user, &entry, buffer.data(), buffer.size(), &found)
                : getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
  if (rc != 0 || found == nullptr || found->pw_dir == nullptr) return {};
  return found->pw_dir;
}

// A home folder without trailing slashes ("/" stays).
std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string joinHome(const std::string& home, std::string_view rest) {
  // rest is empty or begins with "/".
  if (rest.empty()) return home;
  if (home == "/") return std::string(rest);
  return home + std::string(rest);
}

std::vector<std::string> pathComponents(std::string_view path) {
  std::vector<std::string> components;
  size_t i = 0;
  while (i < path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > i) components.emplace_back(path.substr(i, slash - i));
    i = slash + 1;
  }
  return components;
}

std::string joinComponents(const std::vector<std::string>& components, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    out += '/';
    out += components[i];
  }
  return out;
}

// Absolute path with "." dropped and ".." applied to the text.
std::vector<std::string> standardizedComponents(std::string_view absolutePath) {
  std::vector<std::string> out;
  for (auto& component : pathComponents(absolutePath)) {
    if (component == ".") continue;
    if (component == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(std::move(component));
  }
  return out;
}

std::string currentDirectory() {
  std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
  return cwd ? std::string(cwd.get()) : std::string("/");
}

}  // namespace

std::string TWConfig::homeDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return withoutTrailingSlash(home);
  return withoutTrailingSlash(passwdHome(nullptr));
}

std::string TWConfig::expandingTilde(std::string_view path) {
  if (path.empty() || path.front() != '~') return std::string(path);
  size_t slash = path.find('/');
  std::string_view user = path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
  std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  std::string home = user.empty() ? homeDirectory() : withoutTrailingSlash(passwdHome(std::string(user).c_str()));
  if (home.empty()) return std::string(path);
  return joinHome(home, rest);
}

std::string TWConfig::canonicalPath(std::string_view path) {
  std::string expanded = expandingTilde(path);
  if (expanded.empty() || expanded.front() != '/') expanded = currentDirectory() + "/" + expanded;
  const std::vector<std::string> components = standardizedComponents(expanded);
  // Resolve links in the longest prefix that exists; the missing rest stays as written.
  for (size_t count = components.size();; --count) {
    std::string prefix = count == 0 ? std::string("/") : joinComponents(components, 0, count);
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(prefix.c_str(), nullptr), &std::free);
    if (resolved) {
      std::string result = withoutTrailingSlash(resolved.get());
      std::string rest = joinComponents(components, count, components.size());
      if (result == "/") return rest.empty() ? result : rest;
      return result + rest;
    }
    if (count == 0) {
      std::string all = joinComponents(components, 0, components.size());
      return all.empty() ? std::string("/") : all;
    }
  }
}

// ---- PortfolioRoot ----

TWConfig::PortfolioRoot::PortfolioRoot(std::string path, std::optional<std::string> label)
    : path(std::move(path)) {
  this->label = (label && !label->empty()) ? std::move(*label) : displayLabel(this->path);
}

std::string TWConfig::PortfolioRoot::displayLabel(std::string_view path) {
  std::string canonical = canonicalPath(path);
  size_t slash = canonical.find_last_of('/');
  std::string last = slash == std::string::npos ? canonical : canonical.substr(slash + 1);
  return last.empty() ? canonical : last;
}

std::string TWConfig::PortfolioRoot::rootId() const {
  std::string canonical = canonicalPath(path);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  if (EVP_Digest(canonical.data(), canonical.size(), digest, &digestLength, EVP_sha1(), nullptr) != 1) {
    return std::string(8, '0');  // cannot happen with the default provider
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < digestLength && hex.size() < 8; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0f];
  }
  return hex;
}

// ---- Reading ----

namespace {

using CodingPath = std::vector<std::string>;

// The decoder's names of the expected types.
constexpr const char* kString = "String";
constexpr const char* kBool = "Bool";
constexpr const char* kInt = "Int";
constexpr const char* kArray = "Array<Any>";
constexpr const char* kObject = "Dictionary<String, Any>";

CodingPath appending(CodingPath path, std::string key) {
  path.push_back(std::move(key));
  return path;
}

std::string kindName(const JSONValue& value) {
  switch (value.kind()) {
    case JSONValue::Kind::Bool: return "a bool";
    case JSONValue::Kind::Int:
    case JSONValue::Kind::Double: return "a number";
    case JSONValue::Kind::String: return "a string";
    case JSONValue::Kind::Array: return "an array";
    case JSONValue::Kind::Object: return "a dictionary";
    case JSONValue::Kind::Null: return "null";
  }
  return "a value";
}

[[noreturn]] void failType(const CodingPath& path, const char* expected, const JSONValue& found) {
  throw ConfigDecodingError::typeMismatch(
      expected, {path, std::string("Expected to decode ") + expected + " but found " + kindName(found) + " instead."});
}

[[noreturn]] void failNull(const CodingPath& path, const char* expected) {
  throw ConfigDecodingError::valueNotFound(
      expected, {path, std::string("Expected ") + expected + " value but found null instead."});
}

std::string requireString(const JSONValue& value, const CodingPath& path) {
  if (value.isNull()) failNull(path, kString);
  if (const std::string* text = value.stringPointer()) return *text;
  failType(path, kString, value);
}

// The members of one JSON object of the file, with its coding path for error reports.
class ObjectReader {
 public:
  ObjectReader(const JSONValue& json, CodingPath codingPath) : codingPath_(std::move(codingPath)) {
    object_ = json.objectValue();
    if (object_ == nullptr) failType(codingPath_, kObject, json);
  }

  // Missing and null alike give nullptr.
  const JSONValue* value(std::string_view key) const {
    auto it = object_->find(key);
    if (it == object_->end() || it->second.isNull()) return nullptr;
    return &it->second;
  }

  CodingPath path(std::string_view key) const { return appending(codingPath_, std::string(key)); }

  // A key that must be there and must not be null.
  std::string requiredString(std::string_view key) const {
    auto it = object_->find(key);
    if (it == object_->end()) {
      throw ConfigDecodingError::keyNotFound(
          std::string(key), {codingPath_, "No value associated with key \"" + std::string(key) + "\"."});
    }
    return requireString(it->second, path(key));
  }

  std::optional<std::string> string(std::string_view key) const {
    const JSONValue* v = value(key);
    if (v == nullptr) return std::nullopt;
    if (const std::string* text = v->stringPointer()) return *text;
    failType(path(key), kString, *v);
  }

  std::optional<bool> boolean(std::string_view key) const {
    const JSONValue* v = value(key);
    if (v == nullptr) return std::nullopt;
    auto b = v->boolValue();
    if (!b) failType(path(key), kBool, *v);
    return b;
  }

  std::optional<std::int64_t> integer(std::string_view key) const {
    const JSONValue* v = value(key);
    if (v == nullptr) return std::nullopt;
    std::optional<std::int64_t> i;
    if (v->kind() == JSONValue::Kind::Int || v->kind() == JSONValue::Kind::Double) i = v->intValue();
    if (!i) failType(path(key), kInt, *v);
    return i;
  }

  std::optional<std::vector<std::string>> stringArray(std::string_view key) const {
    const JSONValue* v = value(key);
    if (v == nullptr) return std::nullopt;
    const JSONValue::Array* array = v->arrayValue();
    if (array == nullptr) failType(path(key), kArray, *v);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < array->size(); ++i) {
      out.push_back(requireString((*array)[i], appending(path(key), ConfigDecodingError::indexKey(i))));
    }
    return out;
  }

  std::optional<std::map<std::string, std::string>> stringMap(std::string_view key) const {
    const JSONValue* v = value(key);
    if (v == nullptr) return std::nullopt;
    const JSONValue::Object* object = v->objectValue();
    if (object == nullptr) failType(path(key), kObject, *v);
    std::map<std::string, std::string> out;
    for (const auto& [name, element] : *object) out.emplace(name, requireString(element, appending(path(key), name)));
    return out;
  }

 private:
  const JSONValue::Object* object_ = nullptr;
  CodingPath codingPath_;
};

TWConfig::PortfolioRoot readRoot(const JSONValue& json, const CodingPath& context) {
  if (json.isNull()) {
    throw ConfigDecodingError::valueNotFound("PortfolioRoot",
                                             {context, "Expected PortfolioRoot but found null value instead."});
  }
  ObjectReader reader(json, context);
  std::string path = reader.requiredString("path");
  if (trimmingWhitespaceAndNewlines(path).empty()) throw TWConfigError::missingRootPath();
  return TWConfig::PortfolioRoot(std::move(path), reader.string("label"));
}

TWConfig::Flutter readFlutter(const JSONValue& json, const CodingPath& context) {
  ObjectReader reader(json, context);
  TWConfig::Flutter flutter;
  flutter.org = trimmingWhitespaceAndNewlines(reader.string("org").value_or(""));
  return flutter;
}

TWConfig::ReviewContact readReviewContact(const JSONValue& json, const CodingPath& context) {
  ObjectReader reader(json, context);
  TWConfig::ReviewContact contact;
  contact.firstName = trimmingWhitespaceAndNewlines(reader.string("firstName").value_or(""));
  contact.lastName = trimmingWhitespaceAndNewlines(reader.string("lastName").value_or(""));
  contact.phoneNumber = trimmingWhitespaceAndNewlines(reader.string("phoneNumber").value_or(""));
  contact.emailAddress = trimmingWhitespaceAndNewlines(reader.string("emailAddress").value_or(""));
  return contact;
}

TWConfig::Apple readApple(const JSONValue& json, const CodingPath& context) {
  ObjectReader reader(json, context);
  TWConfig::Apple apple;
  apple.ascApiKeyJsonGlob = reader.string("ascApiKeyJsonGlob").value_or("");
  apple.defaultTeamId = trimmedNonEmpty(reader.string("defaultTeamId"));
  apple.appleIdEmail = trimmedNonEmpty(reader.string("appleIdEmail"));
  if (const JSONValue* contact = reader.value("reviewContact")) {
    apple.reviewContact = readReviewContact(*contact, reader.path("reviewContact"));
  }
  apple.copyrightHolder = trimmedNonEmpty(reader.string("copyrightHolder"));
  apple.defaultSupportUrl = trimmedNonEmpty(reader.string("defaultSupportUrl"));
  apple.defaultMarketingUrl = trimmedNonEmpty(reader.string("defaultMarketingUrl"));
  apple.autoUploadDsyms = reader.boolean("autoUploadDsyms");
  return apple;
}

TWConfig::GithubPages readGithubPages(const JSONValue& json, const CodingPath& context) {
  ObjectReader reader(json, context);
  TWConfig::GithubPages pages;
  pages.repo = reader.string("repo").value_or("");
  pages.baseUrl = trimmingTrailingSlashes(reader.string("baseUrl").value_or(""));
  return pages;
}

TWConfig::PlayApi readPlayApi(const JSONValue& json, const CodingPath& context) {
  ObjectReader reader(json, context);
  TWConfig::PlayApi playApi;
  playApi.enabled = reader.boolean("enabled").value_or(false);
  playApi.cacheTtlSeconds = reader.integer("cacheTtlSeconds").value_or(300);
  return playApi;
}

TWConfig::Notifications readNotifications(const JSONValue& json, const CodingPath& context) {
  ObjectReader reader(json, context);
  TWConfig::Notifications notifications;
  notifications.enabled = reader.boolean("enabled").value_or(true);
  notifications.deploy = reader.boolean("deploy").value_or(true);
  return notifications;
}

TWConfig::Competitors readCompetitors(const JSONValue& json, const CodingPath& context) {
  ObjectReader reader(json, context);
  return TWConfig::Competitors(reader.boolean("playScrapingEnabled").value_or(false),
                               reader.string("defaultCountry").value_or(""),
                               reader.string("defaultLang").value_or(""));
}

TWConfig::Google readGoogle(const JSONValue& json, const CodingPath& context) {
  ObjectReader reader(json, context);
  TWConfig::Google google;
  google.serviceAccountJson = trimmedNonEmpty(reader.string("serviceAccountJson"));
  google.userOauthClientJson = trimmedNonEmpty(reader.string("userOauthClientJson"));
  google.preferredAccount = trimmedNonEmpty(reader.string("preferredAccount"));
  return google;
}

TWConfig::Editor readEditor(const JSONValue& json, const CodingPath& context) {
  ObjectReader reader(json, context);
  TWConfig::Editor editor;
  editor.preset = trimmingWhitespaceAndNewlines(reader.string("preset").value_or(""));
  editor.customAppName = trimmedNonEmpty(reader.string("customAppName"));
  return editor;
}

TWConfig::StoreState readStoreState(const JSONValue& json, const CodingPath& context) {
  ObjectReader reader(json, context);
  return TWConfig::StoreState(reader.boolean("autoRefresh").value_or(true),
                              reader.integer("staleAfterMinutes").value_or(60));
}

TWConfig::Agent readAgent(const JSONValue& json, const CodingPath& context) {
  ObjectReader reader(json, context);
  return TWConfig::Agent(reader.boolean("enabled").value_or(true), reader.string("defaultProfile").value_or(""),
                         reader.boolean("autoLaunch").value_or(true),
                         reader.boolean("allowDestructive").value_or(true),
                         reader.stringArray("denyTools").value_or(std::vector<std::string>{}),
                         reader.string("socketPath"));
}

JSONValue stringArrayJSON(const std::vector<std::string>& values) {
  JSONValue::Array array;
  array.reserve(values.size());
  for (const auto& value : values) array.emplace_back(value);
  return JSONValue(std::move(array));
}

void setIfPresent(JSONValue::Object& object, const char* key, const std::optional<std::string>& value) {
  if (value) object.emplace(key, JSONValue(*value));
}

}  // namespace

TWConfig::PortfolioRoot TWConfig::PortfolioRoot::fromJSON(const JSONValue& json) {
  return readRoot(json, {"portfolioRoots"});
}
TWConfig::Flutter TWConfig::Flutter::fromJSON(const JSONValue& json) { return readFlutter(json, {"flutter"}); }
TWConfig::ReviewContact TWConfig::ReviewContact::fromJSON(const JSONValue& json) {
  return readReviewContact(json, {"apple", "reviewContact"});
}
TWConfig::Apple TWConfig::Apple::fromJSON(const JSONValue& json) { return readApple(json, {"apple"}); }
TWConfig::GithubPages TWConfig::GithubPages::fromJSON(const JSONValue& json) {
  return readGithubPages(json, {"githubPages"});
}
TWConfig::PlayApi TWConfig::PlayApi::fromJSON(const JSONValue& json) { return readPlayApi(json, {"playApi"}); }
TWConfig::Notifications TWConfig::Notifications::fromJSON(const JSONValue& json) {
  return readNotifications(json, {"notifications"});
}
TWConfig::Competitors TWConfig::Competitors::fromJSON(const JSONValue& json) {
  return readCompetitors(json, {"competitors"});
}
TWConfig::Google TWConfig::Google::fromJSON(const JSONValue& json) { return readGoogle(json, {"google"}); }
TWConfig::Editor TWConfig::Editor::fromJSON(const JSONValue& json) { return readEditor(json, {"editor"}); }
TWConfig::StoreState TWConfig::StoreState::fromJSON(const JSONValue& json) {
  return readStoreState(json, {"storeState"});
}
TWConfig::Agent TWConfig::Agent::fromJSON(const JSONValue& json) { return readAgent(json, {"agent"}); }

TWConfig TWConfig::fromJSON(const JSONValue& json) {
  ObjectReader reader(json, {});
  TWConfig config;
  config.schemaVersion = reader.integer("schemaVersion").value_or(currentSchemaVersion);
  if (const JSONValue* roots = reader.value("portfolioRoots")) {
    const JSONValue::Array* array = roots->arrayValue();
    if (array == nullptr) failType({"portfolioRoots"}, kArray, *roots);
    for (size_t i = 0; i < array->size(); ++i) {
      config.portfolioRoots.push_back(readRoot((*array)[i], {"portfolioRoots", ConfigDecodingError::indexKey(i)}));
    }
  }
  config.excludeDirs = reader.stringArray("excludeDirs").value_or(std::vector<std::string>{});
  config.serviceAccountJsonGlob = reader.string("serviceAccountJsonGlob");
  if (const JSONValue* v = reader.value("flutter")) config.flutter = readFlutter(*v, {"flutter"});
  if (const JSONValue* v = reader.value("apple")) config.apple = readApple(*v, {"apple"});
  if (const JSONValue* v = reader.value("githubPages")) config.githubPages = readGithubPages(*v, {"githubPages"});
  if (const JSONValue* v = reader.value("playApi")) config.playApi = readPlayApi(*v, {"playApi"});
  if (const JSONValue* v = reader.value("notifications")) {
    config.notifications = readNotifications(*v, {"notifications"});
  }
  if (const JSONValue* v = reader.value("competitors")) config.competitors = readCompetitors(*v, {"competitors"});
  if (const JSONValue* v = reader.value("google")) config.google = readGoogle(*v, {"google"});
  config.skills = reader.stringMap("skills").value_or(std::map<std::string, std::string>{});
  if (const JSONValue* v = reader.value("editor")) config.editor = readEditor(*v, {"editor"});
  if (const JSONValue* v = reader.value("storeState")) config.storeState = readStoreState(*v, {"storeState"});
  if (const JSONValue* v = reader.value("agent")) config.agent = readAgent(*v, {"agent"});
  // A coding agent of another type is ignored rather than failing the file.
  if (const JSONValue* v = reader.value("codingAgent")) config.codingAgent = normalizeCodingAgent(v->stringValue());
  return config;
}

JSONValue TWConfig::parseDocument(std::string_view bytes) {
  try {
    return JSONValue::parse(bytes);
  } catch (const JSONParseError& error) {
    throw ConfigDecodingError::dataCorrupted(
        {{}, TW_L("The given data was not valid JSON: ", "Configuration load error; the parser's message follows") +
                 error.what()});
  }
}

TWConfig TWConfig::decode(std::string_view bytes) { return fromJSON(parseDocument(bytes)); }

JSONValue::Object TWConfig::unknownKeys(const JSONValue& document) {
  JSONValue::Object unknown;
  if (const JSONValue::Object* members = document.objectValue()) {
    for (const auto& [key, value] : *members) {
      if (std::find(knownKeys.begin(), knownKeys.end(), key) == knownKeys.end()) unknown.emplace(key, value);
    }
  }
  return unknown;
}

// ---- Writing ----

JSONValue TWConfig::PortfolioRoot::toJSON() const {
  return JSONValue(JSONValue::Object{{"path", JSONValue(path)}, {"label", JSONValue(label)}});
}

JSONValue TWConfig::Flutter::toJSON() const { return JSONValue(JSONValue::Object{{"org", JSONValue(org)}}); }

JSONValue TWConfig::ReviewContact::toJSON() const {
  return JSONValue(JSONValue::Object{{"firstName", JSONValue(firstName)},
                                     {"lastName", JSONValue(lastName)},
                                     {"phoneNumber", JSONValue(phoneNumber)},
                                     {"emailAddress", JSONValue(emailAddress)}});
}

JSONValue TWConfig::Apple::toJSON() const {
  JSONValue::Object object{{"ascApiKeyJsonGlob", JSONValue(ascApiKeyJsonGlob)}};
  setIfPresent(object, "defaultTeamId", defaultTeamId);
  setIfPresent(object, "appleIdEmail", appleIdEmail);
  if (reviewContact) object.emplace("reviewContact", reviewContact->toJSON());
  setIfPresent(object, "copyrightHolder", copyrightHolder);
  setIfPresent(object, "defaultSupportUrl", defaultSupportUrl);
  setIfPresent(object, "defaultMarketingUrl", defaultMarketingUrl);
  if (autoUploadDsyms) object.emplace("autoUploadDsyms", JSONValue(*autoUploadDsyms));
  return JSONValue(std::move(object));
}

JSONValue TWConfig::GithubPages::toJSON() const {
  return JSONValue(JSONValue::Object{{"repo", JSONValue(repo)}, {"baseUrl", JSONValue(baseUrl)}});
}

JSONValue TWConfig::PlayApi::toJSON() const {
  return JSONValue(
      JSONValue::Object{{"enabled", JSONValue(enabled)}, {"cacheTtlSeconds", JSONValue(cacheTtlSeconds)}});
}

JSONValue TWConfig::Notifications::toJSON() const {
  return JSONValue(JSONValue::Object{{"enabled", JSONValue(enabled)}, {"deploy", JSONValue(deploy)}});
}

JSONValue TWConfig::Competitors::toJSON() const {
  return JSONValue(JSONValue::Object{{"playScrapingEnabled", JSONValue(playScrapingEnabled)},
                                     {"defaultCountry", JSONValue(defaultCountry)},
                                     {"defaultLang", JSONValue(defaultLang)}});
}

JSONValue TWConfig::Google::toJSON() const {
  JSONValue::Object object;
  setIfPresent(object, "serviceAccountJson", serviceAccountJson);
  setIfPresent(object, "userOauthClientJson", userOauthClientJson);
  setIfPresent(object, "preferredAccount", preferredAccount);
  return JSONValue(std::move(object));
}

JSONValue TWConfig::Editor::toJSON() const {
  JSONValue::Object object{{"preset", JSONValue(preset)}};
  setIfPresent(object, "customAppName", customAppName);
  return JSONValue(std::move(object));
}

JSONValue TWConfig::StoreState::toJSON() const {
  return JSONValue(JSONValue::Object{{"autoRefresh", JSONValue(autoRefresh)},
                                     {"staleAfterMinutes", JSONValue(staleAfterMinutes)}});
}

JSONValue TWConfig::Agent::toJSON() const {
  JSONValue::Object object{{"enabled", JSONValue(enabled)},
                           {"defaultProfile", JSONValue(defaultProfile)},
                           {"autoLaunch", JSONValue(autoLaunch)},
                           {"allowDestructive", JSONValue(allowDestructive)},
                           {"denyTools", stringArrayJSON(denyTools)}};
  setIfPresent(object, "socketPath", socketPath);
  return JSONValue(std::move(object));
}

JSONValue TWConfig::toJSON() const {
  JSONValue::Array roots;
  for (const auto& root : portfolioRoots) roots.push_back(root.toJSON());
  JSONValue::Object skillsObject;
  for (const auto& [name, path] : skills) skillsObject.emplace(name, JSONValue(path));

  JSONValue::Object object{{"schemaVersion", JSONValue(schemaVersion)},
                           {"portfolioRoots", JSONValue(std::move(roots))},
                           {"excludeDirs", stringArrayJSON(excludeDirs)}};
  setIfPresent(object, "serviceAccountJsonGlob", serviceAccountJsonGlob);
  object.emplace("flutter", flutter.toJSON());
  object.emplace("apple", apple.toJSON());
  if (githubPages) object.emplace("githubPages", githubPages->toJSON());
  object.emplace("playApi", playApi.toJSON());
  object.emplace("notifications", notifications.toJSON());
  if (competitors) object.emplace("competitors", competitors->toJSON());
  object.emplace("google", google.toJSON());
  object.emplace("skills", JSONValue(std::move(skillsObject)));
  if (editor) object.emplace("editor", editor->toJSON());
  if (storeState) object.emplace("storeState", storeState->toJSON());
  if (agent) object.emplace("agent", agent->toJSON());
  setIfPresent(object, "codingAgent", codingAgent);
  return JSONValue(std::move(object));
}

// ---- Cleaning constructors ----

TWConfig::Competitors::Competitors(bool playScrapingEnabled, std::string_view defaultCountry,
                                   std::string_view defaultLang)
    : playScrapingEnabled(playScrapingEnabled),
      defaultCountry(trimmedNonEmpty(defaultCountry).value_or("us")),
      defaultLang(trimmedNonEmpty(defaultLang).value_or("en")) {}

std::int64_t TWConfig::StoreState::clampStaleMinutes(std::int64_t minutes) {
  return std::clamp(minutes, staleRange.lowerBound, staleRange.upperBound);
}

TWConfig::StoreState::StoreState(bool autoRefresh, std::int64_t staleAfterMinutes)
    : autoRefresh(autoRefresh), staleAfterMinutes(clampStaleMinutes(staleAfterMinutes)) {}

TWConfig::Agent::Agent(bool enabled, std::string_view defaultProfile, bool autoLaunch, bool allowDestructive,
                       std::vector<std::string> denyTools, std::optional<std::string> socketPath)
    : enabled(enabled),
      defaultProfile(std::find(knownProfiles.begin(), knownProfiles.end(), defaultProfile) != knownProfiles.end()
                         ? std::string(defaultProfile)
                         : std::string("full")),
      autoLaunch(autoLaunch),
      allowDestructive(allowDestructive),
      denyTools(std::move(denyTools)),
      socketPath(trimmedNonEmpty(socketPath)) {}

TWConfig::TWConfig(std::int64_t schemaVersion, std::vector<PortfolioRoot> portfolioRoots,
                   std::vector<std::string> excludeDirs, std::optional<std::string> serviceAccountJsonGlob,
                   Flutter flutter, Apple apple, std::optional<GithubPages> githubPages, PlayApi playApi,
                   Notifications notifications, std::optional<Competitors> competitors, Google google,
                   std::map<std::string, std::string> skills, std::optional<Editor> editor,
                   std::optional<StoreState> storeState, std::optional<Agent> agent,
                   std::optional<std::string> codingAgent)
    : schemaVersion(schemaVersion),
      portfolioRoots(std::move(portfolioRoots)),
      excludeDirs(std::move(excludeDirs)),
      serviceAccountJsonGlob(std::move(serviceAccountJsonGlob)),
      flutter(std::move(flutter)),
      apple(std::move(apple)),
      githubPages(std::move(githubPages)),
      playApi(playApi),
      notifications(notifications),
      competitors(std::move(competitors)),
      google(std::move(google)),
      skills(std::move(skills)),
      editor(std::move(editor)),
      storeState(storeState),
      agent(std::move(agent)),
      codingAgent(normalizeCodingAgent(codingAgent)) {}

std::optional<std::string> TWConfig::normalizeCodingAgent(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string name = unicodeLowercased(trimmingWhitespaceAndNewlines(*value));
  if (std::find(knownCodingAgents.begin(), knownCodingAgents.end(), name) == knownCodingAgents.end()) {
    return std::nullopt;
  }
  return name;
}

}  // namespace tw
