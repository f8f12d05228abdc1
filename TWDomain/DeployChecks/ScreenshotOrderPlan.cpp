#include "TWDomain/DeployChecks/ScreenshotOrderPlan.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>

#include "TWCore/Localization.hpp"
#include "TWIntegrations/AppStoreConnect/IosStoreState.hpp"

namespace tw {

namespace {

// The byte length of the run of numeric characters (Unicode numeric type) starting at `from`.
std::size_t numericRun(std::string_view text, std::size_t from) {
  std::int32_t at = static_cast<std::int32_t>(from);
  const std::int32_t length = static_cast<std::int32_t>(text.size());
  while (at < length) {
    std::int32_t next = at;
    UChar32 c = 0;
    U8_NEXT(text.data(), next, length, c);
    if (c < 0 || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) == U_NT_NONE) break;
    at = next;
  }
  return static_cast<std::size_t>(at) - from;
}

std::optional<std::int64_t> decimal(std::string_view run) {
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(run.data(), run.data() + run.size(), value);
  if (error != std::errc() || end != run.data() + run.size()) return std::nullopt;
  return value;
}

std::string orderText(const AscScreenshot& screenshot) {
  const std::optional<std::int64_t> number = ScreenshotOrderPlan::orderNumber(screenshot.fileName);
  return number ? std::to_string(*number) : "?";
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) text += separator;
    text += parts[i];
  }
  return text;
}

}  // namespace

std::string ScreenshotOrderPlan::setLabel(const std::string& locale, const std::string& displayType) {
  std::string key = IosStoreState::normalizeDisplayType(displayType);
  key.erase(std::remove(key.begin(), key.end(), '-'), key.end());
  return locale + " " + key;
}

std::optional<std::int64_t> ScreenshotOrderPlan::orderNumber(std::string_view fileName) {
  std::string_view name = fileName;
  if (std::size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  if (const std::size_t leading = numericRun(name, 0); leading > 0) return decimal(name.substr(0, leading));
  const std::size_t separator = name.find_last_of("_-");
  if (separator == std::string_view::npos) return std::nullopt;
  const std::size_t run = numericRun(name, separator + 1);
  if (run == 0) return std::nullopt;
  return decimal(name.substr(separator + 1, run));
}

std::vector<AscScreenshot> ScreenshotOrderPlan::sortByOrderNumber(const std::vector<AscScreenshot>& screenshots) {
  struct Keyed {
    std::optional<std::int64_t> number;
    std::size_t position;
  };
  std::vector<Keyed> keys;
  for (std::size_t i = 0; i < screenshots.size(); ++i) keys.push_back({orderNumber(screenshots[i].fileName), i});
  std::stable_sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
    if (a.number.has_value() != b.number.has_value()) return a.number.has_value();
    if (a.number && *a.number != *b.number) return *a.number < *b.number;
    return a.position < b.position;
  });
  std::vector<AscScreenshot> sorted;
  for (const Keyed& key : keys) sorted.push_back(screenshots[key.position]);
  return sorted;
}

bool ScreenshotOrderPlan::isProcessing(const AscScreenshotSet& set) {
  return std::any_of(set.screenshots.begin(), set.screenshots.end(),
                     [](const AscScreenshot& shot) { return shot.assetDeliveryState != "COMPLETE"; });
}

ScreenshotOrderPlan::Plan ScreenshotOrderPlan::plan(const std::vector<AscScreenshotSet>& sets) {
  Plan result;
  for (const AscScreenshotSet& set : sets) {
    const std::string label = setLabel(set.locale, set.displayType);
    if (set.screenshots.size() > maxScreenshotsPerSet) result.overCap.push_back(label);
    if (isProcessing(set)) {
      result.pending.push_back(label);
      continue;
    }
    const std::vector<AscScreenshot> desired = sortByOrderNumber(set.screenshots);
    std::vector<std::string> storedIDs, desiredIDs;
    for (const auto& shot : set.screenshots) storedIDs.push_back(shot.id);
    for (const auto& shot : desired) desiredIDs.push_back(shot.id);
    if (storedIDs == desiredIDs) {
      result.ordered.push_back(label);
      continue;
    }
    SetReorder reorder{set.id, set.displayType, set.locale, {}, desiredIDs, {}};
    for (const auto& shot : set.screenshots) reorder.currentOrder.push_back(orderText(shot));
    for (const auto& shot : desired) reorder.desiredOrder.push_back(orderText(shot));
    result.reorders.push_back(std::move(reorder));
  }
  return result;
}

std::string ScreenshotOrderPlan::compactOrder(const std::vector<std::string>& order) {
  std::vector<std::int64_t> numbers;
  for (const std::string& entry : order)
    if (auto number = decimal(entry)) numbers.push_back(*number);
  bool consecutive = numbers.size() == order.size() && numbers.size() >= 3 && numbers.front() < numbers.back();
  for (std::size_t i = 1; consecutive && i < numbers.size(); ++i) consecutive = numbers[i] == numbers[i - 1] + 1;
  if (consecutive) return std::to_string(numbers.front()) + ".." + std::to_string(numbers.back());
  return joined(order, ",");
}

std::vector<std::string> ScreenshotOrderPlan::summaryLines(const std::vector<SetReorder>& reorders,
                                                           const std::vector<std::string>& ordered,
                                                           const std::vector<std::string>& pending,
                                                           const std::vector<std::string>& overCap,
                                                           const std::set<std::string>& repaired) {
  std::vector<std::string> lines;
  for (const SetReorder& reorder : reorders) {
    lines.push_back("screenshots: " + setLabel(reorder.locale, reorder.displayType) + " order " +
                    joined(reorder.currentOrder, ",") + " \u2192 " + compactOrder(reorder.desiredOrder) + " (" +
                    (repaired.contains(reorder.setID) ? localized("reordered") : localized("out of order")) + ")");
  }
  for (const std::string& label : ordered) lines.push_back("screenshots: " + label + localized(" already ordered"));
  for (const std::string& label : pending)
    lines.push_back("screenshots: " + label + localized(" still processing \u2014 order not checked"));
  const std::string cap = std::to_string(maxScreenshotsPerSet);
  for (const std::string& label : overCap) {
    lines.push_back("warning: screenshots: " + label + localized(" has more than ") + cap +
                    localized(" images \u2014 App Store Connect caps a set at ") + cap);
  }
  return lines;
}

}  // namespace tw
