#include "TWCore/TovrikImporter.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "TWCore/Brand.hpp"
#include "TWCore/ConfigStore.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWPaths.hpp"

namespace fs = std::filesystem;

namespace tw::TovrikImporter {

namespace {

const JSONValue* member(const JSONValue::Object& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &it->second;
}

// A section whose value is not an object counts as absent.
const JSONValue::Object* objectMember(const JSONValue::Object& object, std::string_view key) {
  const JSONValue* value = member(object, key);
  return value ? value->objectValue() : nullptr;
}

std::optional<std::string> stringMember(const JSONValue::Object* object, std::string_view key) {
  if (object == nullptr) return std::nullopt;
  const JSONValue* value = member(*object, key);
  return value ? value->stringValue() : std::nullopt;
}

std::optional<bool> boolMember(const JSONValue::Object* object, std::string_view key) {
  if (object == nullptr) return std::nullopt;
  const JSONValue* value = member(*object, key);
  return value ? value->boolValue() : std::nullopt;
}

// Only a JSON number with an integral value; a boolean is not a number here.
std::optional<std::int64_t> integerMember(const JSONValue::Object* object, std::string_view key) {
  if (object == nullptr) return std::nullopt;
  const JSONValue* value = member(*object, key);
  if (value == nullptr) return std::nullopt;
  if (value->kind() != JSONValue::Kind::Int && value->kind() != JSONValue::Kind::Double) return std::nullopt;
  return value->intValue();
}

std::string trimmedString(const JSONValue::Object* object, std::string_view key) {
  return trimmingWhitespaceAndNewlines(stringMember(object, key).value_or(""));
}

std::optional<std::string> cleanedString(const JSONValue::Object* object, std::string_view key) {
  return trimmedNonEmpty(stringMember(object, key));
}

// The path as written, "~" expanded, made absolute and standardised; links are not resolved.
std::string absoluteStandardPath(const std::string& written) {
  fs::path path(TWConfig::expandingTilde(written));
  if (!path.is_absolute()) {
    std::error_code ec;
    fs::path current = fs::current_path(ec);
    if (!ec) path = current / path;
  }
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string readWholeFile(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw fs::filesystem_error("open", file, std::error_code(errno, std::system_category()));
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      throw fs::filesystem_error("read", file, std::error_code(error, std::system_category()));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

}  // namespace

std::optional<fs::path> defaultConfigURL(const std::optional<fs::path>& base) {
  fs::path folder;
  if (base) {
    folder = *base;
  } else {
    try {
      folder = TWPaths::applicationSupportDirectory();
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  fs::path candidate = folder / LegacyMarker::toolName / "config.json";
  std::error_code ec;
  if (!fs::exists(candidate, ec)) return std::nullopt;
  return candidate;
}

TWConfig::PortfolioRoot portfolioRoot(const JSONValue& entry) {
  if (auto text = entry.stringValue()) {
    if (trimmingWhitespaceAndNewlines(*text).empty()) throw TWConfigError::missingRootPath();
    return TWConfig::PortfolioRoot(absoluteStandardPath(*text));
  }
  if (const auto* object = entry.objectValue()) {
    auto path = stringMember(object, "path");
    if (!path || trimmingWhitespaceAndNewlines(*path).empty()) throw TWConfigError::missingRootPath();
    return TWConfig::PortfolioRoot(absoluteStandardPath(*path), cleanedString(object, "label"));
  }
  throw TWConfigError::malformed(
      TW_L("portfolio root entry must be a string or object", "Import of the earlier tool's configuration"));
}

TWConfig importConfigObject(const JSONValue::Object& object, ImportOrigin origin) {
  TWConfig config;
  config.schemaVersion = 1;

  if (const JSONValue* roots = member(object, "portfolio_roots")) {
    const auto* list = roots->arrayValue();
    if (list == nullptr) {
      throw TWConfigError::malformed(
          TW_L("portfolio_roots must be a list", "Import of the earlier tool's configuration; a key name"));
    }
    for (const auto& entry : *list) config.portfolioRoots.push_back(portfolioRoot(entry));
  } else if (const JSONValue* root = member(object, "portfolio_root")) {
    config.portfolioRoots.push_back(portfolioRoot(*root));
  }
  TWConfig::validateRoots(config.portfolioRoots);

  if (const JSONValue* dirs = member(object, "exclude_dirs"); dirs && dirs->arrayValue()) {
    for (const auto& name : *dirs->arrayValue()) {
      if (auto text = name.stringValue()) config.excludeDirs.push_back(std::move(*text));
    }
  }
  config.serviceAccountJsonGlob = stringMember(&object, "service_account_json");

  config.flutter.org = trimmedString(objectMember(object, "flutter"), "org");

  const JSONValue::Object* apple = objectMember(object, "apple");
  config.apple.ascApiKeyJsonGlob = stringMember(apple, "asc_api_key_json").value_or("");
  config.apple.defaultTeamId = cleanedString(apple, "default_team_id");
  if (const JSONValue::Object* contact = apple ? objectMember(*apple, "review_contact") : nullptr) {
    config.apple.reviewContact = TWConfig::ReviewContact{
        trimmedString(contact, "first_name"), trimmedString(contact, "last_name"),
        trimmedString(contact, "phone_number"), trimmedString(contact, "email_address")};
  }
  config.apple.copyrightHolder = cleanedString(apple, "copyright_holder");
  config.apple.defaultSupportUrl = cleanedString(apple, "default_support_url");
  config.apple.defaultMarketingUrl = cleanedString(apple, "default_marketing_url");
  config.apple.autoUploadDsyms = boolMember(apple, "auto_upload_dsyms");

  if (const JSONValue::Object* pages = objectMember(object, "github_pages")) {
    TWConfig::GithubPages githubPages;
    githubPages.repo = stringMember(pages, "repo").value_or("");
    githubPages.baseUrl = trimmingTrailingSlashes(stringMember(pages, "base_url").value_or(""));
    config.githubPages = githubPages;
  }

  const JSONValue::Object* playApi = objectMember(object, "play_api");
  config.playApi.enabled = boolMember(playApi, "enabled").value_or(false);
  config.playApi.cacheTtlSeconds = integerMember(playApi, "cache_ttl_seconds").value_or(300);

  const JSONValue::Object* notifications = objectMember(object, "notifications");
  config.notifications.enabled = boolMember(notifications, "enabled").value_or(true);
  config.notifications.deploy = boolMember(notifications, "deploy").value_or(true);

  if (const JSONValue::Object* competitors = objectMember(object, "competitors")) {
    config.competitors = TWConfig::Competitors(boolMember(competitors, "play_scraping_enabled").value_or(false),
                                               stringMember(competitors, "default_country").value_or(""),
                                               stringMember(competitors, "default_lang").value_or(""));
  }

  const JSONValue::Object* google = objectMember(object, "google");
  config.google.serviceAccountJson = cleanedString(google, "service_account_json");
  config.google.userOauthClientJson = cleanedString(google, "user_oauth_client_json");
  config.google.preferredAccount = cleanedString(google, "preferred_account");

  // Overrides name programs the application runs later: an agent must not be able to plant them.
  if (origin == ImportOrigin::user) {
    if (const JSONValue::Object* skills = objectMember(object, "skills")) {
      for (const auto& [name, value] : *skills) {
        if (auto path = value.stringValue()) config.skills.emplace(name, std::move(*path));
      }
    }
  }

  if (const JSONValue::Object* editor = objectMember(object, "editor")) {
    TWConfig::Editor section;
    section.preset = trimmedString(editor, "preset");
    section.customAppName = cleanedString(editor, "custom_app_name");
    config.editor = section;
  }
  return config;
}

TWConfig importConfig(std::string_view bytes, ImportOrigin origin) {
  JSONValue document = JSONValue::parse(bytes);
  if (document.objectValue() == nullptr) {
    if (document.arrayValue() == nullptr) {
      // A standard JSON document is an object or an array; a bare scalar is a reading error.
      throw JSONParseError(TW_L("the JSON text is not an object or array", "Reading a JSON file"));
    }
    throw TWConfigError::malformed(
        TW_L("tovrik config.json is not a JSON object", "Import of the earlier tool's configuration"));
  }
  return importConfigObject(*document.objectValue(), origin);
}

TWConfig importConfigFile(const fs::path& file, ImportOrigin origin) {
  return importConfig(readWholeFile(file), origin);
}

TWConfig importIntoStore(const fs::path& file, ConfigStore& store, ImportOrigin origin) {
  TWConfig imported = importConfigFile(file, origin);
  if (origin == ImportOrigin::agent) {
    // Not carried in, and not wiped either: the user's own overrides stay.
    try {
      imported.skills = store.ensureLoaded().skills;
    } catch (const std::exception&) {
      imported.skills.clear();
    }
  }
  return store.replace(std::move(imported));
}

}  // namespace tw::TovrikImporter
