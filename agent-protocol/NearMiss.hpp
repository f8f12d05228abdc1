#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent-protocol/AgentError.hpp"

namespace tw {

// Ranks existing names against one that does not exist, for not_found errors with candidates.
struct NearMiss {
  // At most `limit` names, best first, each as passed in.
  static std::vector<std::string> candidates(std::string_view query, const std::vector<std::string>& names,
                                             std::size_t limit);
  // not_found for the kind and id, with up to five candidates and a hint.
  static AgentError notFound(std::string_view what, std::string_view id, const std::vector<std::string>& names,
                             const std::optional<std::string>& hint = std::nullopt);
  // Optimal string alignment distance, counted in characters (grapheme clusters).
  static std::size_t distance(std::string_view a, std::string_view b);
};

}  // namespace tw
