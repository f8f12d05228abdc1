// The language a generated privacy policy is written in, named for the agent from the locale.
#include <map>

#include "TWDomain/Handoffs/PromptBuilder.hpp"

namespace tw {

namespace {

const std::map<std::string, std::string, std::less<>>& languageNames() {
  static const std::map<std::string, std::string, std::less<>> names{
      {"en", "English"},
      {"en-US", "English"},
      {"en-GB", "English"},
      {"ko", "Korean (한국어)"},
      {"ko-KR", "Korean (한국어)"},
      {"ja", "Japanese (日本語)"},
      {"ja-JP", "Japanese (日本語)"},
      {"zh", "Chinese (中文)"},
      {"zh-CN", "Simplified Chinese (简体中文)"},
      {"zh-Hans", "Simplified Chinese (简体中文)"},
      {"zh-TW", "Traditional Chinese (繁體中文)"},
      {"zh-Hant", "Traditional Chinese (繁體中文)"},
      {"es", "Spanish (Español)"},
      {"es-ES", "Spanish (Español)"},
      {"es-MX", "Spanish (Español, México)"},
      {"fr", "French (Français)"},
      {"fr-FR", "French (Français)"},
      {"fr-CA", "Canadian French (Français canadien)"},
      {"de", "German (Deutsch)"},
      {"de-DE", "German (Deutsch)"},
      {"it", "Italian (Italiano)"},
      {"it-IT", "Italian (Italiano)"},
      {"pt", "Portuguese (Português)"},
      {"pt-BR", "Brazilian Portuguese"},
      {"pt-PT", "European Portuguese"},
      {"ru", "Russian (Русский)"},
      {"ru-RU", "Russian (Русский)"},
      {"nl", "Dutch (Nederlands)"},
      {"nl-NL", "Dutch (Nederlands)"},
      {"sv", "Swedish (Svenska)"},
      {"sv-SE", "Swedish (Svenska)"},
      {"da", "Danish (Dansk)"},
      {"da-DK", "Danish (Dansk)"},
      {"no", "Norwegian (Norsk)"},
      {"nb", "Norwegian Bokmål"},
      {"fi", "Finnish (Suomi)"},
      {"fi-FI", "Finnish (Suomi)"},
      {"pl", "Polish (Polski)"},
      {"pl-PL", "Polish (Polski)"},
      {"tr", "Turkish (Türkçe)"},
      {"tr-TR", "Turkish (Türkçe)"},
      {"ar", "Arabic (العربية)"},
      {"ar-SA", "Arabic (العربية)"},
      {"he", "Hebrew (עברית)"},
      {"he-IL", "Hebrew (עברית)"},
      {"th", "Thai (ไทย)"},
      {"th-TH", "Thai (ไทย)"},
      {"vi", "Vietnamese (Tiếng Việt)"},
      {"vi-VN", "Vietnamese (Tiếng Việt)"},
      {"id", "Indonesian (Bahasa Indonesia)"},
      {"id-ID", "Indonesian"},
      {"hi", "Hindi (हिन्दी)"},
      {"hi-IN", "Hindi (हिन्दी)"},
  };
  return names;
}

std::string asciiLowercased(std::string text) {
  for (char& character : text)
    if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
  return text;
}

}  // namespace

std::string PromptBuilder::languageName(const std::optional<std::string>& locale) {
  static const std::string english = "English";
  if (!locale || locale->empty()) return english;
  if (const auto exact = languageNames().find(*locale); exact != languageNames().end()) return exact->second;
  std::string base = locale->substr(0, locale->find('-'));
  base = asciiLowercased(base.substr(0, base.find('_')));
  if (const auto found = languageNames().find(base); found != languageNames().end()) return found->second;
  return english;
}

}  // namespace tw
