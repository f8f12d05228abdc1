#include "TWCore/Localization.hpp"

#include <libintl.h>

#include <charconv>

namespace tw {

namespace {
constexpr const char* kTextDomain = "tidewell";
}

std::string localized(const char* english) {
  return dgettext(kTextDomain, english);
}

std::string localizedFormat(const char* english, std::initializer_list<long long> numbers) {
  std::string format = localized(english);
  std::string out;
  auto next = numbers.begin();
  for (std::size_t i = 0; i < format.size();) {
    if (format.compare(i, 4, "%lld") == 0 && next != numbers.end()) {
      char buffer[24];
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *next++);
      out.append(buffer, end);
      i += 4;
    } else {
      out += format[i++];
    }
  }
  return out;
}

}  // namespace tw
