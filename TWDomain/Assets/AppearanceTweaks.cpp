#include "TWDomain/Assets/AppearanceTweaks.hpp"

#include <cstdint>

namespace tw {

namespace {

std::string_view trimmedSpacesAndTabs(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::optional<std::uint32_t> hexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace

std::optional<AppearanceTweaks::Density> AppearanceTweaks::densityFromString(std::string_view raw) {
  if (raw == "tight") return Density::tight;
  if (raw == "dense") return Density::dense;
  if (raw == "comfy") return Density::comfy;
  return std::nullopt;
}

std::string AppearanceTweaks::toString(Density density) {
  switch (density) {
    case Density::tight: return "tight";
    case Density::dense: return "dense";
    case Density::comfy: return "comfy";
  }
  return "dense";
}

int AppearanceTweaks::listRowHeight(Density density) {
  switch (density) {
    case Density::tight: return 20;
    case Density::dense: return 24;
    case Density::comfy: return 32;
  }
  return 24;
}

std::optional<AppearanceTweaks::RGB> AppearanceTweaks::rgbFromHex(std::string_view text) {
  const std::string_view trimmed = trimmedSpacesAndTabs(text);
  if (trimmed.size() != 7 || trimmed.front() != '#') return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : trimmed.substr(1)) {
    const auto digit = hexDigit(c);
    if (!digit) return std::nullopt;
    value = value * 16 + *digit;
  }
  auto component = [value](int shift) { return static_cast<double>((value >> shift) & 0xFF) / 255.0; };
  return RGB{component(16), component(8), component(0)};
}

}  // namespace tw
