#pragma once
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/StoreTargets.hpp"

namespace tw {

// One small badge per platform, 4 apart, in the given order.
class PlatformBadgeRow final : public QWidget {
 public:
  explicit PlatformBadgeRow(const std::vector<Platform>& platforms, QWidget* parent = nullptr);
};

// The app's version for the stores it ships to: one part, or "A <android> · iOS <ios>" when they
// differ; none when neither store has a version.
std::optional<std::string> versionText(const AppSummary& app, StoreTargets targets);

}  // namespace tw
