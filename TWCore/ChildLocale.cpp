#include "TWCore/ChildLocale.hpp"

#include <langinfo.h>
#include <locale.h>

#include <string_view>

namespace tw::ChildLocale {

bool isUsable(const std::string& name) {
  if (name.empty()) return false;
  locale_t locale = ::newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return false;
  const std::string_view codeset = ::nl_langinfo_l(CODESET, locale);
  const bool utf8 = codeset == "UTF-8";
  ::freelocale(locale);
  return utf8;
}

std::string chosen(const std::map<std::string, std::string>& environment) {
  for (const char* name : {"LC_ALL", "LANG"}) {
    auto found = environment.find(name);
    if (found != environment.end() && isUsable(found->second)) return found->second;
  }
  return fallback;
}

void apply(std::map<std::string, std::string>& child, const std::map<std::string, std::string>& inherited) {
  const std::string locale = chosen(inherited);
  child["LANG"] = locale;
  child["LC_ALL"] = locale;
}

}  // namespace tw::ChildLocale
