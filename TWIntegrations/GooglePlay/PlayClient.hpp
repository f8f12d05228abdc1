#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/TWLog.hpp"
#include "TWIntegrations/GooglePlay/PlayEndpoints.hpp"
#include "TWIntegrations/GooglePlay/PlayErrors.hpp"
#include "TWIntegrations/GooglePlay/PlayRecords.hpp"
#include "TWIntegrations/GooglePlay/PlayState.hpp"
#include "TWIntegrations/Http/HTTPTransport.hpp"

namespace tw {

class APICounter;

// An operation path of the Play Developer API, built from fixed text and outside values. Each
// value is percent-encoded (only A-Z a-z 0-9 - . _ ~ stay), so a package name, language, image
// type or id can never add a segment, a query or a fragment; an empty value, "." or ".." makes
// the path unusable and `build` throws PlayHTTPError {0, "bad URL path <path as given>"}.
class PlayPath {
 public:
  PlayPath& text(std::string_view fixed);
  PlayPath& value(std::string_view outside);
  std::string build() const;
  const std::string& raw() const { return raw_; }

 private:
  std::string encoded_;
  std::string raw_;
  bool usable_ = true;
};

// The one client of the Google Play Developer API: state syncs with their memory and sidecar
// caches, listing pushes, reviews and replies, listing images and the data-safety post. Every
// API request goes through `call` (429 retried twice after 2 s and 4 s, one counted Play call per
// success). The mutex guards the three maps only and is never held across a request, a wait, a
// token fetch or a file access, so operations interleave at their waits.
class PlayClient {
 public:
  using KeyPathProvider = std::function<std::optional<std::string>()>;
  // The bearer token for a service-account key file and OAuth scopes. Its failures reach the
  // caller unchanged; it never puts the token into an error.
  using TokenProvider =
      std::function<std::string(const std::string& keyPath, const std::vector<std::string>& scopes, std::stop_token)>;
  using MonotonicClock = std::function<double()>;
  using WallClock = std::function<Instant()>;
  // Waits the given seconds; returns early and normally when the token is stopped.
  using Sleeper = std::function<void(double seconds, std::stop_token stop)>;

  static constexpr std::chrono::seconds requestTimeout{30};
  static constexpr double cacheLifetime = 3600;    // seconds, on both clocks
  static constexpr double minSyncInterval = 60;    // seconds after a successful sync
  static constexpr int syncReviewsPageSize = 50;
  static constexpr std::size_t messageCharacters = 400;
  static constexpr int maxAttempts = 3;
  static constexpr double firstRetryDelay = 2.0;
  static constexpr int maxReviewPages = 50;
  static constexpr std::string_view noServiceAccount = "no service account configured";

  // androidpublisher, then playdeveloperreporting.
  static const std::vector<std::string>& oauthScopes();

  struct FetchResult {
    std::vector<TrackInfo> tracks;
    std::vector<std::string> listingLocales;
    std::vector<ReviewInfo> reviews;
    std::optional<std::string> reviewsError;

    bool operator==(const FetchResult&) const = default;
  };

  // `counter` may be null. `cacheDir` is created by the first sidecar write.
  PlayClient(std::shared_ptr<HTTPTransport> transport, TokenProvider tokens, std::shared_ptr<APICounter> counter,
             std::filesystem::path cacheDir, KeyPathProvider saPath, MonotonicClock monotonic = systemMonotonic,
             WallClock wall = systemWall, Sleeper sleeper = systemSleeper, PlayEndpoints endpoints = {});
  PlayClient(const PlayClient&) = delete;
  PlayClient& operator=(const PlayClient&) = delete;

  static double systemMonotonic();
  static Instant systemWall();
  static void systemSleeper(double seconds, std::stop_token stop);

  const PlayEndpoints& endpoints() const { return endpoints_; }
  const std::filesystem::path& cacheDir() const { return cacheDir_; }
  std::filesystem::path sidecarPath(std::string_view packageName) const;

  // ---- Core -----------------------------------------------------------------------------------

  // The provider's path when a file exists at exactly that path.
  std::optional<std::string> resolveServiceAccountPath() const;
  bool isServiceAccountConfigured() const;

  // One request to apiBase + path (already encoded, beginning with "/"): 200-299 gives the body;
  // another status throws PlayHTTPError; a path that forms no address throws
  // PlayHTTPError {0, "bad URL path <path>"} before anything is sent; transport failures pass on.
  std::string send(const std::string& method, const std::string& path, const std::string& token,
                   const std::optional<std::string>& body = std::nullopt, std::stop_token stop = {}) const;
  // `send` under the 429 rule, counting one Play call when it succeeds. Nothing else is retried,
  // so a POST that creates something is never sent twice after a time-out or a 5xx.
  std::string call(const std::string& method, const std::string& path, const std::string& token,
                   const std::optional<std::string>& body = std::nullopt, std::stop_token stop = {}) const;
  // DELETE of the edit, not retried; a failure is only logged.
  void deleteEdit(const std::string& packageName, const std::string& editId, const std::string& token,
                  std::stop_token stop = {}) const;
  // POST /applications/<pkg>/edits; throws PlayHTTPError 502 when the answer has no id.
  std::string openEdit(const std::string& packageName, const std::string& token, std::stop_token stop = {}) const;
  // The bearer token of the write operations; PlayWriteError "no service account configured"
  // without a key file.
  std::string writeToken(std::stop_token stop = {}) const;

  // ---- State sync and cache -------------------------------------------------------------------

  // Never throws: every outcome comes back in the state. Syncs of one package run one after
  // another in the order requested.
  PlayState sync(const std::string& packageName, bool force, std::stop_token stop = {});
  std::optional<PlayState> cachedState(const std::string& packageName);
  std::optional<Instant> nextSyncAt(const std::string& packageName);
  void clearCache();
  PlayState runSync(const std::string& packageName, bool force, const std::string& keyPath, std::stop_token stop = {});
  FetchResult fetchPlayState(const std::string& packageName, const std::string& keyPath, std::stop_token stop = {});

  // Readers of the API's answers, lenient about shapes.
  static std::vector<TrackInfo> readTracks(const JSONValue& response);
  static std::vector<std::string> readListingLanguages(const JSONValue& response);
  static std::vector<ReviewInfo> readReviews(const JSONValue& response);

  // ---- Writes ---------------------------------------------------------------------------------

  // Fields keyed "title", "short", "full", "video"; values sent unchanged.
  PlayPushCommit pushListing(const std::string& packageName, const std::string& language,
                             const std::map<std::string, std::string>& fields, std::stop_token stop = {});
  std::vector<PlayUnansweredReview> listUnansweredReviews(const std::string& packageName, std::int64_t pageSize,
                                                          std::stop_token stop = {});
  PlayReviewReplyResponse replyToReview(const std::string& packageName, const std::string& reviewId,
                                        const std::string& replyText, std::stop_token stop = {});
  PlayImageListing listListingImages(const std::string& packageName, const std::vector<std::string>& languages,
                                     const std::vector<std::string>& imageTypes, std::stop_token stop = {});
  // Only https addresses with a host are fetched, without a token; a Play image address is
  // rewritten to ask for the full size ("=s0").
  std::string downloadImage(const std::string& url, double timeoutSeconds, std::stop_token stop = {});
  std::map<std::string, std::string> submitDataSafety(const std::string& packageName, const std::string& csv,
                                                      std::stop_token stop = {});

  // The address actually fetched for an image URL: the user-content host (or a sub-domain, any
  // letter case) gets its path cut at the first "=" and "=s0" appended; others stay as given.
  std::string fullSizeImageURL(const std::string& url) const;
  static std::vector<PlayUnansweredReview> readUnansweredReviews(const JSONValue& page);

 private:
  struct CacheRec {
    PlayState state;
    double fetchedAtMono = 0;
    double fetchedAtWall = 0;
  };

  static PlayState emptyState(const std::string& packageName);
  PlayState cachedOrEmpty(const std::string& packageName);
  double wallSeconds() const;
  std::string bearerToken(const std::string& keyPath, std::stop_token stop) const;
  std::optional<PlayState> readSidecar(const std::string& packageName) const;
  void writeSidecar(const std::string& packageName, const PlayState& state);

  TWLog::Logger log_;
  const std::shared_ptr<HTTPTransport> transport_;
  const TokenProvider tokens_;
  const std::shared_ptr<APICounter> counter_;
  const std::filesystem::path cacheDir_;
  const KeyPathProvider saPath_;
  const MonotonicClock monotonic_;
  const WallClock wall_;
  const Sleeper sleeper_;
  const PlayEndpoints endpoints_;

  std::mutex mutex_;  // guards the three maps
  std::map<std::string, CacheRec> cache_;
  std::map<std::string, double> lastSyncMono_;
  std::map<std::string, std::shared_future<PlayState>> syncChain_;
};

}  // namespace tw
