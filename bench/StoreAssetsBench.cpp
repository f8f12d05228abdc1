// Store-image work at real slot sizes: the Lanczos-3 resize and the mirror fit of a 1290 x 2796
// screenshot, and one template page built by the JavaScript host. A resize of a PNG file to a PNG
// file beside ImageMagick's `convert -filter Lanczos -resize` on the same image (target: at most
// 0.6 of its time).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// ImageMagick itself: /usr/local/bin may hold a stand-in that cannot resize.
const char* const imageMagickConvert = "/usr/bin/convert";

bool runConvert(const std::vector<std::string>& arguments) {
  std::vector<std::string> full{imageMagickConvert};
  full.insert(full.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& argument : full) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// PNG file to PNG file, 1290 x 2796 to 1242 x 2688 with Lanczos-3: decoding, resizing, encoding
// and writing, beside `convert` doing the same to the same file in the same run.
void BM_LanczosResizePNGFileVersusImageMagick(benchmark::State& state) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "tw-png-bench-XXXXXX").string();
  const fs::path folder = ::mkdtemp(pattern.data());
  const fs::path source = folder / "screenshot.png";
  const fs::path ours = folder / "ours.png";
  const fs::path theirs = folder / "theirs.png";
  std::ofstream(source, std::ios::binary) << screenshot().pngData();
  const bool haveConvert = ::access(imageMagickConvert, X_OK) == 0 &&
                           runConvert({"-version"});
  if (!haveConvert) {
    std::printf("ImageMagick's %s is missing: the resize is measured without its comparison\n",
                imageMagickConvert);
  }
  using Clock = std::chrono::steady_clock;
  double oursTotal = 0;
  double theirsTotal = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    const PixelImage resized = PixelImage::load(source).resized(1242, 2688, tw::ResampleFilter::lanczos3);
    std::ofstream(ours, std::ios::binary) << resized.pngData();
    const double oursSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    oursTotal += oursSeconds;
    state.SetIterationTime(oursSeconds);
    if (!haveConvert) continue;
    start = Clock::now();
    if (!runConvert({source.string(), "-filter", "Lanczos", "-resize", "1242x2688!", theirs.string()}))
      state.SkipWithError("convert failed");
    theirsTotal += std::chrono::duration<double>(Clock::now() - start).count();
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1000 * oursTotal / iterations;
  if (haveConvert) {
    state.counters["convert_ms"] = 1000 * theirsTotal / iterations;
    state.counters["ratio"] = oursTotal / theirsTotal;
    state.counters["targetRatio"] = 0.6;
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}
BENCHMARK(BM_LanczosResizePNGFileVersusImageMagick)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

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
