#include "Tidewell/Window/Screens/Metadata/PullNoticeTexts.hpp"

#include "TWCore/Localization.hpp"

namespace tw {

namespace {

std::string withStore(std::string text, const std::string& storeLabel) {
  for (auto at = text.find("%@"); at != std::string::npos; at = text.find("%@", at + storeLabel.size()))
    text.replace(at, 2, storeLabel);
  return text;
}

}  // namespace

std::string pullSummaryText(const std::string& storeLabel, std::int64_t count, const std::vector<std::string>& skipped,
                            const std::optional<std::string>& note) {
  std::string text;
  if (count == 1) {
    text = withStore(localizedFormat("Pulled %lld file from %@", {1}), storeLabel);
  } else if (count == 0 && skipped.size() == 1) {
    text = withStore(localizedFormat("Pulled %lld files from %@ (%lld target skipped)", {0, 1}), storeLabel);
  } else if (count == 0 && skipped.size() > 1) {
    text = withStore(
        localizedFormat("Pulled %lld files from %@ (%lld targets skipped)", {0, static_cast<long long>(skipped.size())}),
        storeLabel);
  } else {
    text = withStore(localizedFormat("Pulled %lld files from %@", {count}), storeLabel);
  }
  if (note && !note->empty()) text += " (" + *note + ")";
  return text;
}

std::string pullNothingPulledHint(const std::string& storeLabel) {
  if (storeLabel == "ASC") {
    return withStore(localized("%@ has nothing for these targets. Try Refresh (↻) and/or switch Locales to \"All %@ "
                               "locales\" to see what %@ actually has."),
                     storeLabel);
  }
  return withStore(localized("%@ has nothing for these targets. Try Refresh (↻) and/or switch Locales to \"All %@ "
                             "locales\" to see what %@ has."),
                   storeLabel);
}

std::string pullSkippedListText(const std::vector<std::string>& skipped) {
  constexpr std::size_t shown = 6;
  std::string text;
  for (std::size_t i = 0; i < skipped.size() && i < shown; ++i) text += (i ? ", " : "") + skipped[i];
  if (skipped.size() > shown)
    text += localizedFormat(", +%lld more", {static_cast<long long>(skipped.size() - shown)});
  return text;
}

std::string pullFailureText(const std::string& message) { return localized("Pull failed — ") + message; }

}  // namespace tw
