#include "TWCore/AppID.hpp"

#include "TWCore/TWError.hpp"

namespace tw {

bool AppID::isValid(std::string_view text) {
  if (text == portfolio) return true;
  if (text.empty() || text.size() > maxLength) return false;
  for (unsigned char c : text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string AppID::validate(std::string_view text) {
  if (!isValid(text)) throw TWError::invalidAppID(std::string(text));
  return std::string(text);
}

}  // namespace tw
