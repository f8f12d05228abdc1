#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/AppStoreConnect/ASCBundleIDs.hpp"

#include <algorithm>
#include <condition_variable>

#include "TWCore/APICounter.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"

namespace tw {

namespace {

bool isRetryableStatus(std::int64_t status) {
  return status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// A path that stays a path once appended to the base address: ASCII path characters only, no
// query or fragment, no dot segments, percent signs only as escapes.
bool isSafePath(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  static constexpr std::string_view allowed = "-._~!$&'()*+,;=:@/";
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       allowed.find(c) != std::string_view::npos;
    if (plain) continue;
    if (c == '%' && i + 2 < path.size() && isHex(path[i + 1]) && isHex(path[i + 2])) continue;
    return false;
  }
  std::size_t start = 1;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return path.find("//") == std::string_view::npos;
}

std::string encodedQuery(const ASCQuery& query) {
  std::string text;
  for (const auto& item : query) {
    if (!text.empty()) text += '&';
    text += percentEncoded(item.name, ",:") + "=" + percentEncoded(item.value, ",:");
  }
  return text;
}

void checkStop(const std::stop_token& stop) {
  if (stop.stop_requested()) throw HTTPTransportError(HTTPTransportError::Code::cancelled, "cancelled");
}

}  // namespace

ASCClient::ASCClient(std::shared_ptr<HTTPTransport> transport, std::shared_ptr<APICounter> counter,
                     std::filesystem::path cacheDir, KeyPathProvider keyPath, MonotonicClock monotonic, WallClock wall,
                     Sleeper sleeper, std::string apiBase)
    : log_(TWLog::logger("asc-client")),
      transport_(std::move(transport)),
      counter_(std::move(counter)),
      cacheDir_(std::move(cacheDir)),
      keyPath_(std::move(keyPath)),
      monotonic_(std::move(monotonic)),
      wall_(std::move(wall)),
      sleeper_(std::move(sleeper)),
      apiBase_(std::move(apiBase)) {
  if (auto parts = URLParts::parse(apiBase_)) apiHost_ = parts->host;
}

ASCClient::~ASCClient() = default;

double ASCClient::systemMonotonic() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Instant ASCClient::systemWall() { return std::chrono::system_clock::now(); }

void ASCClient::systemSleeper(double seconds, std::stop_token stop) {
  if (seconds <= 0 || stop.stop_requested()) return;
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, std::chrono::duration<double>(seconds), [] { return false; });
}

ASCClient::KeyPathProvider ASCClient::keyPathFromGlob(std::function<std::optional<std::string>()> glob) {
  return [glob = std::move(glob)]() -> std::optional<std::string> { return P8Keystore::resolveKeyPath(glob()); };
}

// ---- Requests -----------------------------------------------------------------------------------

HTTPRequest ASCClient::baseRequest(std::string url, const std::string& token) const {
  HTTPRequest request;
  request.url = std::move(url);
  request.headers.emplace_back("Authorization", "Bearer " + token);
  request.timeout = requestTimeout;
  return request;
}

ASCResponse ASCClient::call(const std::string& path, const std::string& token, const ASCQuery& query,
                            std::stop_token stop) const {
  const std::string joined = apiBase_ + path;
  if (!isSafePath(path) || !URLParts::parse(joined)) throw ASCHTTPError(0, "bad URL " + path);
  std::string url = joined;
  if (!query.empty()) url += "?" + encodedQuery(query);
  checkStop(stop);
  const HTTPResponse response = transport_->send(baseRequest(std::move(url), token), stop);
  return ASCResponse{response.status, response.body};
}

ASCResponse ASCClient::write(const std::string& method, const std::string& path, const std::string& token,
                             const std::string& body, std::stop_token stop) const {
  const std::string url = apiBase_ + path;
  if (!isSafePath(path) || !URLParts::parse(url)) throw ASCHTTPError(0, "bad URL " + path);
  HTTPRequest request = baseRequest(url, token);
  request.method = method;
  request.headers.emplace_back("Content-Type", "application/json");
  request.body = body;
  checkStop(stop);
  const HTTPResponse response = transport_->send(request, stop);
  return ASCResponse{response.status, response.body};
}

ASCResponse ASCClient::callURL(const std::string& url, const std::string& token, std::stop_token stop) const {
  if (!URLParts::parse(url)) throw ASCHTTPError(0, "bad URL " + url);
  checkStop(stop);
  const HTTPResponse response = transport_->send(baseRequest(url, token), stop);
  return ASCResponse{response.status, response.body};
}

ASCResponse ASCClient::sendWithRetry(APICounter* counter, const Sleeper& sleeper, const Attempt& attempt,
                                     RetryPolicy policy, std::stop_token stop) {
  const bool createOnce = policy == RetryPolicy::createOnce;
  double wait = 2.0;
  for (int index = 0;; ++index) {
    std::exception_ptr failure;
    ASCResponse response;
    try {
      response = attempt();
    } catch (const HTTPTransportError& error) {
      if (error.code() == HTTPTransportError::Code::cancelled) throw;
      if (createOnce && !error.requestSurelyNotSent()) throw;
      failure = std::current_exception();
    } catch (const ASCHTTPError& error) {
      if (createOnce && error.status() != 0) throw;  // status 0: the request was never formed
      failure = std::current_exception();
    } catch (...) {
      if (createOnce) throw;
      failure = std::current_exception();
    }
    if (!failure) {
      const bool retry = isRetryableStatus(response.status) && (!createOnce || response.status == 429);
      if (!retry) {
        if (counter != nullptr) counter->recordASC(1);
        return response;
      }
      failure = std::make_exception_ptr(ASCHTTPError(response.status, ""));
    }
    if (index + 1 >= maxAttempts) std::rethrow_exception(failure);
    if (sleeper) sleeper(wait, stop);
    wait *= 2;
  }
}

ASCResponse ASCClient::sendWithRetry(const Attempt& attempt, RetryPolicy policy, std::stop_token stop) const {
  return sendWithRetry(counter_.get(), sleeper_, attempt, policy, stop);
}

std::string ASCClient::pathSegment(std::string_view identifier) { return percentEncoded(identifier); }

ASCResponse ASCClient::retriedGet(std::string path, const std::string& token, ASCQuery query, std::stop_token stop) const {
  return sendWithRetry([&] { return call(path, token, query, stop); }, RetryPolicy::standard, stop);
}

ASCResponse ASCClient::retriedWrite(const char* method, std::string path, const std::string& token,
                                    const std::string& body, RetryPolicy policy, std::stop_token stop) const {
  return sendWithRetry([&] { return write(method, path, token, body, stop); }, policy, stop);
}

// ---- Endpoint requests ----------------------------------------------------------------------------

ASCResponse ASCClient::requestAppInfos(const std::string& token, const std::string& appId, std::stop_token stop) const {
  return retriedGet("/apps/" + pathSegment(appId) + "/appInfos", token,
                    {{"fields[appInfos]", "appStoreState,state"}, {"limit", "10"}}, stop);
}

ASCResponse ASCClient::requestAgeRatingDeclaration(const std::string& token, const std::string& appInfoId,
                                                   std::stop_token stop) const {
  return retriedGet("/appInfos/" + pathSegment(appInfoId) + "/ageRatingDeclaration", token, {}, stop);
}

ASCResponse ASCClient::requestAppsByBundleId(const std::string& token, const std::string& bundleId,
                                             std::stop_token stop) const {
  return retriedGet("/apps", token, {{"filter[bundleId]", bundleId}, {"limit", "200"}}, stop);
}

ASCResponse ASCClient::requestAgeRatingUpdate(const std::string& token, const std::string& declarationId,
                                              const std::string& body, std::stop_token stop) const {
  return retriedWrite("PATCH", "/ageRatingDeclarations/" + pathSegment(declarationId), token, body,
                      RetryPolicy::standard, stop);
}

ASCResponse ASCClient::requestContentRights(const std::string& token, const std::string& appId, std::stop_token stop) const {
  return retriedGet("/apps/" + pathSegment(appId), token, {{"fields[apps]", "contentRightsDeclaration"}}, stop);
}

ASCResponse ASCClient::requestBuildUploads(const std::string& token, const std::string& appId, std::stop_token stop) const {
  return retriedGet("/apps/" + pathSegment(appId) + "/buildUploads", token, {{"limit", "50"}}, stop);
}

ASCResponse ASCClient::requestTestFlightBuilds(const std::string& token, const std::string& appId,
                                               std::stop_token stop) const {
  return retriedGet("/builds", token,
                    {{"filter[app]", appId},
                     {"filter[preReleaseVersion.platform]", "IOS"},
                     {"limit", "10"},
                     {"sort", "-uploadedDate"},
                     {"fields[builds]", "version,uploadedDate,expirationDate,processingState,usesNonExemptEncryption,preReleaseVersion"},
                     {"include", "preReleaseVersion"},
                     {"fields[preReleaseVersions]", "version"}},
                    stop);
}

ASCResponse ASCClient::requestAppStoreVersions(const std::string& token, const std::string& appId,
                                               std::stop_token stop) const {
  return retriedGet("/apps/" + pathSegment(appId) + "/appStoreVersions", token,
                    {{"limit", "50"},
                     {"fields[appStoreVersions]", "versionString,appStoreState,releaseType,createdDate,earliestReleaseDate"}},
                    stop);
}

ASCResponse ASCClient::requestLocalizationLocales(const std::string& token, const std::string& versionId,
                                                  std::stop_token stop) const {
  return retriedGet("/appStoreVersions/" + pathSegment(versionId) + "/appStoreVersionLocalizations", token,
                    {{"limit", "200"}, {"fields[appStoreVersionLocalizations]", "locale"}}, stop);
}

ASCResponse ASCClient::requestScreenshotDisplayTypes(const std::string& token, const std::string& versionId,
                                                     std::stop_token stop) const {
  return retriedGet("/appStoreVersions/" + pathSegment(versionId) + "/appStoreVersionLocalizations", token,
                    {{"limit", "200"}, {"include", "appScreenshotSets"}, {"fields[appScreenshotSets]", "screenshotDisplayType"}},
                    stop);
}

ASCResponse ASCClient::requestScreenshotsOfSet(const std::string& token, const std::string& setId,
                                               std::stop_token stop) const {
  return retriedGet("/appScreenshotSets/" + pathSegment(setId) + "/appScreenshots", token,
                    {{"limit", "20"}, {"fields[appScreenshots]", "fileName,assetDeliveryState"}}, stop);
}

ASCResponse ASCClient::requestLocalizations(const std::string& token, const std::string& versionId,
                                            std::stop_token stop) const {
  return requestLocalizationLocales(token, versionId, stop);
}

ASCResponse ASCClient::requestScreenshotSetsOfLocalization(const std::string& token, const std::string& localizationId,
                                                           std::stop_token stop) const {
  return retriedGet("/appStoreVersionLocalizations/" + pathSegment(localizationId) + "/appScreenshotSets", token,
                    {{"limit", "200"}, {"fields[appScreenshotSets]", "screenshotDisplayType"}}, stop);
}

ASCResponse ASCClient::requestScreenshotOrderUpdate(const std::string& token, const std::string& setId,
                                                    const std::string& body, std::stop_token stop) const {
  return retriedWrite("PATCH", "/appScreenshotSets/" + pathSegment(setId) + "/relationships/appScreenshots", token, body,
                      RetryPolicy::standard, stop);
}

ASCResponse ASCClient::requestAppStoreVersionsShort(const std::string& token, const std::string& appId,
                                                    std::stop_token stop) const {
  return retriedGet("/apps/" + pathSegment(appId) + "/appStoreVersions", token,
                    {{"limit", "50"}, {"fields[appStoreVersions]", "versionString,appStoreState,createdDate"}}, stop);
}

ASCResponse ASCClient::requestLocalizationUpdate(const std::string& token, const std::string& localizationId,
                                                 const std::string& body, std::stop_token stop) const {
  return retriedWrite("PATCH", "/appStoreVersionLocalizations/" + pathSegment(localizationId), token, body,
                      RetryPolicy::standard, stop);
}

ASCResponse ASCClient::requestReviewResponse(const std::string& token, const std::string& body, std::stop_token stop) const {
  // Creates a response: never sent twice unless the first surely did not arrive.
  return retriedWrite("POST", "/customerReviewResponses", token, body, RetryPolicy::createOnce, stop);
}

ASCResponse ASCClient::requestStoreIcon(const std::string& token, const std::string& versionId, std::stop_token stop) const {
  return retriedGet("/appStoreVersions/" + pathSegment(versionId), token, {{"fields[appStoreVersions]", "storeIcon"}}, stop);
}

ASCResponse ASCClient::requestUnansweredReviews(const std::string& token, const std::string& appId,
                                                std::stop_token stop) const {
  return retriedGet("/apps/" + pathSegment(appId) + "/customerReviews", token,
                    {{"limit", "50"}, {"sort", "-createdDate"}, {"exists[publishedResponse]", "false"}}, stop);
}

std::optional<std::string> ASCClient::nextLink(const JSONValue& page) {
  const JSONValue* links = page["links"];
  const JSONValue* next = links == nullptr ? nullptr : (*links)["next"];
  if (next == nullptr || next->stringPointer() == nullptr) return std::nullopt;
  return *next->stringPointer();
}

bool ASCClient::acceptsNextLink(const std::string& link, std::set<std::string>& followed) const {
  const auto parts = URLParts::parse(link);
  if (!parts || parts->scheme != "https" || apiHost_.empty() || parts->host != apiHost_) return false;
  return followed.insert(link).second;
}

std::optional<ASCResponse> ASCClient::requestNextPage(const std::string& token, const std::string& link,
                                                      std::set<std::string>& followed, std::stop_token stop) const {
  if (!acceptsNextLink(link, followed)) return std::nullopt;
  return sendWithRetry([&] { return callURL(link, token, stop); }, RetryPolicy::standard, stop);
}

// ---- Bodies -----------------------------------------------------------------------------------------

std::string ASCClient::ageRatingUpdateBody(const std::string& declarationId, const JSONValue& attributes) {
  return JSONValue::object({{"data", JSONValue::object({{"type", "ageRatingDeclarations"},
                                                        {"id", declarationId},
                                                        {"attributes", attributes}})}})
      .encoded(false);
}

std::string ASCClient::screenshotOrderBody(const std::vector<std::string>& screenshotIds) {
  JSONValue::Array data;
  for (const auto& id : screenshotIds) data.push_back(JSONValue::object({{"type", "appScreenshots"}, {"id", id}}));
  return JSONValue::object({{"data", JSONValue(std::move(data))}}).encoded(false);
}

std::string ASCClient::localizationUpdateBody(const std::string& localizationId,
                                              const std::map<std::string, std::string>& attributes) {
  JSONValue::Object fields;
  for (const auto& [name, value] : attributes) fields.emplace(name, value);
  return JSONValue::object({{"data", JSONValue::object({{"type", "appStoreVersionLocalizations"},
                                                        {"id", localizationId},
                                                        {"attributes", JSONValue(std::move(fields))}})}})
      .encoded(false);
}

std::string ASCClient::reviewResponseBody(const std::string& reviewId, const std::string& responseBody) {
  const JSONValue review = JSONValue::object(
      {{"data", JSONValue::object({{"type", "customerReviews"}, {"id", reviewId}})}});
  return JSONValue::object({{"data", JSONValue::object({{"type", "customerReviewResponses"},
                                                        {"attributes", JSONValue::object({{"responseBody", responseBody}})},
                                                        {"relationships", JSONValue::object({{"review", review}})}})}})
      .encoded(false);
}

// ---- Shared readings -----------------------------------------------------------------------------------

std::vector<JSONValue> ASCClient::parseVersionList(const JSONValue& response) {
  const JSONValue* data = response["data"];
  const JSONValue::Array* entries = data == nullptr ? nullptr : data->arrayValue();
  if (entries == nullptr) return {};
  for (const JSONValue& entry : *entries)
    if (entry.objectValue() == nullptr) return {};
  auto sortKey = [](const JSONValue& entry) -> std::string {
    const JSONValue* attributes = entry["attributes"];
    const JSONValue* created = attributes == nullptr ? nullptr : (*attributes)["createdDate"];
    const std::string* text = created == nullptr ? nullptr : created->stringPointer();
    return text == nullptr ? std::string() : *text;
  };
  std::vector<std::pair<std::string, const JSONValue*>> keyed;
  for (const JSONValue& entry : *entries) keyed.emplace_back(sortKey(entry), &entry);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<JSONValue> sorted;
  for (const auto& [key, entry] : keyed) sorted.push_back(*entry);
  return sorted;
}

std::optional<std::string> ASCClient::pickExactId(const std::vector<JSONValue>& resources, std::string_view attribute,
                                                  std::string_view wanted) {
  // Only an exact match counts: taking the first record when none carries the attribute could
  // act on another app.
  return pickResourceId(resources, attribute, wanted);
}

}  // namespace tw
