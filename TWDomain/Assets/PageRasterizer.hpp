#pragma once
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace tw {

// One drawn page: opaque PNG bytes and the families the page names that did not load.
struct RasterizedPage {
  std::string png;
  std::vector<std::string> missingFonts;
  bool operator==(const RasterizedPage&) const = default;
};

// Draws one self-contained HTML page into a PNG of an exact pixel size. One call at a time.
class PageRasterizer {
 public:
  virtual ~PageRasterizer() = default;
  // Throws StoreAssetRenderError (rasterize, cancelled).
  virtual RasterizedPage rasterize(const std::string& html, std::int64_t width, std::int64_t height,
                                   const std::vector<std::string>& fonts, std::stop_token stop) = 0;
};

}  // namespace tw
