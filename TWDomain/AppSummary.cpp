#include "TWDomain/AppSummary.hpp"

#include <utility>

namespace tw {

namespace {

template <class E, std::size_t N>
std::optional<E> lookup(const std::pair<E, std::string_view> (&table)[N], std::string_view text) {
  for (const auto& [value, raw] : table)
    if (raw == text) return value;
  return std::nullopt;
}

template <class E, std::size_t N>
std::string_view rawText(const std::pair<E, std::string_view> (&table)[N], E value) {
  for (const auto& [candidate, raw] : table)
    if (candidate == value) return raw;
  return {};
}

constexpr std::pair<Platform, std::string_view> kPlatforms[] = {{Platform::android, "android"},
                                                                {Platform::ios, "ios"}};
constexpr std::pair<QuestionnaireStatus, std::string_view> kQuestionnaireStatuses[] = {
    {QuestionnaireStatus::empty, "empty"},
    {QuestionnaireStatus::drafting, "drafting"},
    {QuestionnaireStatus::ready, "ready"},
    {QuestionnaireStatus::submitted, "submitted"}};
constexpr std::pair<Track, std::string_view> kTracks[] = {
    {Track::internal, "internal"}, {Track::alpha, "alpha"}, {Track::beta, "beta"},
    {Track::production, "production"}, {Track::none, "none"}, {Track::unknown, "unknown"}};
constexpr std::pair<IosTrack, std::string_view> kIosTracks[] = {{IosTrack::testflight, "testflight"},
                                                                {IosTrack::review, "review"},
                                                                {IosTrack::live, "live"},
                                                                {IosTrack::none, "none"},
                                                                {IosTrack::unknown, "unknown"}};
constexpr std::pair<TrackSource, std::string_view> kTrackSources[] = {
    {TrackSource::play, "play"}, {TrackSource::deployNotes, "deploy_notes"}, {TrackSource::none, "none"}};
constexpr std::pair<CodeSignStyle, std::string_view> kCodeSignStyles[] = {{CodeSignStyle::automatic, "Automatic"},
                                                                          {CodeSignStyle::manual, "Manual"}};

}  // namespace

std::string_view toString(Platform value) { return rawText(kPlatforms, value); }
std::optional<Platform> platformFromString(std::string_view text) { return lookup(kPlatforms, text); }

std::string_view toString(QuestionnaireStatus value) { return rawText(kQuestionnaireStatuses, value); }
std::optional<QuestionnaireStatus> questionnaireStatusFromString(std::string_view text) {
  return lookup(kQuestionnaireStatuses, text);
}

std::string_view toString(Track value) { return rawText(kTracks, value); }
std::optional<Track> trackFromString(std::string_view text) { return lookup(kTracks, text); }

std::string_view toString(IosTrack value) { return rawText(kIosTracks, value); }
std::optional<IosTrack> iosTrackFromString(std::string_view text) { return lookup(kIosTracks, text); }

std::string_view toString(TrackSource value) { return rawText(kTrackSources, value); }
std::optional<TrackSource> trackSourceFromString(std::string_view text) { return lookup(kTrackSources, text); }

std::string_view toString(CodeSignStyle value) { return rawText(kCodeSignStyles, value); }
std::optional<CodeSignStyle> codeSignStyleFromString(std::string_view text) {
  return lookup(kCodeSignStyles, text);
}

}  // namespace tw
