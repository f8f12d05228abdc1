#pragma once
// The two appearance choices of the window that are not the desktop's own: the list density and
// the accent colour, and the reading of colour texts that the accent and app tiles share.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

struct AppearanceTweaks {
  AppearanceTweaks() = delete;

  enum class Density { tight, dense, comfy };
  static constexpr std::array<Density, 3> allDensities{Density::tight, Density::dense, Density::comfy};
  // Exact raw text only; anything else is none, and the window uses `dense`.
  static std::optional<Density> densityFromString(std::string_view raw);
  static std::string toString(Density density);
  // The lists' minimum row height in points.
  static int listRowHeight(Density density);

  // The accent swatches in display order; the first is the classic olive.
  static constexpr std::array<std::string_view, 7> accentPresets{"#b8c66a", "#7ab0a8", "#d1a35a", "#b590d1",
                                                                 "#6f9abf", "#c76a63", "#7ab07a"};

  struct RGB {
    double red = 0;
    double green = 0;
    double blue = 0;
    bool operator==(const RGB&) const = default;
  };
  // "#" and exactly six hexadecimal digits (either case), spaces and tabs around it ignored;
  // each component in 0...1. Any other text gives none.
  static std::optional<RGB> rgbFromHex(std::string_view text);
};

}  // namespace tw
