#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

#include "TWDomain/Assets/PixelImage.hpp"

namespace tw {

// Fits a screenshot into another slot's exact size without distortion: scaled to fit, the
// leftover filled with bands continued from the image's own edges. Always opaque.
struct MirrorResize {
  MirrorResize() = delete;

  class MirrorError : public std::runtime_error {
   public:
    enum class Kind { zeroDimension };
    explicit MirrorError(Kind kind);
    Kind kind() const { return kind_; }

   private:
    Kind kind_;
  };

  enum class Edge { top = 0, bottom = 1, left = 2, right = 3 };

  static PixelImage fit(const PixelImage& image, std::int64_t width, std::int64_t height);
  // fit, alpha dropped, PNG.
  static std::string fitPNG(const PixelImage& image, std::int64_t width, std::int64_t height);
  static PixelImage edgeBand(const PixelImage& scaled, Edge edge, std::int64_t bandWidth, std::int64_t bandHeight,
                             double sigma);
};

}  // namespace tw
