#include "Tidewell/Window/Screens/Metadata/StoreLocaleNames.hpp"

#include <set>

#include "TWCore/Localization.hpp"
#include "TWDomain/LocaleMap.hpp"

namespace tw {

const std::map<std::string, std::string>& storeLocaleNames() {
  static const std::map<std::string, std::string> names = [] {
    static const char* const table[][2] = {
        {"en-US", "English (US)"},
        {"en-GB", "English (UK)"},
        {"en-AU", "English (AU)"},
        {"en-CA", "English (CA)"},
        {"de-DE", "German"},
        {"fr-FR", "French"},
        {"fr-CA", "French (CA)"},
        {"it-IT", "Italian"},
        {"it", "Italian"},
        {"es-ES", "Spanish"},
        {"es-MX", "Spanish (MX)"},
        {"pt-BR", "Portuguese (BR)"},
        {"pt-PT", "Portuguese (PT)"},
        {"nl-NL", "Dutch"},
        {"pl", "Polish"},
        {"ro", "Romanian"},
        {"sv", "Swedish"},
        {"no", "Norwegian"},
        {"da", "Danish"},
        {"fi", "Finnish"},
        {"hr", "Croatian"},
        {"hu", "Hungarian"},
        {"cs", "Czech"},
        {"sk", "Slovak"},
        {"el", "Greek"},
        {"ca", "Catalan"},
        {"id", "Indonesian"},
        {"ms", "Malay"},
        {"th", "Thai"},
        {"tr", "Turkish"},
        {"vi", "Vietnamese"},
        {"uk", "Ukrainian"},
        {"he", "Hebrew"},
        {"ar-SA", "Arabic"},
        {"hi", "Hindi"},
        {"ko-KR", "Korean (Play)"},
        {"ja-JP", "Japanese (Play)"},
        {"zh-CN", "Chinese Simplified (Play)"},
        {"zh-TW", "Chinese Traditional (Play)"},
        {"ru-RU", "Russian (Play)"},
        {"hi-IN", "Hindi (Play)"},
        {"ar", "Arabic (Play)"},
        {"ko", "Korean"},
        {"ja", "Japanese"},
        {"zh-Hans", "Chinese Simplified"},
        {"zh-Hant", "Chinese Traditional"},
        {"ru", "Russian"},
    };
    std::map<std::string, std::string> built;
    for (const auto& [code, name] : table) built.emplace(code, localized(name));
    return built;
  }();
  return names;
}

std::optional<std::string> storeLocaleName(const std::string& code) {
  const auto& names = storeLocaleNames();
  if (const auto it = names.find(code); it != names.end()) return it->second;
  return std::nullopt;
}

std::vector<std::string> storeLocaleCodes(Platform platform) {
  std::set<std::string> codes;
  if (platform == Platform::ios) {
    for (const auto& code : LocaleMap::ascLocales()) {
      if (code != "appleTV" && code != "iMessage" && code != "default") codes.insert(code);
    }
  } else {
    for (const auto& [code, unused] : LocaleMap::playToAsc()) codes.insert(code);
    for (const char* code : {"en-US", "en-GB", "en-AU", "en-CA", "de-DE", "es-ES", "es-419", "fr-FR", "fr-CA", "it-IT",
                             "pt-BR", "pt-PT", "nl-NL"}) {
      codes.insert(code);
    }
  }
  return {codes.begin(), codes.end()};
}

}  // namespace tw
