#pragma once
// The two chart choices kept in the user defaults, one value for every app. The file can hold any
// value under either key, so what reaches the services is always corrected to one they accept.
#include <cstdint>
#include <optional>

#include "TWCore/JSONValue.hpp"

namespace tw {

class UserDefaults;

namespace AnalyticsChartSettings {

inline constexpr const char* dauRangeKey = "dauRange";
inline constexpr const char* retentionMetricKey = "retentionMetric";
inline constexpr std::int64_t defaultDauRange = 30;
inline constexpr std::int64_t defaultRetentionMetric = 1;

// A stored range within 1...365 is used as it is; anything else is the default 30.
std::int64_t dauRange(const std::optional<JSONValue>& stored);
// A stored day of 1, 7 or 30 is used as it is; anything else (a missing entry reads as 0) is 1.
std::int64_t retentionMetric(const std::optional<JSONValue>& stored);

std::int64_t dauRange(const UserDefaults& defaults);
std::int64_t retentionMetric(const UserDefaults& defaults);

}  // namespace AnalyticsChartSettings
}  // namespace tw
