#pragma once
// Every app whose net Google Play installs changed from the previous report day to the latest,
// gainers and losers apart; a row goes to that app's screen.
#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Analytics/PlayInsightsService.hpp"

namespace tw {

class TopMoversModal final : public QDialog {
 public:
  TopMoversModal(const std::vector<PlayInsightsAppSummary>& perApp, const std::optional<std::string>& asOf,
                 std::function<void(const std::string& appId)> showApp, QWidget* parent = nullptr);
};

}  // namespace tw
