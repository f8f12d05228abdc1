#include "Tidewell/Window/Screens/Competitors/CompetitorChangeLine.hpp"

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/TextGraphemes.hpp"

namespace tw {

namespace {

bool changeLineSpaceOrTab(const std::string& grapheme) { return grapheme == " " || grapheme == "\t"; }

std::string changeLineArrow(const char* words, const CompetitorChange& change) {
  return localized(words) + change.fromValue.value_or("?") + " \u2192 " + change.toValue.value_or("?");
}

}  // namespace

std::string competitorCutText(const std::string& text, std::size_t limit) {
  const std::vector<std::string> characters = splitGraphemes(text, false);
  if (characters.size() <= limit) return text;
  std::size_t first = 0;
  std::size_t last = limit;
  while (first < last && changeLineSpaceOrTab(characters[first])) ++first;
  while (last > first && changeLineSpaceOrTab(characters[last - 1])) --last;
  std::string cut;
  for (std::size_t index = first; index < last; ++index) cut += characters[index];
  return cut + "\u2026";
}

std::string competitorChangeLine(const CompetitorChange& change) {
  switch (change.changeType) {
    case CompetitorChangeType::newVersion: return changeLineArrow("new version ", change);
    case CompetitorChangeType::ratingDelta: return changeLineArrow("rating ", change);
    case CompetitorChangeType::screenshotsChanged: return changeLineArrow("screenshots ", change);
    case CompetitorChangeType::releaseNotes:
      return localized("release notes: ") + competitorCutText(change.toValue.value_or(""), 120);
    case CompetitorChangeType::descriptionChanged:
      return localized("listing: ") + competitorCutText(change.summary.value_or(localized("updated")), 160);
  }
  return {};
}

}  // namespace tw
