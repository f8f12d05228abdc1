#include "TWDomain/AggregatorStatus.hpp"

namespace tw {

std::string toString(AggregatorStatus status) {
  switch (status) {
    case AggregatorStatus::fresh:
      return "fresh";
    case AggregatorStatus::stale:
      return "stale";
    case AggregatorStatus::missing:
      return "missing";
    case AggregatorStatus::fetching:
      return "fetching";
  }
  return "missing";
}

std::optional<AggregatorStatus> aggregatorStatusFromString(std::string_view text) {
  for (AggregatorStatus status :
       {AggregatorStatus::fresh, AggregatorStatus::stale, AggregatorStatus::missing, AggregatorStatus::fetching})
    if (toString(status) == text) return status;
  return std::nullopt;
}

}  // namespace tw
