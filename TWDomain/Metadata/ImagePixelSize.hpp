#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tw {

// The pixel size of a PNG or JPEG image, read from its header alone (the App Store Connect pull
// sorts downloaded screenshots by it). Nothing when the file is neither, or its header is cut short.
struct ImagePixelSize {
  std::int64_t width = 0;
  std::int64_t height = 0;

  bool operator==(const ImagePixelSize&) const = default;

  static std::optional<ImagePixelSize> read(const std::filesystem::path& path);
  // The same over bytes already in memory (the start of the file is enough for a PNG).
  static std::optional<ImagePixelSize> fromBytes(std::string_view bytes);
};

}  // namespace tw
