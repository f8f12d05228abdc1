#include <gtest/gtest.h>

#include "TWDomain/Assets/MirrorResize.hpp"
#include "TWDomain/Assets/PixelImage.hpp"
#include "tests/support/TestImages.hpp"

namespace tw {
namespace {

using testsupport::gifHeader;
using testsupport::jpegOfSize;
using testsupport::pngOfSize;

PixelImage row(std::initializer_list<std::uint8_t> greys, PixelImage::Mode mode = PixelImage::Mode::rgb) {
  PixelImage image;
  image.width = static_cast<std::int64_t>(greys.size());
  image.height = 1;
  image.mode = mode;
  for (std::uint8_t grey : greys) image.pixels.insert(image.pixels.end(), {grey, grey, grey, 255});
  return image;
}

std::vector<int> reds(const PixelImage& image) {
  std::vector<int> values;
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) values.push_back(image.pixels[i]);
  return values;
}

TEST(PixelImageCodec, PNGRoundTripsBothModesAndJPEGDecodesOpaque) {
  PixelImage rgba = PixelImage::solid(3, 2, PixelImage::Mode::rgba, 10, 20, 30, 128);
  rgba.setPixel(2, 1, 255, 0, 0, 0);
  EXPECT_EQ(PixelImage::decode(rgba.pngData()), rgba);

  PixelImage rgb = PixelImage::solid(2, 2, PixelImage::Mode::rgb, 1, 2, 3, 255);
  rgb.pixels[3] = 7;  // meaningless fourth byte: never written
  const PixelImage decoded = PixelImage::decode(rgb.pngData());
  EXPECT_EQ(decoded.mode, PixelImage::Mode::rgb);
  EXPECT_EQ(decoded.pixel(0, 0), (std::array<std::uint8_t, 4>{1, 2, 3, 255}));

  const PixelImage jpeg = PixelImage::decode(jpegOfSize(16, 8, 6));
  EXPECT_EQ(jpeg.mode, PixelImage::Mode::rgb);
  EXPECT_EQ(jpeg.width, 16);  // orientation is not applied
  EXPECT_EQ(jpeg.pixel(3, 3)[3], 255);
  EXPECT_NEAR(jpeg.pixel(3, 3)[0], 200, 3);
}

// Noise does not compress: the one-pass encoder's room for the result must hold it all.
TEST(PixelImageCodec, IncompressibleImagesRoundTripInOnePass) {
  for (const auto mode : {PixelImage::Mode::rgba, PixelImage::Mode::rgb}) {
    PixelImage noise = PixelImage::solid(301, 157, mode, 0, 0, 0, 255);
    std::uint32_t state = 2463534242u;
    for (std::size_t i = 0; i < noise.pixels.size(); ++i) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      noise.pixels[i] = (mode == PixelImage::Mode::rgb && i % 4 == 3) ? 255 : static_cast<std::uint8_t>(state);
    }
    const std::string png = noise.pngData();
    const std::size_t raw = noise.pixels.size() / 4 * (mode == PixelImage::Mode::rgb ? 3 : 4);
    EXPECT_GT(png.size(), raw * 19 / 20);
    EXPECT_EQ(PixelImage::decode(png), noise) << toString(mode);
  }
}

TEST(PixelImageCodec, ProbeNamesFormatsAndRefusesNonImages) {
  struct Case {
    std::string bytes;
    PixelImage::Probe expected;
  };
  const std::vector<Case> cases{
      {pngOfSize(7, 5), {7, 5, "png"}},
      {jpegOfSize(9, 4), {9, 4, "jpeg"}},
      {gifHeader(300, 200), {300, 200, "gif"}},
  };
  for (const Case& c : cases) EXPECT_EQ(PixelImage::probe(c.bytes), c.expected) << c.expected.format;
  EXPECT_THROW(PixelImage::probe("hello, not an image"), PixelImageError);
  EXPECT_THROW(PixelImage::decode(gifHeader(3, 3)), PixelImageError);
  EXPECT_EQ(PixelImage::orientation(jpegOfSize(4, 4, 6)), 6);
  EXPECT_EQ(PixelImage::orientation(jpegOfSize(4, 4)), std::nullopt);
  EXPECT_EQ(PixelImage::orientation(pngOfSize(4, 4)), std::nullopt);
}

TEST(PixelImageCodec, CheckingTheWholeFileRefusesDamageThatTheHeaderHides) {
  const std::string png = pngOfSize(40, 30, 10, 200, 90);
  const std::string jpeg = jpegOfSize(64, 48);
  struct Case {
    std::string name;
    std::string bytes;
  };
  const std::vector<Case> damaged{
      {"PNG cut in its image data", testsupport::pngCutInImageData(png)},
      {"PNG without its end chunk", png.substr(0, png.size() - 12)},
      {"PNG with a bad image data checksum", testsupport::pngWithBadChecksum(png, "IDAT")},
      {"PNG with a bad end checksum", testsupport::pngWithBadChecksum(png, "IEND")},
      {"PNG with a bad text chunk checksum", testsupport::pngWithBadTextChunk(png)},
      {"JPEG cut short", jpeg.substr(0, jpeg.size() * 2 / 3)},
  };
  for (const Case& each : damaged) {
    EXPECT_NO_THROW(PixelImage::probe(each.bytes)) << each.name;
    try {
      PixelImage::checkWhole(each.bytes);
      ADD_FAILURE() << each.name << " passed";
    } catch (const PixelImageError& error) {
      EXPECT_EQ(error.kind(), PixelImageError::Kind::notAnImage) << each.name;
    }
  }
  // Whole files pass: bytes after the end chunk are no damage, and an interlaced PNG is read
  // pass by pass.
  const std::string interlaced = testsupport::interlacedPNG(13, 9);
  ASSERT_EQ(PixelImage::decode(interlaced).pixel(12, 8)[0], 84);
  for (const std::string& whole : {png, png + std::string(64, '\0'), interlaced, pngOfSize(3, 3, 0, 0, 0, 7), jpeg})
    EXPECT_NO_THROW(PixelImage::checkWhole(whole));
  EXPECT_THROW(PixelImage::checkWhole(gifHeader(4, 4)), PixelImageError);
  EXPECT_THROW(PixelImage::checkWhole(testsupport::pngCutInImageData(interlaced)), PixelImageError);
}

TEST(PixelImageCodec, HeadersClaimingHugeSizesAreRefusedBeforeAllocating) {
  // A valid PNG whose header says 60000 x 60000: the decoder must refuse it from the header.
  std::string png = pngOfSize(1, 1);
  const auto put = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(value >> (24 - 8 * i));
  };
  put(16, 60000);
  put(20, 60000);
  try {
    PixelImage::decode(png);
    FAIL() << "decoded an oversized image";
  } catch (const PixelImageError& error) {
    EXPECT_NE(error.kind(), PixelImageError::Kind::encodeFailed);
  }
  std::string jpeg = jpegOfSize(8, 8);
  const std::size_t sof = jpeg.find("\xFF\xC0", 2);
  ASSERT_NE(sof, std::string::npos);
  jpeg[sof + 5] = '\xFF';  // height 0xFF08
  jpeg[sof + 7] = '\xFF';  // width 0xFF08
  EXPECT_THROW(PixelImage::decode(jpeg), PixelImageError);
}

TEST(PixelImageAlpha, CompositingAndFlatteningFollowTheFixedPointRules) {
  const PixelImage red = PixelImage::solid(1, 1, PixelImage::Mode::rgba, 255, 0, 0, 255);
  const PixelImage blue = PixelImage::solid(1, 1, PixelImage::Mode::rgba, 0, 0, 255, 128);
  const PixelImage clear = PixelImage::solid(1, 1, PixelImage::Mode::rgba, 9, 9, 9, 0);
  EXPECT_EQ(red.composited(blue).pixels, red.pixels);
  EXPECT_EQ(clear.composited(blue).pixels, blue.pixels);
  EXPECT_EQ(PixelImage::solid(1, 1, PixelImage::Mode::rgba, 0, 0, 0, 128).composited(blue).pixel(0, 0)[3], 192);
  const PixelImage flat = clear.flattenedOnWhite();
  EXPECT_EQ(flat.mode, PixelImage::Mode::rgb);
  EXPECT_EQ(flat.pixel(0, 0), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
  EXPECT_EQ(pixelImageModeFromString("rgb"), std::nullopt);
  EXPECT_EQ(pixelImageModeFromString("RGBA"), PixelImage::Mode::rgba);
}

TEST(PixelImageResample, KernelsGiveTheFixedPointResults) {
  const PixelImage one = PixelImage::solid(1, 1, PixelImage::Mode::rgb, 77, 88, 99, 255);
  const PixelImage nine = one.resized(3, 3, ResampleFilter::lanczos3);
  EXPECT_EQ(nine, PixelImage::solid(3, 3, PixelImage::Mode::rgb, 77, 88, 99, 255));

  EXPECT_EQ(reds(row({0, 0, 255, 255}).resampledHorizontally(1, ResampleFilter::box)), (std::vector<int>{128}));
  EXPECT_EQ(reds(row({0, 255}).resampledHorizontally(4, ResampleFilter::lanczos3)),
            (std::vector<int>{0, 59, 196, 255}));

  // Partial alpha forces premultiplication even when no size changes.
  PixelImage mixed = PixelImage::solid(2, 1, PixelImage::Mode::rgba, 50, 60, 70, 255);
  mixed.setPixel(1, 0, 200, 100, 50, 0);
  EXPECT_EQ(mixed.resized(2, 1, ResampleFilter::lanczos3).pixel(1, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}

TEST(PixelImageResample, BlurKeepsUniformImagesAndZeroSigmaIsIdentity) {
  PixelImage noisy = row({0, 255, 0, 255, 10, 90});
  EXPECT_EQ(noisy.gaussianBlurred(0), noisy);
  const PixelImage uniform = PixelImage::solid(9, 5, PixelImage::Mode::rgba, 12, 34, 56, 255);
  EXPECT_EQ(uniform.gaussianBlurred(7.5), uniform);
  const PixelImage column = PixelImage::solid(1, 6, PixelImage::Mode::rgb, 5, 5, 5, 255);
  EXPECT_EQ(column.gaussianBlurred(4), column);
  EXPECT_EQ(noisy.transposed().transposed(), noisy);
}

TEST(MirrorResizeFit, BandsTileTheCanvasAndFollowTheEdges) {
  // 4 x 2 into 5 x 4: S = 2 (2.5 halves to even), bands of one row above and below.
  PixelImage wide = PixelImage::solid(4, 2, PixelImage::Mode::rgb, 30, 60, 90, 255);
  const PixelImage fitted = MirrorResize::fit(wide, 5, 4);
  EXPECT_EQ(fitted.width, 5);
  EXPECT_EQ(fitted.height, 4);
  EXPECT_EQ(fitted.minimumAlpha(), 255);
  EXPECT_EQ(fitted.pixel(0, 0), (std::array<std::uint8_t, 4>{30, 60, 90, 255}));  // a calm edge continues
  EXPECT_EQ(fitted.pixel(4, 3), (std::array<std::uint8_t, 4>{30, 60, 90, 255}));

  // A busy edge (half black, half white) becomes its mean colour.
  PixelImage busy = PixelImage::solid(8, 2, PixelImage::Mode::rgb, 0, 0, 0, 255);
  for (int y = 0; y < 2; ++y)
    for (int x = 4; x < 8; ++x) busy.setPixel(x, y, 255, 255, 255, 255);
  const auto band = MirrorResize::edgeBand(busy, MirrorResize::Edge::top, 8, 3, 4.0).pixel(0, 0);
  EXPECT_NEAR(band[0], 128, 1);

  // Transparent pixels come out white; a zero-width image is refused.
  const PixelImage clear = PixelImage::solid(2, 2, PixelImage::Mode::rgba, 0, 0, 0, 0);
  EXPECT_EQ(MirrorResize::fit(clear, 2, 2).pixel(1, 1), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
  PixelImage empty;
  EXPECT_THROW(MirrorResize::fit(empty, 3, 3), MirrorResize::MirrorError);
}

}  // namespace
}  // namespace tw
