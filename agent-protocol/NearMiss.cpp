#include "agent-protocol/NearMiss.hpp"

#include <algorithm>
#include <set>

#include "agent-protocol/UnicodeText.hpp"

namespace tw {

namespace {

std::size_t characterDistance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const std::size_t n = a.size(), m = b.size();
  if (n == 0) return m;
  if (m == 0) return n;
  std::vector<std::vector<std::size_t>> table(n + 1, std::vector<std::size_t>(m + 1, 0));
  for (std::size_t i = 0; i <= n; ++i) table[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j) table[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      std::size_t best = std::min({table[i][j - 1] + 1, table[i - 1][j] + 1, table[i - 1][j - 1] + cost});
      if (i >= 2 && j >= 2 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        best = std::min(best, table[i - 2][j - 2] + 1);
      }
      table[i][j] = best;
    }
  }
  return table[n][m];
}

std::vector<std::string> split(std::string_view text, std::string_view separators) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

}  // namespace

std::size_t NearMiss::distance(std::string_view a, std::string_view b) {
  return characterDistance(UnicodeText::characters(a), UnicodeText::characters(b));
}

std::vector<std::string> NearMiss::candidates(std::string_view query, const std::vector<std::string>& names,
                                              std::size_t limit) {
  std::string lowerQuery = UnicodeText::lowercased(query);
  if (lowerQuery.empty()) return {};
  std::vector<std::string> queryTokens = split(lowerQuery, "_ -");
  std::set<std::string> tokenSet(queryTokens.begin(), queryTokens.end());
  auto queryCharacters = UnicodeText::characters(lowerQuery);
  const std::size_t n = queryCharacters.size();
  const std::size_t maxDistance = n < 8 ? 2 : n / 4;

  std::vector<std::pair<std::string, std::size_t>> scored;
  for (const auto& name : names) {
    std::string lower = UnicodeText::lowercased(name);
    if (lower.find(lowerQuery) != std::string::npos || lowerQuery.find(lower) != std::string::npos) {
      scored.emplace_back(name, 0);
      continue;
    }
    auto characters = UnicodeText::characters(lower);
    std::optional<std::size_t> editDistance;
    std::size_t gap = characters.size() > n ? characters.size() - n : n - characters.size();
    if (gap <= maxDistance) {
      std::size_t d = characterDistance(queryCharacters, characters);
      if (d <= maxDistance) editDistance = d;
    }
    std::set<std::string> nameTokens;
    for (auto& token : split(lower, "_")) nameTokens.insert(std::move(token));
    std::size_t shared = 0;
    for (const auto& token : nameTokens) shared += tokenSet.count(token);
    if (shared >= 1) {
      std::size_t tokenScore = 20 - std::min<std::size_t>(shared, 5);
      scored.emplace_back(name, editDistance ? std::min(*editDistance, tokenScore) : tokenScore);
    } else if (editDistance) {
      scored.emplace_back(name, *editDistance);
    }
  }
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second < b.second;
    return a.first < b.first;
  });
  std::vector<std::string> result;
  for (std::size_t i = 0; i < scored.size() && i < limit; ++i) result.push_back(scored[i].first);
  return result;
}

AgentError NearMiss::notFound(std::string_view what, std::string_view id, const std::vector<std::string>& names,
                              const std::optional<std::string>& hint) {
  auto found = candidates(id, names, 5);
  if (found.empty()) {
    AgentError error = AgentError::notFound(what, id);
    if (hint) error.detail.insert_or_assign("hint", JSONValue(*hint));
    return error;
  }
  std::string text;
  if (hint) {
    text = *hint;
  } else {
    text = "did you mean ";
    for (std::size_t i = 0; i < found.size(); ++i) text += (i ? ", " : "") + found[i];
    text += "?";
  }
  return AgentError::notFoundWithCandidates(what, id, found, text);
}

}  // namespace tw
