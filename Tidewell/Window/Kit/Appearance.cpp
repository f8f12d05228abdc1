#include "Tidewell/Window/Kit/Appearance.hpp"

#include <cctype>

namespace tw::Appearance {

std::optional<std::array<int, 3>> accentFromHex(const std::string& text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::array<int, 3> rgb{};
  for (std::size_t i = 0; i < 3; ++i) {
    int value = 0;
    for (std::size_t j = 0; j < 2; ++j) {
      const char c = text[1 + 2 * i + j];
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
      const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
      value = value * 16 + digit;
    }
    rgb[i] = value;
  }
  return rgb;
}

int listRowHeight(const std::string& density) {
  if (density == "tight") return 20;
  if (density == "comfy") return 32;
  return 24;
}

}  // namespace tw::Appearance
