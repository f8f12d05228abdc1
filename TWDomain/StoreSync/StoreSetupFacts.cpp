#include "TWDomain/StoreSync/StoreSetupFacts.hpp"

#include "TWCore/Localization.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/PlaySidecarReader.hpp"

namespace tw {

namespace {

bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

std::string toString(PlayAppPresence presence) {
  switch (presence) {
    case PlayAppPresence::present: return "present";
    case PlayAppPresence::missing: return "missing";
    case PlayAppPresence::unknown: return "unknown";
  }
  return "unknown";
}

std::optional<PlayAppPresence> playAppPresenceFromString(std::string_view raw) {
  if (raw == "present") return PlayAppPresence::present;
  if (raw == "missing") return PlayAppPresence::missing;
  if (raw == "unknown") return PlayAppPresence::unknown;
  return std::nullopt;
}

bool StoreSetupFacts::playAppMissing(std::string_view error) {
  const std::string lower = DomainText::asciiLowercased(error);
  return has(lower, "package not found") || DomainText::startsWith(lower, "http 404") || has(lower, "not_found");
}

PlayAppPresence StoreSetupFacts::playPresence(const std::optional<PlayState>& cached, const AppSummary& app) {
  const bool stateError = cached && cached->error && !cached->error->empty();
  if (stateError) {
    if (playAppMissing(*cached->error)) return PlayAppPresence::missing;
  } else if (auto summary = PlaySidecarReader::summary(cached)) {
    return summary->track == Track::none ? PlayAppPresence::missing : PlayAppPresence::present;
  }
  const bool deployTrack = app.track == Track::internal || app.track == Track::alpha || app.track == Track::beta ||
                           app.track == Track::production;
  if (app.trackSource == TrackSource::deployNotes && deployTrack) return PlayAppPresence::present;
  return app.versionPlay ? PlayAppPresence::present : PlayAppPresence::unknown;
}

bool StoreSetupFacts::productionLive(const std::optional<PlayState>& cached, const AppSummary& app) {
  if (auto summary = PlaySidecarReader::summary(cached)) return summary->track == Track::production && summary->live;
  if (app.track != Track::production) return false;
  return app.playRelease ? app.playRelease->live : true;
}

bool PlayErrorHint::isApiDisabled(std::string_view lowercased) {
  return has(lowercased, "has not been used in project") || has(lowercased, "service_disabled") ||
         has(lowercased, "it is disabled");
}

std::optional<std::string> PlayErrorHint::hint(std::string_view message,
                                               const std::optional<std::string>& packageName) {
  const std::string lower = DomainText::asciiLowercased(message);
  if (isApiDisabled(lower)) {
    return TW_L("Turn on the “Google Play Android Developer API” for the service account's Google Cloud project (the "
                "link in the error), wait a few minutes, then refresh.",
                "Play error hint");
  }
  if (has(lower, "invalid_grant") || has(lower, "invalid jwt") || DomainText::startsWith(lower, "http 401")) {
    return TW_L("Google rejected the service-account key. Create a fresh JSON key for it in Google Cloud and choose "
                "it in Settings → Keys & credentials.",
                "Play error hint");
  }
  if (StoreSetupFacts::playAppMissing(lower)) {
    if (packageName) {
      return DomainText::fill(TW_L("Google Play has no app %@ yet. Create it in Play Console (All apps → Create app) "
                                   "and upload the first build to Internal testing by hand — Google requires that "
                                   "once per app before its API works.",
                                   "Play error hint"),
                              {*packageName});
    }
    return TW_L("Google Play has no app yet. Create it in Play Console (All apps → Create app) and upload the first "
                "build to Internal testing by hand — Google requires that once per app before its API works.",
                "Play error hint");
  }
  if (has(lower, "permission_denied") || has(lower, "does not have permission") ||
      DomainText::startsWith(lower, "http 403")) {
    return TW_L("This service account can't see the app. In Play Console → Users and permissions, invite the service "
                "account's email and give it access to this app.",
                "Play error hint");
  }
  return std::nullopt;
}

}  // namespace tw
