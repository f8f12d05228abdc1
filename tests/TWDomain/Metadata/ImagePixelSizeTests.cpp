#include <gtest/gtest.h>

#include "MetadataTestSupport.hpp"
#include "TWDomain/Metadata/ImagePixelSize.hpp"

using namespace tw;
using namespace tw::test;

namespace {

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int value : values) out += static_cast<char>(value);
  return out;
}

std::string png(std::uint32_t width, std::uint32_t height) {
  return bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                int(width >> 24), int((width >> 16) & 0xFF), int((width >> 8) & 0xFF), int(width & 0xFF),
                int(height >> 24), int((height >> 16) & 0xFF), int((height >> 8) & 0xFF), int(height & 0xFF),
                8, 6, 0, 0, 0, 0, 0, 0, 0});
}

// SOI, an APP1 segment of `appLength` bytes, a fill byte, then a baseline frame header.
std::string jpeg(int width, int height, int appLength) {
  std::string out = bytes({0xFF, 0xD8, 0xFF, 0xE1, appLength >> 8, appLength & 0xFF});
  out += std::string(static_cast<std::size_t>(appLength - 2), 'x');
  out += bytes({0xFF, 0xFF, 0xC0, 0, 17, 8, height >> 8, height & 0xFF, width >> 8, width & 0xFF, 3});
  out += std::string(12, '\0');
  return out;
}

}  // namespace

TEST(ImagePixelSize, PNGAndJPEGHeaders) {
  EXPECT_EQ(ImagePixelSize::fromBytes(png(1290, 2796)), (ImagePixelSize{1290, 2796}));
  EXPECT_EQ(ImagePixelSize::fromBytes(jpeg(2048, 2732, 65535)), (ImagePixelSize{2048, 2732}));

  std::string progressive = jpeg(1242, 2688, 20);
  progressive[26] = static_cast<char>(0xC2);  // SOF2
  EXPECT_EQ(ImagePixelSize::fromBytes(progressive), (ImagePixelSize{1242, 2688}));

  for (const std::string& bad : {std::string(), std::string("GIF89a"), png(1290, 2796).substr(0, 20),
                                 jpeg(10, 10, 100).substr(0, 60), png(0, 5),
                                 bytes({0xFF, 0xD8, 0xFF, 0xDA, 0, 2})}) {
    EXPECT_EQ(ImagePixelSize::fromBytes(bad), std::nullopt);
  }

  TempDir dir;
  writeFile(dir / "1.jpg", jpeg(640, 1136, 60000));
  EXPECT_EQ(ImagePixelSize::read(dir / "1.jpg"), (ImagePixelSize{640, 1136}));
  EXPECT_EQ(ImagePixelSize::read(dir / "missing.png"), std::nullopt);
}
