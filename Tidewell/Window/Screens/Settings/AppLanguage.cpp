#include "Tidewell/Window/Screens/Settings/AppLanguage.hpp"

#include <cstdlib>

#include "Platform/UserDefaults.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/TWFormatters.hpp"

namespace tw::AppLanguages {

namespace {

constexpr const char* key = "AppleLanguages";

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
  if (const char* list = std::getenv("LANGUAGE")) {
    std::string text = list;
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

}  // namespace tw::AppLanguages
