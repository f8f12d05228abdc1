#pragma once
// Judges the App Store screenshot sets of an app against the order carried by the numbers in
// their file names: already ordered, still processing, over the cap, or to be reordered.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TWIntegrations/AppStoreConnect/ASCWriteRecords.hpp"

namespace tw {

struct ScreenshotOrderPlan {
  ScreenshotOrderPlan() = delete;

  struct SetReorder {
    std::string setID;
    std::string displayType;
    std::string locale;
    std::vector<std::string> currentOrder;
    std::vector<std::string> desiredIDs;
    std::vector<std::string> desiredOrder;
    bool operator==(const SetReorder&) const = default;
  };

  struct Plan {
    std::vector<SetReorder> reorders;
    std::vector<std::string> ordered;
    std::vector<std::string> pending;
    std::vector<std::string> overCap;
    bool operator==(const Plan&) const = default;
  };

  static constexpr std::size_t maxScreenshotsPerSet = 10;

  // "<locale> <display key without dashes>", e.g. "en-US iphone69".
  static std::string setLabel(const std::string& locale, const std::string& displayType);
  static Plan plan(const std::vector<AscScreenshotSet>& sets);
  static std::optional<std::int64_t> orderNumber(std::string_view fileName);
  static std::vector<AscScreenshot> sortByOrderNumber(const std::vector<AscScreenshot>& screenshots);
  static bool isProcessing(const AscScreenshotSet& set);
  static std::string compactOrder(const std::vector<std::string>& order);
  static std::vector<std::string> summaryLines(const std::vector<SetReorder>& reorders,
                                               const std::vector<std::string>& ordered,
                                               const std::vector<std::string>& pending,
                                               const std::vector<std::string>& overCap,
                                               const std::set<std::string>& repaired);
};

}  // namespace tw
