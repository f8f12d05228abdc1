#include "TWIntegrations/AppStoreConnect/ASCBundleIDs.hpp"

#include <algorithm>
#include <charconv>

#include "TWCore/SecretsRedactor.hpp"
#include "TWIntegrations/AppStoreConnect/ASCJWT.hpp"
#include "TWIntegrations/AppStoreConnect/ASCLenientJSON.hpp"
#include "TWIntegrations/AppStoreConnect/ASCText.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"

namespace tw {

namespace {

using L = ASCLenientJSON;

std::string decimal(std::int64_t value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

std::string utf8OrEmpty(std::string_view bytes) {
  return ASCText::isValidUTF8(bytes) ? std::string(bytes) : std::string();
}

// The answer as sorted compact JSON, slashes escaped as the platform writer does.
std::string responseText(const JSONValue& object) {
  try {
    return ASCText::escapingSlashes(object.encoded(false));
  } catch (const JSONEncodeError&) {
    return "<unwritable JSON>";
  }
}

const JSONValue* attributeOf(const JSONValue& record, std::string_view attribute) {
  const JSONValue* attributes = record["attributes"];
  return attributes == nullptr ? nullptr : (*attributes)[attribute];
}

}  // namespace

std::optional<std::string> pickResourceId(const std::vector<JSONValue>& records, std::string_view attribute,
                                          std::string_view wanted) {
  for (const JSONValue& record : records) {
    const JSONValue* value = attributeOf(record, attribute);
    if (value == nullptr || value->stringPointer() == nullptr || *value->stringPointer() != wanted) continue;
    return L::text(record, "id");
  }
  return std::nullopt;
}

BundleIDRegisterError::BundleIDRegisterError(std::int64_t status, std::string reason, std::string ascResponse)
    : status_(status), reason_(std::move(reason)), ascResponse_(std::move(ascResponse)) {
  description_ = "ASC HTTP " + decimal(status_) + ": " + reason_;
  if (const std::string extra = detail(); !extra.empty()) description_ += " — " + extra;
}

std::string BundleIDRegisterError::detail() const { return ASCErrorDetail::parse(ascResponse_).value_or(""); }

ASCBundleIDs::ASCBundleIDs(std::shared_ptr<HTTPTransport> transport, Sleeper sleeper, std::string apiBase, WallClock wall)
    : transport_(std::move(transport)),
      log_(TWLog::logger("asc-bundle-ids")),
      sleeper_(std::move(sleeper)),
      apiBase_(std::move(apiBase)),
      wall_(std::move(wall)) {}

bool ASCBundleIDs::isRetryableStatus(std::int64_t status) {
  return status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
}

HTTPRequest ASCBundleIDs::request(std::string url, const std::string& token) const {
  HTTPRequest request;
  request.url = std::move(url);
  request.headers.emplace_back("Authorization", "Bearer " + token);
  request.timeout = ASCClient::requestTimeout;
  return request;
}

RegisterBundleIdResult ASCBundleIDs::registerBundleId(const std::string& keyPath, const std::string& bundleId,
                                                      const std::optional<std::string>& name, std::stop_token stop) const {
  const AscKeyWrapper key = AscKeyWrapper::read(keyPath);
  const std::string token = ASCJWT::mintToken(key.keyID, key.issuerID, key.pem, wall_());
  const std::string chosenName = name.value_or(bundleId);

  if (auto existing = lookup(token, bundleId, stop)) return {bundleId, *existing, true};

  const JSONValue body = JSONValue::object(
      {{"data", JSONValue::object({{"type", "bundleIds"},
                                   {"attributes", JSONValue::object({{"identifier", bundleId},
                                                                     {"name", chosenName},
                                                                     {"platform", "IOS"}})}})}});
  const auto [status, answer] = postJSON(apiBase_ + "/bundleIds", token, body, stop);
  const std::string text = responseText(answer);
  if (status == 201) {
    auto id = L::text(L::object(answer, "data"), "id");
    if (!id || id->empty()) {
      throw BundleIDRegisterError(502, "App Store Connect returned 201 but no bundle-id resource id", text);
    }
    return {bundleId, *id, false};
  }
  if (status == 409) {
    log_->error("bundleIds POST 409 for {}: {}", bundleId, SecretsRedactor::redact(text));
    if (auto existing = lookup(token, bundleId, stop)) return {bundleId, *existing, true};
    throw BundleIDRegisterError(502, "asc_duplicate_but_lookup_failed", text);
  }
  throw BundleIDRegisterError(status >= 400 ? status : 502, "asc_register_failed", text);
}

std::optional<std::string> ASCBundleIDs::lookup(const std::string& token, const std::string& bundleId,
                                                std::stop_token stop) const {
  const std::string endpoint = apiBase_ + "/bundleIds";
  const std::string url = endpoint + "?filter%5Bidentifier%5D=" + percentEncoded(bundleId, ",:") +
                          "&limit=200&fields%5BbundleIds%5D=identifier,name,platform";
  if (!URLParts::parse(endpoint) || !URLParts::parse(url)) throw BundleIDRegisterError(0, "bad URL /bundleIds", "");
  ASCResponse response;
  try {
    response = withRetries([&] {
      const HTTPResponse answer = transport_->send(request(url, token), stop);
      return ASCResponse{answer.status, answer.body};
    }, false, stop);
  } catch (const std::exception& error) {
    log_->error("bundleIds lookup for {} failed after retries: {}", bundleId, SecretsRedactor::redact(error.what()));
    return std::nullopt;
  }
  if (response.status != 200) return std::nullopt;
  return pickResourceId(L::objects(L::topLevel(response.data), "data"), "identifier", bundleId);
}

std::pair<std::int64_t, JSONValue> ASCBundleIDs::postJSON(const std::string& url, const std::string& token,
                                                          const JSONValue& body, std::stop_token stop) const {
  if (!URLParts::parse(url)) throw BundleIDRegisterError(0, "bad URL " + url, "");
  HTTPRequest post = request(url, token);
  post.method = "POST";
  post.headers.emplace_back("Content-Type", "application/json");
  post.body = body.encoded(false);
  const ASCResponse response = withRetries([&] {
    const HTTPResponse answer = transport_->send(post, stop);
    return ASCResponse{answer.status, answer.body};
  }, true, stop);
  try {
    JSONValue parsed = JSONValue::parse(response.data);
    if (parsed.objectValue() != nullptr) return {response.status, std::move(parsed)};
  } catch (const JSONParseError&) {
  }
  return {response.status, JSONValue::object({{"raw", utf8OrEmpty(response.data)}})};
}

ASCResponse ASCBundleIDs::withRetries(const Attempt& attempt, bool createOnce, std::stop_token stop) const {
  double wait = 2.0;
  for (int index = 0;; ++index) {
    std::exception_ptr failure;
    try {
      const ASCResponse response = attempt();
      const bool retry = isRetryableStatus(response.status) && (!createOnce || response.status == 429);
      if (!retry) return response;
      failure = std::make_exception_ptr(
          BundleIDRegisterError(response.status, "asc_transient_error", utf8OrEmpty(response.data)));
    } catch (const HTTPTransportError& error) {
      if (error.code() == HTTPTransportError::Code::cancelled) throw;
      // A request that creates something may already have arrived: never send it twice then.
      if (createOnce && !error.requestSurelyNotSent()) throw;
      failure = std::current_exception();
    } catch (...) {
      if (createOnce) throw;
      failure = std::current_exception();
    }
    if (index + 1 >= ASCClient::maxAttempts) std::rethrow_exception(failure);
    if (stop.stop_requested()) throw HTTPTransportError(HTTPTransportError::Code::cancelled, "cancelled");
    if (sleeper_) sleeper_(wait, stop);
    wait *= 2;
  }
}

}  // namespace tw
