#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/TWLog.hpp"
#include "TWIntegrations/AppStoreConnect/ASCBuildUpload.hpp"
#include "TWIntegrations/AppStoreConnect/ASCHTTPError.hpp"
#include "TWIntegrations/AppStoreConnect/ASCWriteRecords.hpp"
#include "TWIntegrations/AppStoreConnect/IosStoreState.hpp"
#include "TWIntegrations/Http/HTTPTransport.hpp"

namespace tw {

class APICounter;

// The App Store Connect client: builds and sends every request (each through the retried
// request), reads an app's store state into an IosStoreState, and keeps the last state of each
// app in memory and in a sidecar file. Its state is guarded by one mutex that is never held
// across a request, a wait or a file access, so syncs of different apps interleave.
class ASCClient {
 public:
  using KeyPathProvider = std::function<std::optional<std::string>()>;
  using MonotonicClock = std::function<double()>;
  using WallClock = std::function<Instant()>;
  // Waits the given seconds; returns at once when the token is stopped. Cannot fail.
  using Sleeper = std::function<void(double seconds, std::stop_token stop)>;
  // One attempt of a retried request.
  using Attempt = std::function<ASCResponse()>;

  // `standard` retries 429, 500, 502, 503, 504 and every failure but cancellation. `createOnce`
  // is for a POST that creates something: it is sent again only when it surely never reached
  // the server (a refused connection, a request that could not be formed, a 429); a time-out, a
  // lost connection or a 5xx might have created it already and are handed back at once.
  enum class RetryPolicy { standard, createOnce };

  static constexpr std::string_view defaultAPIBase = "https://api.appstoreconnect.apple.com/v1";
  static constexpr std::chrono::seconds requestTimeout{20};
  static constexpr double memoryRecordLifetime = 3600;  // seconds, on both clocks
  static constexpr double syncInterval = 60;            // seconds between unforced syncs of an app
  static constexpr int maxAttempts = 3;
  static constexpr std::size_t syncErrorCharacters = 400;
  static constexpr std::size_t buildUploadsErrorCharacters = 1000;

  struct FetchedState {
    std::optional<std::string> appId;
    std::vector<TestFlightBuild> testflightBuilds;
    std::vector<AppStoreVersion> appStoreVersions;
    std::vector<std::string> metadataLocales;
    std::vector<std::string> screenshotDeviceClasses;

    bool operator==(const FetchedState&) const = default;
  };

  // `counter` may be null. `apiBase` is an absolute https address without a trailing slash.
  ASCClient(std::shared_ptr<HTTPTransport> transport, std::shared_ptr<APICounter> counter,
            std::filesystem::path cacheDir, KeyPathProvider keyPath, MonotonicClock monotonic = systemMonotonic,
            WallClock wall = systemWall, Sleeper sleeper = systemSleeper,
            std::string apiBase = std::string(defaultAPIBase));
  ~ASCClient();
  ASCClient(const ASCClient&) = delete;
  ASCClient& operator=(const ASCClient&) = delete;

  static double systemMonotonic();
  static Instant systemWall();
  static void systemSleeper(double seconds, std::stop_token stop);
  // The key path of the configured glob (read afresh on every call), resolved to a key file.
  static KeyPathProvider keyPathFromGlob(std::function<std::optional<std::string>()> glob);

  const std::string& apiBase() const { return apiBase_; }
  const std::filesystem::path& cacheDir() const { return cacheDir_; }

  // ---- Requests -------------------------------------------------------------------------------

  // One GET of apiBase + path with the query items in order; every status is returned. Throws
  // ASCHTTPError {0, "bad URL <path>"} for a path that does not form an URL, and passes
  // transport failures on.
  ASCResponse call(const std::string& path, const std::string& token, const ASCQuery& query = {},
                   std::stop_token stop = {}) const;
  // One PATCH or POST of a JSON body to apiBase + path.
  ASCResponse write(const std::string& method, const std::string& path, const std::string& token,
                    const std::string& body, std::stop_token stop = {}) const;
  // One GET of an absolute next-page address (already accepted by acceptsNextLink).
  ASCResponse callURL(const std::string& url, const std::string& token, std::stop_token stop = {}) const;

  // The retry loop: at most 3 attempts, waits of 2 s and 4 s; the response handed back is
  // counted once on `counter` (when given).
  static ASCResponse sendWithRetry(APICounter* counter, const Sleeper& sleeper, const Attempt& attempt,
                                   RetryPolicy policy = RetryPolicy::standard, std::stop_token stop = {});
  ASCResponse sendWithRetry(const Attempt& attempt, RetryPolicy policy = RetryPolicy::standard,
                            std::stop_token stop = {}) const;

  // An App Store Connect id made safe for a path segment: every byte outside A-Z a-z 0-9 - . _ ~
  // percent-encoded, so no "/", "?" or "#" can move the request elsewhere. "", "." and ".."
  // stay as they are and are refused by `call` and `write` as a bad URL.
  static std::string pathSegment(std::string_view identifier);

  // ---- Endpoint requests: raw responses, each a retried request ---------------------------------

  ASCResponse requestAppInfos(const std::string& token, const std::string& appId, std::stop_token stop = {}) const;
  ASCResponse requestAgeRatingDeclaration(const std::string& token, const std::string& appInfoId,
                                          std::stop_token stop = {}) const;
  ASCResponse requestAppsByBundleId(const std::string& token, const std::string& bundleId, std::stop_token stop = {}) const;
  ASCResponse requestAgeRatingUpdate(const std::string& token, const std::string& declarationId,
                                     const std::string& body, std::stop_token stop = {}) const;
  ASCResponse requestContentRights(const std::string& token, const std::string& appId, std::stop_token stop = {}) const;
  ASCResponse requestBuildUploads(const std::string& token, const std::string& appId, std::stop_token stop = {}) const;
  ASCResponse requestTestFlightBuilds(const std::string& token, const std::string& appId, std::stop_token stop = {}) const;
  ASCResponse requestAppStoreVersions(const std::string& token, const std::string& appId, std::stop_token stop = {}) const;
  ASCResponse requestLocalizationLocales(const std::string& token, const std::string& versionId,
                                         std::stop_token stop = {}) const;
  ASCResponse requestScreenshotDisplayTypes(const std::string& token, const std::string& versionId,
                                            std::stop_token stop = {}) const;

  ASCResponse requestScreenshotsOfSet(const std::string& token, const std::string& setId, std::stop_token stop = {}) const;
  // The same request as requestLocalizationLocales; kept apart for its caller's reading.
  ASCResponse requestLocalizations(const std::string& token, const std::string& versionId, std::stop_token stop = {}) const;
  ASCResponse requestScreenshotSetsOfLocalization(const std::string& token, const std::string& localizationId,
                                                  std::stop_token stop = {}) const;
  ASCResponse requestScreenshotOrderUpdate(const std::string& token, const std::string& setId, const std::string& body,
                                           std::stop_token stop = {}) const;
  // The short versions request (three fields) of the screenshot listing, the push and the icon.
  ASCResponse requestAppStoreVersionsShort(const std::string& token, const std::string& appId,
                                           std::stop_token stop = {}) const;
  ASCResponse requestLocalizationUpdate(const std::string& token, const std::string& localizationId,
                                        const std::string& body, std::stop_token stop = {}) const;
  ASCResponse requestReviewResponse(const std::string& token, const std::string& body, std::stop_token stop = {}) const;
  ASCResponse requestStoreIcon(const std::string& token, const std::string& versionId, std::stop_token stop = {}) const;
  ASCResponse requestUnansweredReviews(const std::string& token, const std::string& appId, std::stop_token stop = {}) const;

  // Paging: "links" "next" of a decoded page, when it is a text.
  static std::optional<std::string> nextLink(const JSONValue& page);
  // A next link is followed only when it is https on the API's own host and this listing has
  // not followed it before; an accepted link is added to `followed`.
  bool acceptsNextLink(const std::string& link, std::set<std::string>& followed) const;
  // The next page of a listing as a retried GET, or nothing when the link is refused.
  std::optional<ASCResponse> requestNextPage(const std::string& token, const std::string& link,
                                             std::set<std::string>& followed, std::stop_token stop = {}) const;

  // Bodies of the writes, compact JSON.
  static std::string ageRatingUpdateBody(const std::string& declarationId, const JSONValue& attributes);
  static std::string screenshotOrderBody(const std::vector<std::string>& screenshotIds);
  static std::string localizationUpdateBody(const std::string& localizationId,
                                            const std::map<std::string, std::string>& attributes);
  static std::string reviewResponseBody(const std::string& reviewId, const std::string& responseBody);

  // The "data" entries of an App Store versions response, newest "createdDate" text first.
  static std::vector<JSONValue> parseVersionList(const JSONValue& response);
  // The id of the resource whose attribute equals `wanted` exactly; never another resource.
  static std::optional<std::string> pickExactId(const std::vector<JSONValue>& resources, std::string_view attribute,
                                                std::string_view wanted);

  // ---- Store-state reads ------------------------------------------------------------------------

  // Throw ASCHTTPError for a failed status (404 is the empty result) and pass transport failures on.
  std::optional<std::string> appIdForBundleId(const std::string& token, const std::string& bundleId) const;
  std::vector<TestFlightBuild> fetchTestFlightBuilds(const std::string& token, const std::string& appId) const;
  std::vector<AppStoreVersion> fetchAppStoreVersions(const std::string& token, const std::string& appId) const;
  // Any status but 200 gives an empty list.
  std::vector<std::string> fetchMetadataLocales(const std::string& token, const std::string& versionId) const;
  std::vector<std::string> fetchScreenshotDeviceClasses(const std::string& token, const std::string& versionId) const;
  // Every status outside 200-299 (404 included) throws ASCHTTPError.
  std::vector<ASCBuildUpload> fetchBuildUploads(const std::string& token, const std::string& appId) const;

  // ---- Store-state sync and cache -----------------------------------------------------------------

  std::optional<std::string> resolveKeyPath() const;
  bool isKeyConfigured() const;
  std::optional<IosStoreState> cachedState(const std::string& key);
  std::vector<std::string> cachedMetadataLocales(const std::string& key);
  std::vector<std::string> cachedScreenshotDeviceClasses(const std::string& key);
  std::optional<Instant> nextSyncAt(const std::string& key);
  // Never throws: every failure comes back inside the state. Syncs of one key run one after
  // another; an unforced sync within 60 s of the key's last success returns the cached state
  // marked rate-limited.
  IosStoreState sync(const std::string& key, bool force);
  // May throw what the reads throw.
  FetchedState fetchState(const std::string& token, const std::string& key);
  void clearCache();
  void updateCachedState(const std::string& key, IosStoreState state);

  // <cacheDir>/<key with "/" replaced by "_">.json
  std::filesystem::path sidecarPath(const std::string& key) const;
  static std::string sidecarFileName(const std::string& key);

  // ---- Writes and the reads around them ------------------------------------------------------------
  // Each operation mints its own token with bearerToken and reads App Store Connect anew.

  static constexpr int maxScreenshotPages = 50;

  // A fresh token from the configured key. Throws ASCPushGateError {400, "no ASC API key
  // configured"} without a key, and the key reader's and minter's errors.
  std::string bearerToken() const;
  // The app id of a bundle id: only a record whose "bundleId" equals it exactly counts, so a write
  // never lands on another app. 404 gives nothing; another failed status throws ASCHTTPError.
  std::optional<std::string> appIdExact(const std::string& token, const std::string& bundleId,
                                        std::stop_token stop = {}) const;
  // The newest version that is not READY_FOR_SALE; nothing on a failed listing.
  std::optional<std::string> editableVersionId(const std::string& token, const std::string& appId,
                                               std::stop_token stop = {}) const;
  // "live": the newest READY_FOR_SALE version; any other mode: editableVersionId.
  std::optional<std::string> versionIdForMode(const std::string& token, const std::string& appId,
                                              const std::string& mode, std::stop_token stop = {}) const;

  // Metadata field names that can be pushed, to their appStoreVersionLocalizations attributes.
  static const std::map<std::string, std::string>& localizationFieldMap();
  // Writes the given fields of one locale to the editable version's localization in one PATCH.
  // Throws ASCPushGateError, ASCWritePassthroughError, ASCHTTPError and the token errors.
  ASCLocalizationPushOutcome pushLocalization(const std::string& bundleId, const std::string& locale,
                                              const std::map<std::string, std::string>& fields,
                                              std::stop_token stop = {}) const;
  std::optional<std::string> localizationId(const std::string& token, const std::string& versionId,
                                            const std::string& locale, std::stop_token stop = {}) const;

  // Reviews without a published response, newest first, at most `maxReviews`. Throws
  // AscBundleIdNotRegistered for a bundle id without an app.
  std::vector<AscCustomerReview> listUnansweredReviews(const std::string& bundleId, int maxReviews,
                                                       std::stop_token stop = {}) const;
  // Posts a developer response; never posted twice unless the first surely did not arrive.
  AscReviewReplyResponse replyToReview(const std::string& reviewId, const std::string& responseText,
                                       std::stop_token stop = {}) const;

  // The 1024 x 1024 PNG store icon of the version chosen by `mode`, or nothing.
  std::optional<std::string> fetchStoreIcon(const std::string& bundleId, const std::string& mode,
                                            std::stop_token stop = {}) const;
  // The screenshot display type of a fastlane screenshot folder name, or nothing.
  static std::optional<std::string> displayTypeForFolder(std::string_view folder);

  // The screenshot sets of the version being prepared, with their screenshots in order.
  AscScreenshotSetListing listScreenshotSets(const std::string& bundleId, std::stop_token stop = {});
  std::vector<AscScreenshot> listScreenshots(const std::string& setId, std::stop_token stop = {}) const;
  void reorderScreenshots(const std::string& setId, const std::vector<std::string>& screenshotIds,
                          std::stop_token stop = {}) const;
  std::vector<AppStoreVersion> fetchScreenshotVersions(const std::string& token, const std::string& appId,
                                                       std::stop_token stop = {}) const;
  static std::optional<AppStoreVersion> screenshotCheckVersion(const std::vector<AppStoreVersion>& versions);
  static AppStoreVersion parseScreenshotVersion(const JSONValue& record);
  std::vector<AscScreenshotSet> fetchScreenshotSets(const std::string& token, const std::string& versionId,
                                                    std::stop_token stop = {}) const;
  std::vector<AscScreenshot> fetchScreenshots(const std::string& token, const std::string& setId,
                                              std::stop_token stop = {}) const;
  void patchScreenshotOrder(const std::string& token, const std::string& setId,
                            const std::vector<std::string>& screenshotIds, std::stop_token stop = {}) const;

  // Changes the cached state of one app in memory and in its sidecar file; never throws (a failed
  // file write is logged). Updates of the client run one after another.
  void updateStoredState(const std::string& bundleId, const std::function<void(IosStoreState&)>& change);

  // App-info records of an app, editable first; 404 gives none.
  std::vector<AscAppInfo> fetchAppInfos(const std::string& token, const std::string& appId,
                                        std::stop_token stop = {}) const;
  AscAgeRatingDeclarationRecord fetchAgeRatingDeclaration(const std::string& token, const std::string& appInfoId,
                                                          std::stop_token stop = {}) const;
  AscAgeRatingDeclarationRecord ageRatingDeclarationFor(const std::string& token, const std::string& appId,
                                                        std::stop_token stop = {}) const;
  AgeRatingSubmitResponse submitAgeRating(const std::string& bundleId, const AgeRatingDeclaration& declaration,
                                          const std::string& appId, Instant submittedAt,
                                          std::stop_token stop = {}) const;
  std::optional<std::string> fetchContentRightsDeclaration(const std::string& token, const std::string& appId,
                                                           std::stop_token stop = {}) const;
  AppInformationSnapshot appInformationSnapshot(const std::string& bundleId, std::stop_token stop = {}) const;

 private:
  struct CacheRec {
    IosStoreState state;
    double fetchedAtMono = 0;
    double fetchedAtWall = 0;
  };

  IosStoreState runSync(const std::string& key, bool force, const std::string& keyPath);
  IosStoreState cachedOrEmpty(const std::string& key);
  double wallSeconds() const;
  ASCResponse retriedGet(std::string path, const std::string& token, ASCQuery query, std::stop_token stop) const;
  ASCResponse retriedWrite(const char* method, std::string path, const std::string& token, const std::string& body,
                           RetryPolicy policy, std::stop_token stop) const;
  HTTPRequest baseRequest(std::string url, const std::string& token) const;

  TWLog::Logger log_;
  const std::shared_ptr<HTTPTransport> transport_;
  const std::shared_ptr<APICounter> counter_;
  const std::filesystem::path cacheDir_;
  const KeyPathProvider keyPath_;
  const MonotonicClock monotonic_;
  const WallClock wall_;
  const Sleeper sleeper_;
  const std::string apiBase_;
  std::string apiHost_;

  std::mutex mutex_;  // guards the three maps
  std::mutex storedStateMutex_;  // one stored-state update at a time: read, change, store, write
  std::map<std::string, CacheRec> cache_;
  std::map<std::string, double> lastSyncMono_;
  std::map<std::string, std::shared_future<IosStoreState>> syncChain_;
};

}  // namespace tw
