#pragma once
// The Store tab's text rules: store states, dates, track order and names, release cells, the
// column sets of its three tables and their tones. Pure; no widgets.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWIntegrations/GooglePlay/PlayState.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"

namespace tw::StoreStateText {

struct Column {
  std::string title;         // lower case, shown through capitalizedFirst
  std::optional<int> width;  // none: the one flexible column
};

const std::vector<Column>& testFlightColumns();
const std::vector<Column>& versionsColumns();
const std::vector<Column>& tracksColumns();

// Placeholder widths vary by these fractions, indexed from 0.
inline constexpr std::array<double, 7> skeletonWidthFractions{0.62, 0.46, 0.74, 0.55, 0.68, 0.41, 0.58};

std::string capitalizedFirst(const std::string& text);
// "?" for none or empty; else lower case, "_" as spaces, first letter capital.
std::string storeStateLabel(const std::optional<std::string>& state);
// "—" for none; else an abbreviated date with a short time in the user's locale.
std::string storeDateText(const std::optional<Instant>& date);
// A time of day with seconds, no date, in the user's locale.
std::string storeTimeText(Instant time);

Theme::Tone processingTone(const std::optional<std::string>& state);
Theme::Tone appStoreStateTone(const std::optional<std::string>& state);

int trackRank(const std::string& track);
Theme::Tone trackTone(const std::string& track);
std::string trackDisplayName(const std::string& track);
// By rank, ties in received order.
std::vector<TrackInfo> orderedTracks(const std::vector<TrackInfo>& tracks);
std::string versionCodesText(const std::vector<std::int64_t>& codes);
std::string rolloutText(const ReleaseInfo* release);
std::string releaseNotesText(const ReleaseInfo* release);

// The error shown in the sync-error banner: parsed when asked, cut to 400 characters plus "…".
std::string syncErrorShown(const std::string& error, bool parseAsc);
// The remaining seconds before the next allowed sync, rounded up; below 1: the banner hides.
long long rateLimitRemaining(Instant nextSyncAt, Instant now);

}  // namespace tw::StoreStateText
