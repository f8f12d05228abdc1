#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// What the portfolio needs to draw an app's tile: its icon image, a one-character glyph for apps
// without one, and a tint that is the same for the same app on every machine.
struct AppIcon {
  AppIcon() = delete;

  // The icon image file of a project, or nothing. Reads no image data.
  static std::optional<std::filesystem::path> locate(const std::filesystem::path& projectRoot);
  static std::optional<std::filesystem::path> iconURL(const std::filesystem::path& projectRoot) {
    return locate(projectRoot);
  }
  static std::string glyph(std::string_view name, const std::optional<std::string>& description);
  // "#rrggbb" from the SHA-1 of the text: a hue, saturation 0.38, lightness 0.58.
  static std::string tint(std::string_view text);
};

}  // namespace tw
