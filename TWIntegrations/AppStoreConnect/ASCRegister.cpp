#include "TWIntegrations/AppStoreConnect/ASCRegister.hpp"

#include <charconv>

#include "TWCore/APICounter.hpp"
#include "TWIntegrations/AppStoreConnect/ASCBundleIDs.hpp"
#include "TWIntegrations/AppStoreConnect/ASCJWT.hpp"
#include "TWIntegrations/AppStoreConnect/ASCLenientJSON.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"

namespace tw {

namespace {

using L = ASCLenientJSON;

std::string decimalText(std::int64_t value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

AscRegisterError failure(const ASCResponse& response) {
  return AscRegisterError(response.status, ASCErrorDetail::fromBody(response.data));
}

// Length of a white-space or line-break code point at `text[at]` (reading forward), or 0.
std::size_t spaceAt(std::string_view text, std::size_t at) {
  const unsigned char c = static_cast<unsigned char>(text[at]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  static constexpr std::string_view wide[] = {
      "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
      "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
      "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
  };
  for (std::string_view space : wide)
    if (text.substr(at, space.size()) == space) return space.size();
  return 0;
}

}  // namespace

AscRegisterError::AscRegisterError(std::int64_t status, std::string detail)
    : status_(status), detail_(std::move(detail)), description_("ASC HTTP " + decimalText(status_) + ": " + detail_) {}

ASCRegister::ASCRegister(std::shared_ptr<HTTPTransport> transport, std::shared_ptr<APICounter> counter, Sleeper sleeper,
                         std::string apiBase, WallClock wall)
    : transport_(std::move(transport)),
      counter_(std::move(counter)),
      sleeper_(std::move(sleeper)),
      apiBase_(std::move(apiBase)),
      wall_(std::move(wall)) {}

std::string ASCRegister::trimmed(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t length = spaceAt(text, start);
    if (length == 0) break;
    start += length;
  }
  std::size_t end = text.size();
  while (end > start) {
    // Step back over one code point and test it.
    std::size_t begin = end - 1;
    while (begin > start && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
    const std::size_t length = spaceAt(text, begin);
    if (length == 0 || begin + length != end) break;
    end = begin;
  }
  return std::string(text.substr(start, end - start));
}

RegisterAscAppResult ASCRegister::registerApp(const std::string& keyPath, const std::string& bundleId,
                                              const std::string& name, std::stop_token stop) const {
  const AscKeyWrapper key = AscKeyWrapper::read(keyPath);
  const std::string token = ASCJWT::mintToken(key.keyID, key.issuerID, key.pem, wall_());
  std::string chosenName = trimmed(name);
  if (chosenName.empty()) chosenName = bundleId;
  const auto [recordId, existed] = ensureBundleId(token, bundleId, chosenName, stop);
  return RegisterAscAppResult{bundleId, recordId, existed, lookupAppId(token, bundleId, stop)};
}

std::pair<std::string, bool> ASCRegister::ensureBundleId(const std::string& token, const std::string& bundleId,
                                                         const std::string& name, std::stop_token stop) const {
  if (auto existing = lookupBundleId(token, bundleId, stop)) return {*existing, true};
  const JSONValue body = JSONValue::object(
      {{"data", JSONValue::object({{"type", "bundleIds"},
                                   {"attributes", JSONValue::object({{"identifier", bundleId},
                                                                     {"name", name},
                                                                     {"platform", "IOS"}})}})}});
  const ASCResponse response = send("POST", "/bundleIds", token, {}, body, stop);
  if (response.status == 200 || response.status == 201) {
    auto id = L::text(L::object(L::topLevel(response.data), "data"), "id");
    if (!id || id->empty()) throw AscRegisterError(response.status, "no bundle-id resource id in response");
    return {*id, false};
  }
  if (response.status == 409) {
    std::optional<std::string> existing;
    try {
      existing = lookupBundleId(token, bundleId, stop);
    } catch (const HTTPTransportError& error) {
      if (error.code() == HTTPTransportError::Code::cancelled) throw;
    } catch (const std::exception&) {
      // The 409 is the failure worth reporting.
    }
    if (existing) return {*existing, true};
    throw failure(response);
  }
  throw failure(response);
}

std::optional<std::string> ASCRegister::lookupBundleId(const std::string& token, const std::string& bundleId,
                                                       std::stop_token stop) const {
  const ASCResponse response = send("GET", "/bundleIds", token,
                                    {{"filter[identifier]", bundleId},
                                     {"limit", "200"},
                                     {"fields[bundleIds]", "identifier,name,platform"}},
                                    std::nullopt, stop);
  if (response.status != 200) throw failure(response);
  return pickResourceId(L::objects(L::topLevel(response.data), "data"), "identifier", bundleId);
}

std::optional<std::string> ASCRegister::lookupAppId(const std::string& token, const std::string& bundleId,
                                                    std::stop_token stop) const {
  const ASCResponse response =
      send("GET", "/apps", token, {{"filter[bundleId]", bundleId}, {"limit", "200"}}, std::nullopt, stop);
  if (response.status == 404) return std::nullopt;
  if (response.status != 200) throw failure(response);
  return pickResourceId(L::objects(L::topLevel(response.data), "data"), "bundleId", bundleId);
}

ASCResponse ASCRegister::send(const std::string& method, const std::string& path, const std::string& token,
                              const ASCQuery& query, const std::optional<JSONValue>& body, std::stop_token stop) const {
  std::string url = apiBase_ + path;
  if (!URLParts::parse(url)) throw AscRegisterError(0, "bad URL " + path);
  std::string encoded;
  for (const auto& item : query) {
    encoded += encoded.empty() ? "" : "&";
    encoded += percentEncoded(item.name, ",:") + "=" + percentEncoded(item.value, ",:");
  }
  if (!encoded.empty()) url += "?" + encoded;
  if (!URLParts::parse(url)) throw AscRegisterError(0, "bad URL " + path);

  HTTPRequest request;
  request.url = url;
  request.method = method;
  request.timeout = ASCClient::requestTimeout;
  request.headers.emplace_back("Authorization", "Bearer " + token);
  if (body) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = body->encoded(false);
  }
  // Registering twice is what a repeated POST risks: it goes again only when it surely never arrived.
  const auto policy = method == "POST" ? ASCClient::RetryPolicy::createOnce : ASCClient::RetryPolicy::standard;
  return ASCClient::sendWithRetry(
      counter_.get(), sleeper_,
      [&] {
        const HTTPResponse answer = transport_->send(request, stop);
        return ASCResponse{answer.status, answer.body};
      },
      policy, stop);
}

}  // namespace tw
