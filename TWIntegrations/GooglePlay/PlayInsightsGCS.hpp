#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "TWIntegrations/Http/HTTPTransport.hpp"

namespace tw {

// The kinds of Play Console report that the reports bucket holds.
enum class PlayInsightsCategory { installs, ratings, acquisitions };

std::string toString(PlayInsightsCategory category);
std::optional<PlayInsightsCategory> playInsightsCategoryFromString(std::string_view text);

// The parts of a reports bucket URI ("gs://pubsite_prod[_rev]_<digits>").
struct ParsedBucket {
  std::string bucketName;
  std::string developerAccountID;

  bool operator==(const ParsedBucket&) const = default;
};

// One object of a bucket.
struct GCSBlob {
  std::string bucket;
  std::string name;

  bool operator==(const GCSBlob&) const = default;
};

// Every failure of the reports bucket client; what() is the message.
class PlayInsightsClientError : public std::exception {
 public:
  enum class Kind { badBucketUri, permission, transient, fatal };

  PlayInsightsClientError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }
  bool operator==(const PlayInsightsClientError& other) const {
    return kind_ == other.kind_ && message_ == other.message_;
  }

 private:
  Kind kind_;
  std::string message_;
};

std::string toString(PlayInsightsClientError::Kind kind);

// Pure helpers of the reports bucket: URIs, object names, status classes, the CSV choice and the
// CSV cache's key.
struct PlayInsightsGCS {
  PlayInsightsGCS() = delete;

  static const std::vector<PlayInsightsCategory>& allCategories();
  static std::string objectFolder(PlayInsightsCategory category);
  static std::string fileStem(PlayInsightsCategory category);
  static std::string preferredDimension(PlayInsightsCategory category);
  static std::string fallbackDimension(PlayInsightsCategory category);

  // Trimmed, then matched whole; throws badBucketUri quoting the text as received.
  static ParsedBucket parseBucket(const std::optional<std::string>& uri);
  // "<folder>/<stem>_<package>_<yyyymm>"
  static std::string objectPrefix(PlayInsightsCategory category, std::string_view packageName, std::string_view month);
  // 401, 403: permission; 429, 500, 502, 503, 504: transient; none for the rest.
  static std::optional<PlayInsightsClientError> classify(std::int64_t status, std::string message);
  // The preferred dimension's file, else the fallback's, else the first by name.
  static std::optional<GCSBlob> pickCsv(std::vector<GCSBlob> blobs, PlayInsightsCategory category);
  // SHA-1 of "<bucketUri>|<package>|<kind>|<month>" as 40 lower-case hex digits.
  static std::string cacheKey(std::string_view bucketUri, std::string_view packageName, std::string_view rawKind,
                              std::string_view month);
};

// Reads the reports bucket through the Cloud Storage JSON API with a caller's bearer token.
// Transient failures are tried three times with jittered waits of about 0.4 s and 0.8 s. Keeps
// nothing between calls.
class PlayInsightsGCSClient {
 public:
  // Waits the given seconds; returns early when the token is stopped. Cannot fail.
  using Sleeper = std::function<void(double seconds, std::stop_token stop)>;
  // A factor drawn from [0.75, 1.25].
  using Jitter = std::function<double()>;

  static constexpr std::chrono::seconds requestTimeout{30};
  static constexpr int maxAttempts = 3;
  static constexpr std::size_t detailCharacters = 500;

  // `storageBase` is the JSON API root, e.g. "https://storage.googleapis.com/storage/v1".
  PlayInsightsGCSClient(std::shared_ptr<HTTPTransport> transport, Sleeper sleeper, std::string storageBase,
                        Jitter jitter = randomJitter);

  static double randomJitter();

  // Every object of the report's prefix; the URI is checked before any request.
  std::vector<GCSBlob> listCsvs(const std::string& accessToken, const std::optional<std::string>& bucketUri,
                                PlayInsightsCategory category, const std::string& packageName,
                                const std::string& month, std::stop_token stop = {}) const;
  std::string download(const std::string& accessToken, const std::string& bucket, const std::string& objectName,
                       std::stop_token stop = {}) const;

  // One complete paginated listing, without retries.
  std::vector<GCSBlob> listObjects(const std::string& accessToken, const std::string& bucketName,
                                   const std::string& prefix, std::stop_token stop = {}) const;
  // One GET; a status below 400 gives the body.
  std::string get(const std::string& url, const std::string& accessToken, std::stop_token stop = {}) const;

 private:
  template <class Result, class Attempt>
  Result withRetries(const Attempt& attempt, std::stop_token stop) const;
  std::string bucketPath(const std::string& bucket) const;

  std::shared_ptr<HTTPTransport> transport_;
  Sleeper sleeper_;
  std::string storageBase_;
  Jitter jitter_;
};

}  // namespace tw
