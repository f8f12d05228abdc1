#pragma once
// The built-in guide pages, compiled into the program as one table built once on first use.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct GuidePage {
  std::string id;
  std::string label;
  std::string title;
  std::string summary;
  std::string body;  // in the guide dialect
  bool operator==(const GuidePage&) const = default;
};

struct GuideContent {
  GuideContent() = delete;

  // The ten pages in table order, localized when first asked for.
  static const std::vector<GuidePage>& pages();
  static std::vector<std::string> pageIDs();
  // The first page whose id equals `id` exactly, or none.
  static const GuidePage* page(std::string_view id);
};

}  // namespace tw
