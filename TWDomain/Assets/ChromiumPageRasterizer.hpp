#pragma once
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Assets/PageRasterizer.hpp"

namespace tw {

// Draws pages in headless Chromium over its DevTools protocol on a private pipe: the document content is set on a
// blank page, page scripts are off while our own scripts run in an isolated world, the device
// scale is 1 and the snapshot is clipped to the canvas. A page may load only data: and https:
// resources on public addresses. The browser keeps its sandbox (unless we run as root) and starts no
// crash handler; it is its own process group, started on the first page and ended as a whole by
// tearDown (or when a render is cancelled).
class ChromiumPageRasterizer : public PageRasterizer {
 public:
  ChromiumPageRasterizer(std::chrono::milliseconds pageTimeout, std::chrono::milliseconds settle,
                         std::optional<std::filesystem::path> executable = std::nullopt);
  ~ChromiumPageRasterizer() override;
  ChromiumPageRasterizer(const ChromiumPageRasterizer&) = delete;
  ChromiumPageRasterizer& operator=(const ChromiumPageRasterizer&) = delete;

  RasterizedPage rasterize(const std::string& html, std::int64_t width, std::int64_t height,
                           const std::vector<std::string>& fonts, std::stop_token stop) override;
  // Stops the browser; the next page starts a new one.
  void tearDown();

  // The chromium executable on PATH (chromium, then chromium-browser), or nothing.
  static std::optional<std::filesystem::path> findExecutable();
  // Whether a page may fetch this URL: data:, or https: to a host that is no local address.
  static bool allowsResource(const std::string& url);

 private:
  struct Browser;
  std::chrono::milliseconds pageTimeout_;
  std::chrono::milliseconds settle_;
  std::optional<std::filesystem::path> executable_;
  std::unique_ptr<Browser> browser_;
};

}  // namespace tw
