// Alpha conversions, compositing and canvas operations, all in integer arithmetic.
#include <algorithm>

#include "TWDomain/Assets/PixelImage.hpp"

namespace tw {

PixelImage PixelImage::withAlphaChannel() const {
  if (mode == Mode::rgba) return *this;
  PixelImage result = *this;
  result.mode = Mode::rgba;
  for (std::size_t i = 3; i < result.pixels.size(); i += 4) result.pixels[i] = 255;
  return result;
}

PixelImage PixelImage::droppingAlpha() const {
  PixelImage result = *this;
  if (mode == Mode::rgba) {
    for (std::size_t i = 3; i < result.pixels.size(); i += 4) result.pixels[i] = 255;
  }
  result.mode = Mode::rgb;
  return result;
}

PixelImage PixelImage::opaqueRGBA() const {
  PixelImage result = *this;
  result.mode = Mode::rgba;
  for (std::size_t i = 3; i < result.pixels.size(); i += 4) result.pixels[i] = 255;
  return result;
}

int PixelImage::minimumAlpha() const {
  if (mode == Mode::rgb || pixels.size() < 4) return 255;
  int minimum = 255;
  for (std::size_t i = 3; i < pixels.size(); i += 4) minimum = std::min<int>(minimum, pixels[i]);
  return minimum;
}

PixelImage PixelImage::premultiplied() const {
  PixelImage result = *this;
  for (std::size_t i = 0; i + 3 < result.pixels.size(); i += 4) {
    const unsigned a = result.pixels[i + 3];
    for (int c = 0; c < 3; ++c) {
      const unsigned t = result.pixels[i + c] * a;
      result.pixels[i + c] = static_cast<std::uint8_t>((t + ((t + 128) >> 8) + 128) >> 8);
    }
  }
  return result;
}

PixelImage PixelImage::unpremultiplied() const {
  PixelImage result = *this;
  for (std::size_t i = 0; i + 3 < result.pixels.size(); i += 4) {
    const unsigned a = result.pixels[i + 3];
    if (a == 0 || a == 255) continue;
    for (int c = 0; c < 3; ++c)
      result.pixels[i + c] = static_cast<std::uint8_t>(std::min(255u, result.pixels[i + c] * 255u / a));
  }
  return result;
}

PixelImage PixelImage::unpremultipliedRounded() const {
  PixelImage result = *this;
  for (std::size_t i = 0; i + 3 < result.pixels.size(); i += 4) {
    const unsigned a = result.pixels[i + 3];
    if (a == 0 || a == 255) continue;
    for (int c = 0; c < 3; ++c)
      result.pixels[i + c] = static_cast<std::uint8_t>(std::min(255u, (result.pixels[i + c] * 255u + a / 2) / a));
  }
  return result;
}

PixelImage PixelImage::composited(const PixelImage& background) const {
  PixelImage result = background;
  result.mode = Mode::rgba;
  const std::size_t count = std::min(pixels.size(), background.pixels.size());
  for (std::size_t i = 0; i + 3 < count; i += 4) {
    const std::int64_t aF = pixels[i + 3];
    if (aF == 0) continue;
    const std::int64_t aB = background.pixels[i + 3];
    const std::int64_t d = aB * (255 - aF) + 255 * aF;
    const std::int64_t wF = aF * 8323200 / d;
    const std::int64_t wB = 32640 - wF;
    for (int c = 0; c < 3; ++c) {
      const std::int64_t s = wF * pixels[i + c] + wB * background.pixels[i + c];
      result.pixels[i + c] = static_cast<std::uint8_t>((s + ((s + 16384) >> 8) + 16384) >> 15);
    }
    result.pixels[i + 3] = static_cast<std::uint8_t>((d + ((d + 128) >> 8) + 128) >> 8);
  }
  return result;
}

PixelImage PixelImage::flattenedOnWhite() const {
  if (mode == Mode::rgb) return *this;
  if (pixels.size() < 4 || minimumAlpha() == 255) return droppingAlpha();
  return composited(solid(width, height, Mode::rgba, 255, 255, 255, 255)).droppingAlpha();
}

PixelImage PixelImage::solid(std::int64_t width, std::int64_t height, Mode mode, std::uint8_t r, std::uint8_t g,
                             std::uint8_t b, std::uint8_t a) {
  PixelImage image;
  image.width = width;
  image.height = height;
  image.mode = mode;
  if (width <= 0 || height <= 0) return image;
  image.pixels.resize(static_cast<std::size_t>(width * height * 4));
  const std::uint8_t alpha = mode == Mode::rgb ? 255 : a;
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = r;
    image.pixels[i + 1] = g;
    image.pixels[i + 2] = b;
    image.pixels[i + 3] = alpha;
  }
  return image;
}

void PixelImage::blit(const PixelImage& image, std::int64_t x, std::int64_t y) {
  const std::int64_t x0 = std::max<std::int64_t>(0, x);
  const std::int64_t x1 = std::min(x + image.width, width);
  const std::int64_t y0 = std::max<std::int64_t>(0, y);
  const std::int64_t y1 = std::min(y + image.height, height);
  if (x0 >= x1 || y0 >= y1) return;
  for (std::int64_t row = y0; row < y1; ++row) {
    const std::uint8_t* from = image.pixels.data() + ((row - y) * image.width + (x0 - x)) * 4;
    std::copy(from, from + (x1 - x0) * 4, pixels.data() + (row * width + x0) * 4);
  }
}

std::array<std::uint8_t, 4> PixelImage::pixel(std::int64_t x, std::int64_t y) const {
  const std::uint8_t* p = pixels.data() + (x + y * width) * 4;
  return {p[0], p[1], p[2], p[3]};
}

void PixelImage::setPixel(std::int64_t x, std::int64_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                          std::uint8_t a) {
  std::uint8_t* p = pixels.data() + (x + y * width) * 4;
  p[0] = r;
  p[1] = g;
  p[2] = b;
  p[3] = mode == Mode::rgb ? 255 : a;
}

PixelImage PixelImage::cropped(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) const {
  PixelImage result;
  result.width = x1 - x0;
  result.height = y1 - y0;
  result.mode = mode;
  result.pixels.resize(static_cast<std::size_t>(result.width * result.height * 4));
  for (std::int64_t row = y0; row < y1; ++row) {
    const std::uint8_t* from = pixels.data() + (row * width + x0) * 4;
    std::copy(from, from + result.width * 4, result.pixels.data() + (row - y0) * result.width * 4);
  }
  return result;
}

}  // namespace tw
