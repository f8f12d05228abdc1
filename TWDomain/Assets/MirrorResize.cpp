#include "TWDomain/Assets/MirrorResize.hpp"

#include <algorithm>
#include <cmath>

#include "TWCore/Localization.hpp"

namespace tw {

namespace {

constexpr double kAspectTolerance = 0.001;
constexpr double kBusyThreshold = 600.0;

// Averages with the box filter, premultiplied when some coverage is partial.
PixelImage boxCollapsed(const PixelImage& strip, std::int64_t width, std::int64_t height) {
  const bool premultiply = strip.mode == PixelImage::Mode::rgba && strip.minimumAlpha() < 255;
  PixelImage image = premultiply ? strip.premultiplied() : strip;
  if (image.width != width) image = image.resampledHorizontally(width, ResampleFilter::box);
  if (image.height != height) image = image.resampledVertically(height, ResampleFilter::box);
  return premultiply ? image.unpremultiplied() : image;
}

}  // namespace

MirrorResize::MirrorError::MirrorError(Kind kind)
    : std::runtime_error(TW_L("image has zero dimension", "Mirror resize error")), kind_(kind) {}

PixelImage MirrorResize::fit(const PixelImage& source, std::int64_t W, std::int64_t H) {
  PixelImage img = source.withAlphaChannel();
  if (img.width < 1 || img.height < 1) throw MirrorError(MirrorError::Kind::zeroDimension);
  if (img.minimumAlpha() < 255)
    img = img.composited(PixelImage::solid(img.width, img.height, PixelImage::Mode::rgba, 255, 255, 255, 255));

  const double srcAspect = static_cast<double>(img.width) / static_cast<double>(img.height);
  const double dstAspect = static_cast<double>(W) / static_cast<double>(H);
  if (std::fabs(srcAspect - dstAspect) < kAspectTolerance) return img.resized(W, H, ResampleFilter::lanczos3);

  const bool wider = srcAspect > dstAspect;
  const std::int64_t S = std::max<std::int64_t>(
      1, static_cast<std::int64_t>(std::nearbyint(wider ? static_cast<double>(W) / srcAspect
                                                        : srcAspect * static_cast<double>(H))));
  const PixelImage scaled = wider ? img.resized(W, S, ResampleFilter::lanczos3) : img.resized(S, H, ResampleFilter::lanczos3);
  const std::int64_t L = (wider ? H : W) - S;

  PixelImage canvas = PixelImage::solid(W, H, PixelImage::Mode::rgba, 0, 0, 0, 255);
  const std::int64_t a = L / 2;
  const std::int64_t b = L - a;
  const double sigma = std::min(std::max(static_cast<double>(std::max(a, b)) / 24.0, 4.0), 24.0);
  if (wider) {
    if (L >= 2) canvas.blit(edgeBand(scaled, Edge::top, W, a, sigma), 0, 0);
    canvas.blit(scaled, 0, a);
    if (b > 0) canvas.blit(edgeBand(scaled, Edge::bottom, W, b, sigma), 0, a + S);
  } else {
    if (L >= 2) canvas.blit(edgeBand(scaled, Edge::left, a, H, sigma), 0, 0);
    canvas.blit(scaled, a, 0);
    if (b > 0) canvas.blit(edgeBand(scaled, Edge::right, b, H, sigma), a + S, 0);
  }
  return canvas;
}

std::string MirrorResize::fitPNG(const PixelImage& image, std::int64_t width, std::int64_t height) {
  return fit(image, width, height).droppingAlpha().pngData();
}

PixelImage MirrorResize::edgeBand(const PixelImage& image, Edge edge, std::int64_t bw, std::int64_t bh, double sigma) {
  const bool horizontal = edge == Edge::top || edge == Edge::bottom;
  const std::int64_t d = horizontal ? image.height : image.width;
  const std::int64_t t = std::min<std::int64_t>(std::max<std::int64_t>(d, 1), 4);
  PixelImage strip;
  switch (edge) {
    case Edge::top:
      strip = image.cropped(0, 0, image.width, t);
      break;
    case Edge::bottom:
      strip = image.cropped(0, image.height - t, image.width, image.height);
      break;
    case Edge::left:
      strip = image.cropped(0, 0, t, image.height);
      break;
    case Edge::right:
      strip = image.cropped(image.width - t, 0, image.width, image.height);
      break;
  }

  if (strip.colorVariance() > kBusyThreshold) {
    const auto mean = boxCollapsed(strip, 1, 1).withAlphaChannel().pixel(0, 0);
    return PixelImage::solid(bw, bh, PixelImage::Mode::rgba, mean[0], mean[1], mean[2], 255);
  }
  const PixelImage line = horizontal ? boxCollapsed(strip, strip.width, 1) : boxCollapsed(strip, 1, strip.height);
  PixelImage band = line.stretchedNearest(bw, bh);
  if (sigma > 0) band = band.gaussianBlurred(sigma);
  return band.withAlphaChannel().opaqueRGBA();
}

}  // namespace tw
