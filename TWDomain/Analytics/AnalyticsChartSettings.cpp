#include "TWDomain/Analytics/AnalyticsChartSettings.hpp"

#include <algorithm>

#include "Platform/UserDefaults.hpp"
#include "TWDomain/Analytics/DauService.hpp"
#include "TWIntegrations/Google/GaDataClient.hpp"

namespace tw::AnalyticsChartSettings {

namespace {

// Whole numbers only: a fraction or text is no stored choice.
std::optional<std::int64_t> storedInteger(const std::optional<JSONValue>& stored) {
  return stored ? stored->intValue() : std::nullopt;
}

}  // namespace

std::int64_t dauRange(const std::optional<JSONValue>& stored) {
  const std::optional<std::int64_t> days = storedInteger(stored);
  return days && DauService::isValidDauDays(*days) ? *days : defaultDauRange;
}

std::int64_t retentionMetric(const std::optional<JSONValue>& stored) {
  const std::optional<std::int64_t> day = storedInteger(stored);
  const auto& allowed = GaDataClient::allowedMetricDays();
  return day && std::find(allowed.begin(), allowed.end(), *day) != allowed.end() ? *day : defaultRetentionMetric;
}

std::int64_t dauRange(const UserDefaults& defaults) { return dauRange(defaults.value(dauRangeKey)); }

std::int64_t retentionMetric(const UserDefaults& defaults) {
  return retentionMetric(defaults.value(retentionMetricKey));
}

}  // namespace tw::AnalyticsChartSettings
