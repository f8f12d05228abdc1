#include "Tidewell/Window/Screens/Settings/AppLanguage.hpp"

#include <stdlib.h>

#include <cstdlib>

#include "Platform/UserDefaults.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/TWFormatters.hpp"

namespace tw::AppLanguages {

namespace {

constexpr const char* key = "AppleLanguages";
// "set:<value>" or "unset": the LANGUAGE the system gave before the stored choice replaced it.
constexpr const char* systemLanguageKeeper = "TIDEWELL_SYSTEM_LANGUAGE";

// The system's LANGUAGE, whether or not the stored choice has replaced it.
std::optional<std::string> systemLanguageVariable() {
  if (const char* kept = std::getenv(systemLanguageKeeper)) {
    const std::string value = kept;
    if (value.rfind("set:", 0) == 0) return value.substr(4);
    return std::nullopt;
  }
  const char* list = std::getenv("LANGUAGE");
  return list ? std::optional<std::string>(list) : std::nullopt;
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::optional<AppLanguage> fromString(const std::string& value) {
  if (value == "system") return AppLanguage::system;
  if (value == "en") return AppLanguage::english;
  if (value == "ko") return AppLanguage::korean;
  return std::nullopt;
}

void apply(AppLanguage language, UserDefaults& defaults) {
  if (language == AppLanguage::system) {
    defaults.remove(key);
    return;
  }
  JSONValue::Array codes;
  codes.emplace_back(std::string(language == AppLanguage::korean ? "ko" : "en"));
  defaults.set(key, JSONValue(std::move(codes)));
}

AppLanguage stored(const UserDefaults& defaults) {
  const auto value = defaults.value(key);
  const JSONValue::Array* codes = value ? value->arrayValue() : nullptr;
  if (!codes || codes->empty() || !codes->front().stringValue()) return AppLanguage::system;
  const std::string first = *codes->front().stringValue();
  if (startsWith(first, "ko")) return AppLanguage::korean;
  if (startsWith(first, "en")) return AppLanguage::english;
  return AppLanguage::system;
}

AppLanguage running() { return startsWith(TWFormatters::preferredLocalization(), "ko") ? AppLanguage::korean : AppLanguage::english; }

std::vector<std::string> systemLanguages() {
  std::vector<std::string> languages;
  if (const auto list = systemLanguageVariable()) {
    const std::string& text = *list;
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t colon = std::min(text.find(':', start), text.size());
      if (colon > start) languages.push_back(text.substr(start, colon - start));
      start = colon + 1;
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) {
      languages.emplace_back(value);
      break;
    }
  }
  return languages;
}

AppLanguage resolved(AppLanguage language, const std::vector<std::string>& preferring) {
  if (language != AppLanguage::system) return language;
  for (const auto& code : preferring) {
    if (startsWith(code, "ko")) return AppLanguage::korean;
    if (startsWith(code, "en")) return AppLanguage::english;
  }
  return AppLanguage::english;
}

bool needsRestart(AppLanguage picked, AppLanguage runningNow, const std::vector<std::string>& system) {
  return resolved(picked, system) != runningNow;
}

void applyStoredAtStart(const UserDefaults& defaults) {
  const std::optional<std::string> system = systemLanguageVariable();
  ::setenv(systemLanguageKeeper, system ? ("set:" + *system).c_str() : "unset", 1);
  const AppLanguage language = stored(defaults);
  if (language != AppLanguage::system) {
    ::setenv("LANGUAGE", language == AppLanguage::korean ? "ko" : "en", 1);
  } else if (system) {
    ::setenv("LANGUAGE", system->c_str(), 1);
  } else {
    ::unsetenv("LANGUAGE");
  }
}

}  // namespace tw::AppLanguages
