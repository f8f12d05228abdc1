#pragma once
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Screens/Overview/ReleaseStep.hpp"

namespace tw {

// What one glance tile of the Overview shows; `opens` is the store whose state a click opens.
struct GlanceTile {
  std::string title;
  const char* systemImage = "";  // a literal: the icon badge keeps the pointer
  std::string value;
  std::string detail;
  std::optional<std::string> badge;
  std::string help;
  std::optional<Platform> opens;
  bool operator==(const GlanceTile&) const = default;
};

namespace GlanceTiles {

GlanceTile googlePlay(const AppSummary& app);
GlanceTile appStore(const AppSummary& app);
GlanceTile readiness(const std::vector<ReleaseStep>& steps);
// done out of total; 1 as the total of an empty list.
std::pair<int, int> progress(const std::vector<ReleaseStep>& steps);

}  // namespace GlanceTiles
}  // namespace tw
