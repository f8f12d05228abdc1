#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"

namespace tw {

// The cached Google Play state of one app. The Play client stores it per package in its cache
// folder ("<package with / as _>.json", compact JSON with sorted keys); the project scanner reads
// the same files. fromJSON fails as a whole (JSONDecodeError) on a value of the wrong kind
// anywhere, a review without reviewId or a date that does not parse; a missing or null key takes
// its default.

struct ReleaseNote {
  std::optional<std::string> language;
  std::optional<std::string> text;

  bool operator==(const ReleaseNote&) const = default;
  JSONValue toJSON() const;
  static ReleaseNote fromJSON(const JSONValue& json);
};

struct ReleaseInfo {
  std::vector<std::int64_t> versionCodes;
  std::optional<std::string> status;  // verbatim, normally one of PlayReleaseStatus::all()
  std::optional<double> userFraction;
  std::vector<ReleaseNote> releaseNotes;

  bool operator==(const ReleaseInfo&) const = default;
  JSONValue toJSON() const;
  static ReleaseInfo fromJSON(const JSONValue& json);
};

struct TrackInfo {
  std::string track;
  std::vector<ReleaseInfo> releases;

  bool operator==(const TrackInfo&) const = default;
  JSONValue toJSON() const;
  static TrackInfo fromJSON(const JSONValue& json);
};

struct ReviewInfo {
  std::string reviewId;
  std::optional<std::string> authorName;
  std::optional<std::int64_t> starRating;
  std::optional<std::string> comment;
  std::optional<Instant> lastModified;
  std::optional<std::string> replyText;

  bool operator==(const ReviewInfo&) const = default;
  JSONValue toJSON() const;
  static ReviewInfo fromJSON(const JSONValue& json);
};

struct PlayState {
  std::optional<std::string> pkg;
  std::optional<Instant> fetchedAt;
  std::vector<TrackInfo> tracks;
  std::vector<ReviewInfo> reviews;
  std::vector<std::string> listingLocales;
  bool cachedFromDisk = false;
  std::optional<Instant> nextSyncAt;
  bool rateLimited = false;
  bool serviceAccountAvailable = true;
  std::optional<std::string> error;
  std::optional<std::string> reviewsError;

  bool operator==(const PlayState&) const = default;
  JSONValue toJSON() const;
  static PlayState fromJSON(const JSONValue& json);

  // The file name of a package's sidecar: every "/" replaced by "_", then ".json".
  static std::string sidecarFileName(std::string_view pkg);
  // The track a metadata-only upload names: the first of production, beta, alpha and internal
  // that has releases. Custom tracks are never chosen.
  std::optional<std::string> metadataOnlyTrack() const;
  // True while Play has no production release other than drafts.
  bool isDraftApp() const;
};

// The release-status texts of the Play Developer API, in the API's order.
struct PlayReleaseStatus {
  PlayReleaseStatus() = delete;
  static const std::vector<std::string>& all();
};

}  // namespace tw
