#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class PixelImageError : public std::runtime_error {
 public:
  enum class Kind { notAnImage, encodeFailed, tooLarge };
  explicit PixelImageError(Kind kind);
  Kind kind() const { return kind_; }
  bool operator==(const PixelImageError& other) const { return kind_ == other.kind_; }

 private:
  Kind kind_;
};

enum class ResampleFilter { lanczos3 = 0, box = 1 };

// A decoded raster: 8-bit R, G, B, A per pixel, rows top to bottom without gaps. In `rgb` mode
// the fourth byte carries no meaning; in `rgba` it is straight (not premultiplied) coverage.
struct PixelImage {
  enum class Mode { rgb, rgba };

  std::int64_t width = 0;
  std::int64_t height = 0;
  Mode mode = Mode::rgba;
  std::vector<std::uint8_t> pixels;

  bool operator==(const PixelImage&) const = default;

  // Decoders refuse images above this many pixels before allocating anything.
  static constexpr std::int64_t maxPixels = 80'000'000;

  struct Probe {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::string format;  // "png", "jpeg", "gif", "webp", "heic" or "unknown"
    bool operator==(const Probe&) const = default;
  };

  // ---- Codec ----
  // The first frame of PNG or JPEG data; orientation is not applied. Throws notAnImage, or
  // tooLarge for more than maxPixels.
  static PixelImage decode(std::string_view bytes);
  // Reads the whole of PNG or JPEG data, as decode does but with nothing kept, and refuses any
  // damage decode would let through: a truncated file, a checksum that does not match in any
  // chunk, corrupt compressed data. Throws notAnImage, or tooLarge as decode.
  static void checkWhole(std::string_view bytes);
  // Reads the file (its error rethrown) and decodes it.
  static PixelImage load(const std::filesystem::path& file);
  // Width, height and format from the header alone; GIF, WebP and HEIC are recognised by their
  // magic bytes. Throws notAnImage.
  static Probe probe(std::string_view bytes);
  // The EXIF orientation (1-8) of JPEG data, or nothing.
  static std::optional<int> orientation(std::string_view bytes);
  // PNG bytes: with alpha in `rgba` mode, without in `rgb` mode. Throws encodeFailed.
  std::string pngData() const;

  // ---- Alpha and compositing ----
  PixelImage withAlphaChannel() const;
  PixelImage droppingAlpha() const;
  PixelImage opaqueRGBA() const;
  int minimumAlpha() const;
  PixelImage premultiplied() const;
  PixelImage unpremultiplied() const;
  PixelImage unpremultipliedRounded() const;
  // This image drawn over `background` of the same size; mode rgba.
  PixelImage composited(const PixelImage& background) const;
  PixelImage flattenedOnWhite() const;

  // ---- Canvas ----
  static PixelImage solid(std::int64_t width, std::int64_t height, Mode mode, std::uint8_t r, std::uint8_t g,
                          std::uint8_t b, std::uint8_t a);
  // Copies `image` into this canvas with its top-left corner at (x, y), clipped, no blending.
  void blit(const PixelImage& image, std::int64_t x, std::int64_t y);
  std::array<std::uint8_t, 4> pixel(std::int64_t x, std::int64_t y) const;
  void setPixel(std::int64_t x, std::int64_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
  PixelImage cropped(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) const;

  // ---- Resampling and filters ----
  struct ResampleWeights {
    std::vector<std::pair<std::int64_t, std::int64_t>> bounds;  // first source index, count
    std::vector<std::int32_t> weights;                           // rows of `taps` entries
    std::int64_t taps = 0;
  };
  static ResampleWeights resampleWeights(std::int64_t sourceSize, std::int64_t outputSize, ResampleFilter filter);
  PixelImage resampledHorizontally(std::int64_t newWidth, ResampleFilter filter) const;
  PixelImage resampledVertically(std::int64_t newHeight, ResampleFilter filter) const;
  // Premultiplies when some alpha is below 255, horizontal pass then vertical pass, each only
  // when its size changes.
  PixelImage resized(std::int64_t newWidth, std::int64_t newHeight, ResampleFilter filter) const;
  PixelImage stretchedNearest(std::int64_t newWidth, std::int64_t newHeight) const;
  PixelImage gaussianBlurred(double sigma) const;
  PixelImage extendedBoxPass(float radius) const;
  PixelImage transposed() const;
  double colorVariance() const;
};

std::string toString(PixelImage::Mode mode);
// "RGB" or "RGBA" exactly; nothing for any other text.
std::optional<PixelImage::Mode> pixelImageModeFromString(std::string_view text);

}  // namespace tw
