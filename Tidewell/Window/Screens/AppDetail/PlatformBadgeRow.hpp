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

}  // namespace tw
