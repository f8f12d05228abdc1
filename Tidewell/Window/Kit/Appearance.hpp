#pragma once
#include <array>
#include <optional>
#include <string>

namespace tw::Appearance {

inline constexpr const char* accentKey = "appearance.accent";
inline constexpr const char* densityKey = "appearance.density";
inline constexpr const char* sidebarKey = "appearance.sidebar";

// "#" and six hexadecimal digits give the accent's red, green and blue; anything else none, and
// the system accent stays.
std::optional<std::array<int, 3>> accentFromHex(const std::string& text);
// The list rows' minimum height: "tight" 20, "dense" 24, "comfy" 32, anything else 24.
int listRowHeight(const std::string& density);

}  // namespace tw::Appearance
