#include "TWCore/SettingsValidation.hpp"

#include <algorithm>
#include <functional>

#include "TWCore/BundledSkills.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/TWConfig.hpp"

namespace tw::SettingsValidation {

namespace {

// The patterns are searched for; a limit hit counts as no match.
bool found(const Regex& pattern, std::string_view text) {
  try {
    return pattern.matches(text);
  } catch (const RegexLimitError&) {
    return false;
  }
}

const Regex& teamIdPattern() {
  static const Regex pattern("^[A-Z0-9]{10}$");
  return pattern;
}
const Regex& emailPattern() {
  static const Regex pattern(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)");
  return pattern;
}
const Regex& countryPattern() {
  static const Regex pattern("^[A-Za-z]{2}$");
  return pattern;
}
const Regex& languagePattern() {
  static const Regex pattern("^[A-Za-z]{2,3}([-_][A-Za-z0-9]{2,8})?$");
  return pattern;
}

std::string trimmingSpacesAndTabs(std::string_view text) {
  auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The host of an absolute URL "scheme://[userinfo@]host[:port]...", or none when the text does
// not parse as such a URL (blanks and control characters never do).
std::optional<std::string> urlHost(std::string_view text, std::string& scheme) {
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7f) return std::nullopt;
  }
  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAsciiAlpha(text[0])) return std::nullopt;
  for (char c : text.substr(0, colon)) {
    if (!isAsciiAlpha(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  scheme = std::string(text.substr(0, colon));
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::string_view rest = text.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return std::string();
  std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) == std::string_view::npos
                                                  ? std::string_view::npos
                                                  : rest.find_first_of("/?#", 2) - 2);
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (auto portColon = authority.rfind(':'); portColon != std::string_view::npos) {
    host = authority.substr(0, portColon);
    port = authority.substr(portColon + 1);
  }
  for (char c : port) {
    if (!isAsciiDigit(c)) return std::nullopt;
  }
  return std::string(host);
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

// ---- readers of applyAgentPatch ----

using Problems = std::vector<Problem>;

std::optional<std::string> readString(const JSONValue::Object& object, const std::string& key,
                                      const std::string& path, Problems& problems) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->second.isNull()) return std::string();
  if (auto text = it->second.stringValue()) return text;
  problems.push_back({path, TW_L("expected a string", "Agent settings patch: wrong JSON type")});
  return std::nullopt;
}

std::optional<bool> readBool(const JSONValue::Object& object, const std::string& key, const std::string& path,
                             Problems& problems) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (auto flag = it->second.boolValue()) return flag;
  problems.push_back({path, TW_L("expected a boolean", "Agent settings patch: wrong JSON type")});
  return std::nullopt;
}

std::optional<std::int64_t> readInt(const JSONValue::Object& object, const std::string& key,
                                    const std::string& path, Problems& problems) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->second.kind() == JSONValue::Kind::Int || it->second.kind() == JSONValue::Kind::Double) {
    if (auto number = it->second.intValue()) return number;
  }
  problems.push_back({path, TW_L("expected an integer", "Agent settings patch: wrong JSON type")});
  return std::nullopt;
}

void reportUnknownKeys(const JSONValue::Object& object, std::vector<std::string> allowed,
                       const std::string& path, Problems& problems) {
  std::set<std::string> allowedSet(allowed.begin(), allowed.end());
  std::vector<std::string> sorted(allowedSet.begin(), allowedSet.end());
  for (const auto& [key, value] : object) {
    if (allowedSet.contains(key)) continue;
    problems.push_back({path + "." + key, TW_L("not a patchable key (allowed: ", "Agent settings patch; a list follows") +
                                              joined(sorted) + ")"});
  }
}

void check(Problems& problems, const std::string& path, const std::optional<std::string>& message) {
  if (message) problems.push_back({path, *message});
}

// Runs `check` on a text field that was read; the value stays in the patch either way.
void checkText(Problems& problems, const std::string& path, const std::optional<std::string>& value,
               const std::function<std::optional<std::string>(std::string_view)>& checker) {
  if (value) check(problems, path, checker(*value));
}

}  // namespace

JSONValue Problem::toJSON() const { return JSONValue::object({{"field", field}, {"message", message}}); }

std::optional<std::string> teamIdProblem(std::string_view text) {
  if (text.empty() || found(teamIdPattern(), text)) return std::nullopt;
  return TW_L("a Team ID is 10 uppercase letters/digits", "Settings validation of the Apple team id");
}

bool isEmailAddress(std::string_view text) { return found(emailPattern(), text); }

std::optional<std::string> emailProblem(std::string_view text) {
  if (text.empty() || isEmailAddress(text)) return std::nullopt;
  return TW_L("expected an email address", "Settings validation of an e-mail field");
}

std::optional<std::string> urlProblem(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string scheme;
  auto host = urlHost(text, scheme);
  if (host && !host->empty() && (scheme == "http" || scheme == "https")) return std::nullopt;
  return TW_L("expected an http(s) URL", "Settings validation of a URL field");
}

std::optional<std::string> staleMinutesProblem(std::int64_t minutes) {
  if (minutes >= 1 && minutes <= 1440) {  // the range of TWConfig::StoreState::staleAfterMinutes
    return std::nullopt;
  }
  return TW_L("1–1440 minutes", "Settings validation of the store-state refresh age");
}

std::optional<std::string> cacheTtlProblem(std::int64_t seconds) {
  if (seconds >= 10 && seconds <= 86400) return std::nullopt;
  return TW_L("10–86400 seconds", "Settings validation of the Play API cache time");
}

std::optional<std::string> folderNamesProblem(const std::vector<std::string>& names) {
  std::set<std::string> seen;
  for (const auto& name : names) {
    std::string trimmed = trimmingWhitespaceAndNewlines(name);
    if (trimmed.empty()) return TW_L("empty folder name", "Settings validation of excluded folders");
    if (trimmed.find('/') != std::string::npos) {
      return trimmed + TW_L(": a bare folder name, not a path", "Follows a folder name");
    }
    if (!seen.insert(trimmed).second) return trimmed + TW_L(": listed twice", "Follows a folder name");
  }
  return std::nullopt;
}

std::optional<std::string> countryProblem(std::string_view text) {
  std::string trimmed = trimmingSpacesAndTabs(text);
  if (trimmed.empty() || found(countryPattern(), trimmed)) return std::nullopt;
  return TW_L("a 2-letter country code (us, kr, jp…)", "Settings validation of the competitors' country");
}

std::optional<std::string> languageProblem(std::string_view text) {
  std::string trimmed = trimmingSpacesAndTabs(text);
  if (trimmed.empty() || found(languagePattern(), trimmed)) return std::nullopt;
  return TW_L("a language code (en, ko, pt-BR…)", "Settings validation of the competitors' language");
}

const std::map<std::string, std::string>& editorPresets() {
  static const std::map<std::string, std::string> presets = {
      {"cursor", "Cursor"}, {"vscode", "Visual Studio Code"}, {"zed", "Zed"}, {"sublime", "Sublime Text"},
      {"xcode", "Xcode"},   {"cmux", "cmux"},                 {"iterm", "iTerm"}, {"terminal", "Terminal"},
  };
  return presets;
}

const std::set<std::string>& editorPresetIds() {
  static const std::set<std::string> ids = [] {
    std::set<std::string> all;
    for (const auto& [id, app] : editorPresets()) all.insert(id);
    all.insert("custom");
    return all;
  }();
  return ids;
}

const std::vector<std::string>& patchableSections() {
  static const std::vector<std::string> sections = {"flutter",       "apple",   "google",     "githubPages",
                                                    "playApi",       "notifications", "excludeDirs", "editor",
                                                    "storeState",    "codingAgent",   "competitors"};
  return sections;
}

AgentPatchResult applyAgentPatch(const JSONValue::Object& patch) {
  AgentPatchResult result;
  Problems& problems = result.problems;
  GeneralPatch& out = result.patch;

  const auto& sections = patchableSections();
  for (const auto& [key, value] : patch) {
    if (std::find(sections.begin(), sections.end(), key) != sections.end()) continue;
    if (key == "agent") {
      problems.push_back({key, TW_L("the agent section is Settings-only", "Agent settings patch")});
    } else if (key == "portfolioRoots") {
      problems.push_back({key, TW_L("use portfolio_roots", "Agent settings patch; names the agent tool")});
    } else {
      problems.push_back({key, TW_L("not patchable", "Agent settings patch")});
    }
  }

  // The object of a section, or none after reporting a wrong type (which ends the examination).
  bool stopped = false;
  auto objectAt = [&](const JSONValue::Object& parent, const std::string& key,
                      const std::string& path) -> const JSONValue::Object* {
    auto it = parent.find(key);
    if (it == parent.end()) return nullptr;
    if (const auto* object = it->second.objectValue()) return object;
    problems.push_back({path, TW_L("expected an object", "Agent settings patch: wrong JSON type")});
    stopped = true;
    return nullptr;
  };

  for (const auto& section : sections) {
    if (!patch.contains(section)) continue;

    if (section == "excludeDirs") {
      const auto* array = patch.at(section).arrayValue();
      std::vector<std::string> names;
      bool allStrings = array != nullptr;
      for (const auto& element : array ? *array : JSONValue::Array{}) {
        auto text = element.stringValue();
        if (!text) {
          allStrings = false;
          break;
        }
        names.push_back(std::move(*text));
      }
      if (!allStrings) {
        problems.push_back({section, TW_L("expected an array of folder names", "Agent settings patch")});
        return result;
      }
      check(problems, section, folderNamesProblem(names));
      std::vector<std::string> trimmed;
      for (const auto& name : names) trimmed.push_back(trimmingWhitespaceAndNewlines(name));
      out.excludeDirs = std::move(trimmed);
      continue;
    }

    if (section == "codingAgent") {
      if (auto text = readString(patch, section, section, problems)) {
        if (auto agent = TWConfig::normalizeCodingAgent(*text)) {
          out.codingAgent = std::move(agent);
        } else {
          std::vector<std::string> known(TWConfig::knownCodingAgents.begin(), TWConfig::knownCodingAgents.end());
          problems.push_back({section, TW_L("unknown coding agent (", "Agent settings patch; a list follows") +
                                           joined(known) + ")"});
        }
      }
      continue;
    }

    const JSONValue::Object* object = objectAt(patch, section, section);
    if (stopped) return result;
    const std::string& s = section;
    auto path = [&](const char* key) { return s + "." + key; };

    if (section == "flutter") {
      reportUnknownKeys(*object, {"org"}, s, problems);
      GeneralPatch::Flutter flutter;
      flutter.org = readString(*object, "org", path("org"), problems);
      out.flutter = flutter;
    } else if (section == "apple") {
      reportUnknownKeys(*object,
                        {"defaultTeamId", "appleIdEmail", "defaultSupportUrl", "defaultMarketingUrl", "reviewContact",
                         "copyrightHolder", "autoUploadDsyms"},
                        s, problems);
      GeneralPatch::Apple apple;
      apple.defaultTeamId = readString(*object, "defaultTeamId", path("defaultTeamId"), problems);
      checkText(problems, path("defaultTeamId"), apple.defaultTeamId, teamIdProblem);
      apple.appleIdEmail = readString(*object, "appleIdEmail", path("appleIdEmail"), problems);
      checkText(problems, path("appleIdEmail"), apple.appleIdEmail, emailProblem);
      apple.defaultSupportUrl = readString(*object, "defaultSupportUrl", path("defaultSupportUrl"), problems);
      checkText(problems, path("defaultSupportUrl"), apple.defaultSupportUrl, urlProblem);
      apple.defaultMarketingUrl = readString(*object, "defaultMarketingUrl", path("defaultMarketingUrl"), problems);
      checkText(problems, path("defaultMarketingUrl"), apple.defaultMarketingUrl, urlProblem);

      const std::string contactPath = path("reviewContact");
      const JSONValue::Object* contactObject = objectAt(*object, "reviewContact", contactPath);
      if (stopped) return result;
      if (contactObject) {
        reportUnknownKeys(*contactObject, {"emailAddress", "firstName", "lastName", "phoneNumber"}, contactPath,
                          problems);
        GeneralPatch::ReviewContact contact;
        contact.emailAddress = readString(*contactObject, "emailAddress", contactPath + ".emailAddress", problems);
        checkText(problems, contactPath + ".emailAddress", contact.emailAddress, emailProblem);
        contact.firstName = readString(*contactObject, "firstName", contactPath + ".firstName", problems);
        contact.lastName = readString(*contactObject, "lastName", contactPath + ".lastName", problems);
        contact.phoneNumber = readString(*contactObject, "phoneNumber", contactPath + ".phoneNumber", problems);
        apple.reviewContact = contact;
      }
      apple.copyrightHolder = readString(*object, "copyrightHolder", path("copyrightHolder"), problems);
      apple.autoUploadDsyms = readBool(*object, "autoUploadDsyms", path("autoUploadDsyms"), problems);
      out.apple = apple;
    } else if (section == "google") {
      reportUnknownKeys(*object, {"preferredAccount"}, s, problems);
      GeneralPatch::Google google;
      google.preferredAccount = readString(*object, "preferredAccount", path("preferredAccount"), problems);
      checkText(problems, path("preferredAccount"), google.preferredAccount, emailProblem);
      out.google = google;
    } else if (section == "githubPages") {
      reportUnknownKeys(*object, {"baseUrl", "repo"}, s, problems);
      GeneralPatch::GithubPages pages;
      pages.baseUrl = readString(*object, "baseUrl", path("baseUrl"), problems);
      checkText(problems, path("baseUrl"), pages.baseUrl, urlProblem);
      pages.repo = readString(*object, "repo", path("repo"), problems);
      out.githubPages = pages;
    } else if (section == "playApi") {
      reportUnknownKeys(*object, {"cacheTtlSeconds", "enabled"}, s, problems);
      GeneralPatch::PlayApi playApi;
      playApi.cacheTtlSeconds = readInt(*object, "cacheTtlSeconds", path("cacheTtlSeconds"), problems);
      if (playApi.cacheTtlSeconds) check(problems, path("cacheTtlSeconds"), cacheTtlProblem(*playApi.cacheTtlSeconds));
      playApi.enabled = readBool(*object, "enabled", path("enabled"), problems);
      out.playApi = playApi;
    } else if (section == "notifications") {
      reportUnknownKeys(*object, {"enabled", "deploy"}, s, problems);
      GeneralPatch::Notifications notifications;
      notifications.enabled = readBool(*object, "enabled", path("enabled"), problems);
      notifications.deploy = readBool(*object, "deploy", path("deploy"), problems);
      out.notifications = notifications;
    } else if (section == "editor") {
      reportUnknownKeys(*object, {"preset", "customAppName"}, s, problems);
      GeneralPatch::Editor editor;
      editor.preset = readString(*object, "preset", path("preset"), problems);
      if (editor.preset && !editorPresetIds().contains(*editor.preset)) {
        std::vector<std::string> ids(editorPresetIds().begin(), editorPresetIds().end());
        problems.push_back({path("preset"), TW_L("unknown preset (", "Agent settings patch; a list follows") +
                                                joined(ids) + ")"});
      }
      editor.customAppName = readString(*object, "customAppName", path("customAppName"), problems);
      // Only the patch itself counts: a stored custom name does not satisfy "custom".
      if (editor.preset == "custom" && (!editor.customAppName || editor.customAppName->empty())) {
        problems.push_back({path("customAppName"),
                            TW_L("the app name is required for the custom preset", "Agent settings patch")});
      }
      out.editor = editor;
    } else if (section == "storeState") {
      reportUnknownKeys(*object, {"staleAfterMinutes", "autoRefresh"}, s, problems);
      GeneralPatch::StoreState storeState;
      storeState.staleAfterMinutes = readInt(*object, "staleAfterMinutes", path("staleAfterMinutes"), problems);
      if (storeState.staleAfterMinutes) {
        check(problems, path("staleAfterMinutes"), staleMinutesProblem(*storeState.staleAfterMinutes));
      }
      storeState.autoRefresh = readBool(*object, "autoRefresh", path("autoRefresh"), problems);
      out.storeState = storeState;
    } else if (section == "competitors") {
      reportUnknownKeys(*object, {"defaultCountry", "defaultLang", "playScrapingEnabled"}, s, problems);
      GeneralPatch::Competitors competitors;
      competitors.defaultCountry = readString(*object, "defaultCountry", path("defaultCountry"), problems);
      checkText(problems, path("defaultCountry"), competitors.defaultCountry, countryProblem);
      competitors.defaultLang = readString(*object, "defaultLang", path("defaultLang"), problems);
      checkText(problems, path("defaultLang"), competitors.defaultLang, languageProblem);
      competitors.playScrapingEnabled =
          readBool(*object, "playScrapingEnabled", path("playScrapingEnabled"), problems);
      out.competitors = competitors;
    }
  }
  return result;
}

std::vector<Problem> scriptOverrideProblems(const std::map<std::string, std::string>& skills) {
  std::vector<Problem> problems;
  for (const auto& [name, path] : skills) {
    if (auto message = BundledSkills::overrideProblem(path)) problems.push_back({"skills." + name, *message});
  }
  return problems;
}

}  // namespace tw::SettingsValidation
