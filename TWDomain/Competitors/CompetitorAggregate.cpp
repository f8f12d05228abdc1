#include "TWDomain/Competitors/CompetitorAggregate.hpp"

#include <charconv>
#include <cmath>
#include <map>

#include "TWCore/Graphemes.hpp"
#include "TWCore/PythonRound.hpp"
#include "TWCore/Regex.hpp"

namespace tw {

namespace {

JSONValue changeJSON(const std::optional<std::string>& text) { return text ? JSONValue(*text) : JSONValue(); }

std::vector<std::string> descriptionWords(const std::optional<std::string>& text) {
  static const Regex wordPattern(R"(\S+)");
  std::vector<std::string> words;
  if (!text) return words;
  try {
    for (const Regex::Match& match : wordPattern.findAll(*text))
      words.push_back(text->substr(match.start(), match.end() - match.start()));
  } catch (const RegexLimitError&) {
    words.clear();
  }
  return words;
}

std::string trimmedSpacesAndTabs(std::string text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

struct WordMatch {
  std::size_t older = 0;
  std::size_t newer = 0;
  std::size_t length = 0;
};

// Ratcliff/Obershelp's longest common run of words, without junk heuristics.
class AddedWordFinder {
 public:
  AddedWordFinder(const std::vector<std::string>& older, const std::vector<std::string>& newer)
      : older_(older), newer_(newer) {
    for (std::size_t j = 0; j < newer_.size(); ++j) positions_[newer_[j]].push_back(j);
  }

  void collect(std::size_t alo, std::size_t ahi, std::size_t blo, std::size_t bhi, std::vector<std::string>& added) {
    while (true) {
      const WordMatch match = longest(alo, ahi, blo, bhi);
      if (match.length == 0) break;
      collect(alo, match.older, blo, match.newer, added);
      alo = match.older + match.length;
      blo = match.newer + match.length;
    }
    for (std::size_t j = blo; j < bhi; ++j) added.push_back(newer_[j]);
  }

 private:
  WordMatch longest(std::size_t alo, std::size_t ahi, std::size_t blo, std::size_t bhi) const {
    WordMatch best{alo, blo, 0};
    std::map<std::size_t, std::size_t> previous;
    for (std::size_t i = alo; i < ahi; ++i) {
      std::map<std::size_t, std::size_t> current;
      const auto found = positions_.find(older_[i]);
      if (found != positions_.end()) {
        for (const std::size_t j : found->second) {
          if (j < blo) continue;
          if (j >= bhi) break;
          const auto before = j > 0 ? previous.find(j - 1) : previous.end();
          const std::size_t length = (before == previous.end() ? 0 : before->second) + 1;
          current[j] = length;
          if (length > best.length) best = {i + 1 - length, j + 1 - length, length};
        }
      }
      previous = std::move(current);
    }
    return best;
  }

  const std::vector<std::string>& older_;
  const std::vector<std::string>& newer_;
  std::map<std::string, std::vector<std::size_t>> positions_;
};

}  // namespace

std::string_view toString(CompetitorChangeType type) {
  switch (type) {
    case CompetitorChangeType::newVersion:
      return "new_version";
    case CompetitorChangeType::ratingDelta:
      return "rating_delta";
    case CompetitorChangeType::releaseNotes:
      return "release_notes";
    case CompetitorChangeType::descriptionChanged:
      return "description_changed";
    case CompetitorChangeType::screenshotsChanged:
      return "screenshots_changed";
  }
  return "new_version";
}

JSONValue CompetitorChange::jsonValue() const {
  return JSONValue::object({{"store", std::string(toString(store))},
                            {"id", id},
                            {"name", name},
                            {"change_type", std::string(toString(changeType))},
                            {"from_value", changeJSON(fromValue)},
                            {"to_value", changeJSON(toValue)},
                            {"detected_at", changeJSON(detectedAt)},
                            {"summary", changeJSON(summary)},
                            {"low_signal", lowSignal}});
}

namespace CompetitorAggregate {

std::string ratingText(double value) {
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr);
  }
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

bool isLowSignal(const std::optional<std::string>& text) {
  if (!text || text->empty()) return false;
  static const Regex pattern(
      R"(\b(bug ?fixes?|performance|stability|minor|under the hood|improvements?|optimi[sz]ations?)\b)",
      Regex::Options{.caseInsensitive = true});
  try {
    return pattern.matches(*text) && graphemeCount(*text) < 100;
  } catch (const RegexLimitError&) {
    return false;
  }
}

std::string addedText(const std::optional<std::string>& older, const std::optional<std::string>& newer) {
  const std::vector<std::string> olderWords = descriptionWords(older);
  const std::vector<std::string> newerWords = descriptionWords(newer);
  std::vector<std::string> added;
  AddedWordFinder(olderWords, newerWords).collect(0, olderWords.size(), 0, newerWords.size(), added);
  std::string joined;
  for (const std::string& word : added) joined += (joined.empty() ? "" : " ") + word;
  joined = trimmedSpacesAndTabs(joined);
  if (const std::optional<std::string> prefix = graphemePrefix(joined, 240))
    return trimmedSpacesAndTabs(*prefix) + "\u2026";
  return joined;
}

std::vector<CompetitorChange> diff(CompetitorStoreKind store, const std::string& id, const std::string& name,
                                   const CompetitorSnapshot& older, const CompetitorSnapshot& newer) {
  std::vector<CompetitorChange> found;
  const auto add = [&](CompetitorChangeType type, std::optional<std::string> from, std::optional<std::string> to,
                       std::optional<std::string> summary, bool lowSignal) {
    found.push_back({store, id, name, type, std::move(from), std::move(to), newer.firstSeen, std::move(summary),
                     lowSignal});
  };
  if (older.version.value_or("") != newer.version.value_or("") && !newer.version.value_or("").empty())
    add(CompetitorChangeType::newVersion, older.version, newer.version, std::nullopt, false);
  const bool ratingMoved =
      older.rating.has_value() != newer.rating.has_value() ||
      (older.rating && PythonRound::round(*older.rating, 1) != PythonRound::round(*newer.rating, 1));
  if (ratingMoved)
    add(CompetitorChangeType::ratingDelta, older.rating ? std::optional(ratingText(*older.rating)) : std::nullopt,
        newer.rating ? std::optional(ratingText(*newer.rating)) : std::nullopt, std::nullopt, false);
  if (older.releaseNotes.value_or("") != newer.releaseNotes.value_or("") && !newer.releaseNotes.value_or("").empty())
    add(CompetitorChangeType::releaseNotes, std::nullopt, newer.releaseNotes, std::nullopt,
        isLowSignal(newer.releaseNotes));
  if (older.description.value_or("") != newer.description.value_or("")) {
    std::string words = addedText(older.description, newer.description);
    if (!words.empty()) add(CompetitorChangeType::descriptionChanged, std::nullopt, std::nullopt, std::move(words), false);
  }
  if (older.screenshotUrls.size() != newer.screenshotUrls.size())
    add(CompetitorChangeType::screenshotsChanged, std::to_string(older.screenshotUrls.size()),
        std::to_string(newer.screenshotUrls.size()), std::nullopt, false);
  return found;
}

std::vector<CompetitorChange> changes(CompetitorStoreKind store, const std::string& id, const std::string& name,
                                      const std::vector<CompetitorSnapshot>& history, const std::string& cutoff) {
  std::vector<CompetitorChange> found;
  for (std::size_t i = 1; i < history.size(); ++i) {
    if (!(cutoff < history[i].firstSeen.value_or(""))) continue;
    std::vector<CompetitorChange> pair = diff(store, id, name, history[i - 1], history[i]);
    found.insert(found.end(), pair.begin(), pair.end());
  }
  return found;
}

}  // namespace CompetitorAggregate
}  // namespace tw
