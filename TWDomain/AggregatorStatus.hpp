#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// How fresh a portfolio sweep's stored snapshot is (reviews and crashes share it).
enum class AggregatorStatus { fresh, stale, missing, fetching };
std::string toString(AggregatorStatus status);
std::optional<AggregatorStatus> aggregatorStatusFromString(std::string_view text);

}  // namespace tw
