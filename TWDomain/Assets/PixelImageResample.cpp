// Separable fixed-point resampling (Lanczos-3 and box), nearest-neighbour stretch, an extended
// box approximation of a Gaussian blur, and the colour variance of an image.
#include <algorithm>
#include <cmath>

#include "TWDomain/Assets/PixelImage.hpp"

namespace tw {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kWeightScale = 4194304.0;  // 22-bit fixed point

double sinc(double x) { return std::sin(kPi * x) / (kPi * x); }

double kernelValue(ResampleFilter filter, double t) {
  if (filter == ResampleFilter::box) return (t > -0.5 && t <= 0.5) ? 1.0 : 0.0;
  if (t == 0.0) return 1.0;
  if (t >= -3.0 && t < 3.0) return sinc(t) * sinc(t / 3.0);
  return 0.0;
}

double kernelSupport(ResampleFilter filter) { return filter == ResampleFilter::box ? 0.5 : 3.0; }

std::uint8_t clampedByte(std::int64_t value) { return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 255)); }

}  // namespace

PixelImage::ResampleWeights PixelImage::resampleWeights(std::int64_t sourceSize, std::int64_t outputSize,
                                                        ResampleFilter filter) {
  const double scale = static_cast<double>(sourceSize) / static_cast<double>(outputSize);
  const double filterScale = std::max(1.0, scale);
  const double support = kernelSupport(filter) * filterScale;
  ResampleWeights table;
  table.taps = 2 * static_cast<std::int64_t>(std::ceil(support)) + 1;
  table.weights.assign(static_cast<std::size_t>(outputSize * table.taps), 0);
  table.bounds.reserve(static_cast<std::size_t>(outputSize));
  std::vector<double> row;
  for (std::int64_t i = 0; i < outputSize; ++i) {
    const double center = (static_cast<double>(i) + 0.5) * scale;
    const std::int64_t first = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(center - support + 0.5)));
    const std::int64_t end =
        std::min<std::int64_t>(sourceSize, static_cast<std::int64_t>(std::floor(center + support + 0.5)));
    const std::int64_t count = std::clamp<std::int64_t>(end - first, 0, table.taps);
    row.assign(static_cast<std::size_t>(count), 0.0);
    double total = 0;
    for (std::int64_t j = 0; j < count; ++j) {
      const double t = (static_cast<double>(first + j) - center + 0.5) * (1.0 / filterScale);
      row[j] = kernelValue(filter, t);
      total += row[j];
    }
    for (std::int64_t j = 0; j < count; ++j) {
      const double w = total != 0 ? row[j] / total : 0.0;
      const double scaled = w * kWeightScale;
      table.weights[i * table.taps + j] =
          static_cast<std::int32_t>(scaled >= 0 ? std::trunc(scaled + 0.5) : std::trunc(scaled - 0.5));
    }
    table.bounds.emplace_back(first, count);
  }
  return table;
}

PixelImage PixelImage::resampledHorizontally(std::int64_t newWidth, ResampleFilter filter) const {
  const ResampleWeights table = resampleWeights(width, newWidth, filter);
  PixelImage result;
  result.width = newWidth;
  result.height = height;
  result.mode = mode;
  result.pixels.assign(static_cast<std::size_t>(newWidth * height * 4), 0);
  for (std::int64_t y = 0; y < height; ++y) {
    const std::uint8_t* source = pixels.data() + y * width * 4;
    std::uint8_t* out = result.pixels.data() + y * newWidth * 4;
    for (std::int64_t x = 0; x < newWidth; ++x) {
      const auto [first, count] = table.bounds[x];
      if (count == 0) continue;
      const std::int32_t* weights = table.weights.data() + x * table.taps;
      std::int64_t acc[4] = {2097152, 2097152, 2097152, 2097152};
      for (std::int64_t k = 0; k < count; ++k) {
        const std::uint8_t* p = source + (first + k) * 4;
        for (int c = 0; c < 4; ++c) acc[c] += static_cast<std::int64_t>(weights[k]) * p[c];
      }
      for (int c = 0; c < 4; ++c) out[x * 4 + c] = clampedByte(acc[c] >> 22);
    }
  }
  return result;
}

PixelImage PixelImage::resampledVertically(std::int64_t newHeight, ResampleFilter filter) const {
  const ResampleWeights table = resampleWeights(height, newHeight, filter);
  PixelImage result;
  result.width = width;
  result.height = newHeight;
  result.mode = mode;
  result.pixels.assign(static_cast<std::size_t>(width * newHeight * 4), 0);
  std::vector<std::int64_t> acc(static_cast<std::size_t>(width * 4));
  for (std::int64_t y = 0; y < newHeight; ++y) {
    const auto [first, count] = table.bounds[y];
    if (count == 0) continue;
    std::fill(acc.begin(), acc.end(), 2097152);
    const std::int32_t* weights = table.weights.data() + y * table.taps;
    for (std::int64_t k = 0; k < count; ++k) {
      const std::uint8_t* source = pixels.data() + (first + k) * width * 4;
      const std::int64_t w = weights[k];
      for (std::size_t i = 0; i < acc.size(); ++i) acc[i] += w * source[i];
    }
    std::uint8_t* out = result.pixels.data() + y * width * 4;
    for (std::size_t i = 0; i < acc.size(); ++i) out[i] = clampedByte(acc[i] >> 22);
  }
  return result;
}

PixelImage PixelImage::resized(std::int64_t newWidth, std::int64_t newHeight, ResampleFilter filter) const {
  bool needsPremultiply = false;
  if (mode == Mode::rgba && pixels.size() >= 4) {
    for (std::size_t i = 3; i < pixels.size(); i += 4) {
      if (pixels[i] != 255) {
        needsPremultiply = true;
        break;
      }
    }
  }
  PixelImage image = needsPremultiply ? premultiplied() : *this;
  if (image.width != newWidth) image = image.resampledHorizontally(newWidth, filter);
  if (image.height != newHeight) image = image.resampledVertically(newHeight, filter);
  return needsPremultiply ? image.unpremultiplied() : image;
}

PixelImage PixelImage::stretchedNearest(std::int64_t newWidth, std::int64_t newHeight) const {
  PixelImage result;
  result.width = newWidth;
  result.height = newHeight;
  result.mode = mode;
  result.pixels.resize(static_cast<std::size_t>(newWidth * newHeight * 4));
  std::vector<std::int64_t> columns(static_cast<std::size_t>(newWidth));
  for (std::int64_t x = 0; x < newWidth; ++x) {
    const double sx = static_cast<double>(width) / static_cast<double>(newWidth) * (static_cast<double>(x) + 0.5);
    columns[x] = std::min<std::int64_t>(width - 1, static_cast<std::int64_t>(sx));
  }
  for (std::int64_t y = 0; y < newHeight; ++y) {
    const double sy = static_cast<double>(height) / static_cast<double>(newHeight) * (static_cast<double>(y) + 0.5);
    const std::int64_t row = std::min<std::int64_t>(height - 1, static_cast<std::int64_t>(sy));
    for (std::int64_t x = 0; x < newWidth; ++x) {
      const std::uint8_t* from = pixels.data() + (row * width + columns[x]) * 4;
      std::copy(from, from + 4, result.pixels.data() + (y * newWidth + x) * 4);
    }
  }
  return result;
}

PixelImage PixelImage::gaussianBlurred(double sigma) const {
  if (width == 0 || height == 0) return *this;
  const float s = static_cast<float>(sigma);
  const float v = s * s / 3.0f;
  const float r0 = std::floor((std::sqrt(12.0f * v + 1.0f) - 1.0f) * 0.5f);
  const float rf = r0 + (r0 * (r0 + 1.0f) - 3.0f * v) * (2.0f * r0 + 1.0f) / ((v - (r0 + 1.0f) * (r0 + 1.0f)) * 6.0f);
  if (rf == 0.0f) return *this;
  PixelImage image = extendedBoxPass(rf).extendedBoxPass(rf).extendedBoxPass(rf).transposed();
  return image.extendedBoxPass(rf).extendedBoxPass(rf).extendedBoxPass(rf).transposed();
}

PixelImage PixelImage::extendedBoxPass(float radius) const {
  const std::int64_t r = static_cast<std::int64_t>(radius);
  const std::int64_t wI = static_cast<std::int64_t>(16777216.0f / (2.0f * radius + 1.0f));
  const std::int64_t wO = (16777216 - wI * (2 * r + 1)) / 2;
  PixelImage result = *this;
  if (width == 0) return result;
  const std::int64_t w = width;
  auto clampIndex = [w](std::int64_t i) { return std::min(std::max<std::int64_t>(i, 0), w - 1); };
  const std::int64_t m = std::min(w, r + 1);
  for (std::int64_t y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels.data() + y * w * 4;
    std::uint8_t* out = result.pixels.data() + y * w * 4;
    for (int c = 0; c < 4; ++c) {
      auto p = [&](std::int64_t i) -> std::int64_t { return row[clampIndex(i) * 4 + c]; };
      // The window of x = -1: the first pixel repeated beyond the start, the last beyond the end.
      std::int64_t sum = p(0) * (r + 1);
      for (std::int64_t i = 0; i < m - 1; ++i) sum += p(i);
      sum += p(w - 1) * (r + 1 - m);
      for (std::int64_t x = 0; x < w; ++x) {
        sum += p(x + r) - p(x - r - 1);
        const std::int64_t edges = p(x - r - 1) + p(x + r + 1);
        out[x * 4 + c] = static_cast<std::uint8_t>((wI * sum + wO * edges + 8388608) >> 24);
      }
    }
  }
  return result;
}

PixelImage PixelImage::transposed() const {
  PixelImage result;
  result.width = height;
  result.height = width;
  result.mode = mode;
  result.pixels.resize(pixels.size());
  for (std::int64_t y = 0; y < height; ++y) {
    for (std::int64_t x = 0; x < width; ++x) {
      const std::uint8_t* from = pixels.data() + (y * width + x) * 4;
      std::copy(from, from + 4, result.pixels.data() + (x * height + y) * 4);
    }
  }
  return result;
}

double PixelImage::colorVariance() const {
  std::array<std::array<std::int64_t, 256>, 3> histograms{};
  std::int64_t count = 0;
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    for (int c = 0; c < 3; ++c) ++histograms[c][pixels[i + c]];
    ++count;
  }
  if (count == 0) return 0;
  double total = 0;
  for (const auto& histogram : histograms) {
    double mean = 0;
    for (int k = 0; k < 256; ++k) mean += static_cast<double>(k) * static_cast<double>(histogram[k]);
    mean /= static_cast<double>(count);
    double variance = 0;
    for (int k = 0; k < 256; ++k)
      variance += static_cast<double>(histogram[k]) * (k - mean) * (k - mean);
    total += variance / static_cast<double>(count);
  }
  return total;
}

}  // namespace tw
