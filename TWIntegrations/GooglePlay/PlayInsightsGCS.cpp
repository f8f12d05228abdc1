#include "TWIntegrations/GooglePlay/PlayInsightsGCS.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "TWCore/Regex.hpp"
#include "TWIntegrations/Google/GoogleAPIError.hpp"
#include "TWIntegrations/Google/GoogleText.hpp"

namespace tw {

namespace {

struct CategoryInfo {
  PlayInsightsCategory category;
  const char* raw;
  const char* folder;
  const char* stem;
  const char* preferred;
  const char* fallback;
};

constexpr CategoryInfo categoryTable[] = {
    {PlayInsightsCategory::installs, "installs", "stats/installs", "installs", "overview", "country"},
    {PlayInsightsCategory::ratings, "ratings", "stats/ratings", "ratings", "overview", "country"},
    {PlayInsightsCategory::acquisitions, "acquisitions", "stats/store_performance", "store_performance", "country",
     "traffic_source"},
};

const CategoryInfo& info(PlayInsightsCategory category) {
  for (const auto& entry : categoryTable)
    if (entry.category == category) return entry;
  return categoryTable[0];
}

PlayInsightsClientError transientError(std::string message) {
  return {PlayInsightsClientError::Kind::transient, std::move(message)};
}

}  // namespace

std::string toString(PlayInsightsCategory category) { return info(category).raw; }

std::optional<PlayInsightsCategory> playInsightsCategoryFromString(std::string_view text) {
  for (const auto& entry : categoryTable)
    if (text == entry.raw) return entry.category;
  return std::nullopt;
}

std::string toString(PlayInsightsClientError::Kind kind) {
  switch (kind) {
    case PlayInsightsClientError::Kind::badBucketUri: return "badBucketUri";
    case PlayInsightsClientError::Kind::permission: return "permission";
    case PlayInsightsClientError::Kind::transient: return "transient";
    case PlayInsightsClientError::Kind::fatal: return "fatal";
  }
  return "fatal";
}

// ---- Pure helpers -------------------------------------------------------------------------------

const std::vector<PlayInsightsCategory>& PlayInsightsGCS::allCategories() {
  static const std::vector<PlayInsightsCategory> all = {PlayInsightsCategory::installs, PlayInsightsCategory::ratings,
                                                        PlayInsightsCategory::acquisitions};
  return all;
}

std::string PlayInsightsGCS::objectFolder(PlayInsightsCategory category) { return info(category).folder; }
std::string PlayInsightsGCS::fileStem(PlayInsightsCategory category) { return info(category).stem; }
std::string PlayInsightsGCS::preferredDimension(PlayInsightsCategory category) { return info(category).preferred; }
std::string PlayInsightsGCS::fallbackDimension(PlayInsightsCategory category) { return info(category).fallback; }

ParsedBucket PlayInsightsGCS::parseBucket(const std::optional<std::string>& uri) {
  static const Regex pattern(R"(^gs://(pubsite_prod(?:_rev)?_(\d{10,25}))$)");
  const std::string given = uri.value_or("");
  const std::string trimmed = GoogleText::trimmedWhitespaceAndNewlines(given);
  std::optional<Regex::Match> match;
  try {
    match = pattern.search(trimmed);
  } catch (const RegexError&) {
    match.reset();
  }
  if (match) {
    auto name = match->group(trimmed, 1);
    auto digits = match->group(trimmed, 2);
    if (name && digits) return ParsedBucket{std::string(*name), std::string(*digits)};
  }
  throw PlayInsightsClientError(PlayInsightsClientError::Kind::badBucketUri,
                                "Bucket URI must match gs://pubsite_prod[_rev]_<digits>; got '" + given + "'");
}

std::string PlayInsightsGCS::objectPrefix(PlayInsightsCategory category, std::string_view packageName,
                                          std::string_view month) {
  return objectFolder(category) + "/" + fileStem(category) + "_" + std::string(packageName) + "_" + std::string(month);
}

std::optional<PlayInsightsClientError> PlayInsightsGCS::classify(std::int64_t status, std::string message) {
  switch (status) {
    case 401:
    case 403: return PlayInsightsClientError(PlayInsightsClientError::Kind::permission, std::move(message));
    case 429:
    case 500:
    case 502:
    case 503:
    case 504: return transientError(std::move(message));
    default: return std::nullopt;
  }
}

std::optional<GCSBlob> PlayInsightsGCS::pickCsv(std::vector<GCSBlob> blobs, PlayInsightsCategory category) {
  if (blobs.empty()) return std::nullopt;
  // std::string orders by unsigned bytes, which for UTF-8 is code-point order.
  std::stable_sort(blobs.begin(), blobs.end(), [](const GCSBlob& a, const GCSBlob& b) { return a.name < b.name; });
  for (const std::string& dimension : {preferredDimension(category), fallbackDimension(category)}) {
    const std::string ending = "_" + dimension + ".csv";
    for (const auto& blob : blobs)
      if (blob.name.ends_with(ending)) return blob;
  }
  return blobs.front();
}

std::string PlayInsightsGCS::cacheKey(std::string_view bucketUri, std::string_view packageName,
                                      std::string_view rawKind, std::string_view month) {
  std::string text;
  text.append(bucketUri).append("|").append(packageName).append("|").append(rawKind).append("|").append(month);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 0x0F]);
  }
  return out;
}

// ---- Client -------------------------------------------------------------------------------------

PlayInsightsGCSClient::PlayInsightsGCSClient(std::shared_ptr<HTTPTransport> transport, Sleeper sleeper,
                                             std::string storageBase, Jitter jitter)
    : transport_(std::move(transport)),
      sleeper_(std::move(sleeper)),
      storageBase_(std::move(storageBase)),
      jitter_(std::move(jitter)) {}

double PlayInsightsGCSClient::randomJitter() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.75, std::nextafter(1.25, 2.0))(engine);
}

std::string PlayInsightsGCSClient::bucketPath(const std::string& bucket) const {
  return storageBase_ + "/b/" + percentEncoded(bucket) + "/o";
}

std::string PlayInsightsGCSClient::get(const std::string& url, const std::string& accessToken,
                                       std::stop_token stop) const {
  HTTPRequest request;
  request.url = url;
  request.method = "GET";
  request.timeout = requestTimeout;
  request.headers.emplace_back("Authorization", "Bearer " + accessToken);
  HTTPResponse response;
  try {
    response = transport_->send(request, stop);
  } catch (const HTTPTransportError& error) {
    throw transientError("GCS network error: " + error.message());
  }
  if (response.status < 400) return std::move(response.body);

  std::string detail = GoogleAPIError::parse(response.body).value_or(GoogleText::bodyPrefix(response.body, detailCharacters));
  if (accessToken.size() >= 8) {
    for (auto at = detail.find(accessToken); at != std::string::npos; at = detail.find(accessToken, at)) {
      detail.replace(at, accessToken.size(), "<redacted>");
    }
  }
  std::string message = "HTTP " + GoogleText::decimal(response.status) + " from GCS: " + detail;
  if (auto classified = PlayInsightsGCS::classify(response.status, message)) throw *classified;
  throw PlayInsightsClientError(PlayInsightsClientError::Kind::fatal, std::move(message));
}

std::vector<GCSBlob> PlayInsightsGCSClient::listObjects(const std::string& accessToken, const std::string& bucketName,
                                                        const std::string& prefix, std::stop_token stop) const {
  std::vector<GCSBlob> result;
  std::set<std::string> usedTokens;
  const std::string firstPage = bucketPath(bucketName) + "?prefix=" + percentEncoded(prefix);
  std::string url = firstPage;
  for (;;) {
    const JSONValue page = GoogleText::objectOrEmpty(get(url, accessToken, stop));
    if (auto items = GoogleText::arrayOfObjects(page, "items")) {
      for (const auto& item : *items)
        if (auto name = GoogleText::text(item, "name")) result.push_back(GCSBlob{bucketName, *name});
    }
    auto next = GoogleText::text(page, "nextPageToken");
    if (!next || next->empty() || !usedTokens.insert(*next).second) return result;
    url = firstPage + "&pageToken=" + percentEncoded(*next);
  }
}

template <class Result, class Attempt>
Result PlayInsightsGCSClient::withRetries(const Attempt& attempt, std::stop_token stop) const {
  for (int number = 0;; ++number) {
    try {
      return attempt();
    } catch (const PlayInsightsClientError& error) {
      if (error.kind() != PlayInsightsClientError::Kind::transient || number >= maxAttempts - 1 ||
          stop.stop_requested()) {
        throw;
      }
    }
    const double factor = std::clamp(jitter_ ? jitter_() : 1.0, 0.75, 1.25);
    if (sleeper_) sleeper_(0.4 * std::pow(2.0, number) * factor, stop);
  }
}

std::vector<GCSBlob> PlayInsightsGCSClient::listCsvs(const std::string& accessToken,
                                                     const std::optional<std::string>& bucketUri,
                                                     PlayInsightsCategory category, const std::string& packageName,
                                                     const std::string& month, std::stop_token stop) const {
  const ParsedBucket bucket = PlayInsightsGCS::parseBucket(bucketUri);
  const std::string prefix = PlayInsightsGCS::objectPrefix(category, packageName, month);
  return withRetries<std::vector<GCSBlob>>([&] { return listObjects(accessToken, bucket.bucketName, prefix, stop); },
                                           stop);
}

std::string PlayInsightsGCSClient::download(const std::string& accessToken, const std::string& bucket,
                                            const std::string& objectName, std::stop_token stop) const {
  const std::string url = bucketPath(bucket) + "/" + percentEncoded(objectName) + "?alt=media";
  return withRetries<std::string>([&] { return get(url, accessToken, stop); }, stop);
}

}  // namespace tw
