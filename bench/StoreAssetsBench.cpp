// Store-image work at real slot sizes: the Lanczos-3 resize and the mirror fit of a 1290 x 2796
// screenshot, and one template page built by the JavaScript host.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "TWDomain/Assets/MirrorResize.hpp"
#include "TWDomain/Assets/PixelImage.hpp"
#include "TWDomain/Assets/StoreAssetTemplates.hpp"

namespace {

using tw::PixelImage;

// A screenshot with some structure: a gradient and a band of detail at the top edge.
PixelImage screenshot() {
  PixelImage image = PixelImage::solid(1290, 2796, PixelImage::Mode::rgb, 0, 0, 0, 255);
  for (std::int64_t y = 0; y < image.height; ++y)
    for (std::int64_t x = 0; x < image.width; ++x)
      image.setPixel(x, y, static_cast<std::uint8_t>(x * 255 / image.width), static_cast<std::uint8_t>(y % 256),
                     static_cast<std::uint8_t>((x ^ y) & 0xFF), 255);
  return image;
}

void BM_ResizeScreenshotLanczos(benchmark::State& state) {
  const PixelImage image = screenshot();
  for (auto _ : state) benchmark::DoNotOptimize(image.resized(1242, 2688, tw::ResampleFilter::lanczos3));
}
BENCHMARK(BM_ResizeScreenshotLanczos)->Unit(benchmark::kMillisecond);

void BM_MirrorFitScreenshotToIPad(benchmark::State& state) {
  const PixelImage image = screenshot();
  for (auto _ : state) benchmark::DoNotOptimize(tw::MirrorResize::fit(image, 2064, 2752));
}
BENCHMARK(BM_MirrorFitScreenshotToIPad)->Unit(benchmark::kMillisecond);

void BM_TemplateScreenshotPage(benchmark::State& state) {
  const std::filesystem::path script = std::filesystem::path(TW_SOURCE_DIR) /
                                       "share/tidewell/TWSkills/skills/kel-app-store-assets/store-asset-templates.js";
  tw::StoreAssetTemplates host(script);
  host.setConfig(tw::JSONValue::parse(R"({"appName":"Tides","colors":{"primary":"#112233","secondary":"#445566",
      "accent":"#abcdef"},"screens":[{"headline":"Plan every tide"}]})"),
                 std::filesystem::temp_directory_path());
  for (auto _ : state) benchmark::DoNotOptimize(host.screenshotHTML("en-US", 0, "phone", "appStore_6_9"));
}
BENCHMARK(BM_TemplateScreenshotPage)->Unit(benchmark::kMicrosecond);

}  // namespace
