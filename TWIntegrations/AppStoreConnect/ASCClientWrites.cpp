#include <algorithm>
#include <set>

#include "TWIntegrations/AppStoreConnect/ASCBundleIDs.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/AppStoreConnect/ASCJWT.hpp"
#include "TWIntegrations/AppStoreConnect/ASCLenientJSON.hpp"
#include "TWIntegrations/AppStoreConnect/ASCWriteErrors.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"

namespace tw {

namespace {

using L = ASCLenientJSON;

ASCHTTPError writeFailure(const ASCResponse& response) {
  return ASCHTTPError(response.status, ASCErrorDetail::fromBody(response.data));
}

std::string replacingAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

// ---- Shared steps ---------------------------------------------------------------------------------

std::string ASCClient::bearerToken() const {
  const auto keyPath = resolveKeyPath();
  if (!keyPath) throw ASCPushGateError(400, std::string(ASCWriteMessages::noKey));
  const AscKeyWrapper key = AscKeyWrapper::read(*keyPath);
  return ASCJWT::mintToken(key.keyID, key.issuerID, key.pem, wall_());
}

std::optional<std::string> ASCClient::appIdExact(const std::string& token, const std::string& bundleId,
                                                 std::stop_token stop) const {
  const ASCResponse response = requestAppsByBundleId(token, bundleId, stop);
  if (response.status == 404) return std::nullopt;
  if (!L::isSuccess(response.status)) throw writeFailure(response);
  return pickResourceId(L::objects(L::topLevel(response.data), "data"), "bundleId", bundleId);
}

std::optional<std::string> ASCClient::editableVersionId(const std::string& token, const std::string& appId,
                                                        std::stop_token stop) const {
  return versionIdForMode(token, appId, "editable", stop);
}

std::optional<std::string> ASCClient::versionIdForMode(const std::string& token, const std::string& appId,
                                                       const std::string& mode, std::stop_token stop) const {
  const ASCResponse response = requestAppStoreVersionsShort(token, appId, stop);
  if (response.status != 200) return std::nullopt;
  const bool live = mode == "live";
  for (const JSONValue& version : parseVersionList(L::topLevel(response.data))) {
    const JSONValue* attributes = version["attributes"];
    const auto state = attributes == nullptr ? std::nullopt : L::text(*attributes, "appStoreState");
    const bool forSale = state == "READY_FOR_SALE";
    if (live ? forSale : !forSale) return L::text(version, "id");
  }
  return std::nullopt;
}

// ---- Localization push ------------------------------------------------------------------------------

const std::map<std::string, std::string>& ASCClient::localizationFieldMap() {
  static const std::map<std::string, std::string> map = {
      {"description", "description"},     {"keywords", "keywords"},     {"marketing_url", "marketingUrl"},
      {"promotional_text", "promotionalText"}, {"support_url", "supportUrl"}, {"release_notes", "whatsNew"},
  };
  return map;
}

ASCLocalizationPushOutcome ASCClient::pushLocalization(const std::string& bundleId, const std::string& locale,
                                                       const std::map<std::string, std::string>& fields,
                                                       std::stop_token stop) const {
  std::map<std::string, std::string> attributes;
  for (const auto& [name, value] : fields) {
    const auto it = localizationFieldMap().find(name);
    if (it == localizationFieldMap().end()) {
      throw ASCPushGateError(400, "field '" + name +
                                      "' is not pushable via appStoreVersionLocalizations — name/subtitle live on the "
                                      "parent apps resource and are not yet supported");
    }
    attributes[it->second] = value;
  }
  const std::string token = bearerToken();
  const auto appId = appIdExact(token, bundleId, stop);
  if (!appId) throw ASCPushGateError(404, ASCWriteMessages::noApp(bundleId));
  const auto versionId = editableVersionId(token, *appId, stop);
  if (!versionId) throw ASCPushGateError(404, ASCWriteMessages::noEditableVersion());
  const auto localization = localizationId(token, *versionId, locale, stop);
  if (!localization) throw ASCPushGateError(404, ASCWriteMessages::noLocalization(locale));

  const ASCResponse response =
      requestLocalizationUpdate(token, *localization, localizationUpdateBody(*localization, attributes), stop);
  if (response.status >= 400) throw ASCWritePassthroughError(response.status, "asc_patch_failed", ascResponseText(response.data));
  ASCLocalizationPushOutcome outcome;
  for (const auto& [name, value] : fields) outcome.fields.push_back(name);  // a map: already ascending
  outcome.localizationID = *localization;
  outcome.pushedAt = wall_();
  return outcome;
}

std::optional<std::string> ASCClient::localizationId(const std::string& token, const std::string& versionId,
                                                     const std::string& locale, std::stop_token stop) const {
  const ASCResponse response = requestLocalizations(token, versionId, stop);
  if (response.status != 200) return std::nullopt;
  for (const JSONValue& record : L::objects(L::topLevel(response.data), "data")) {
    const JSONValue* attributes = record["attributes"];
    if (attributes == nullptr || L::text(*attributes, "locale") != locale) continue;
    return L::text(record, "id");
  }
  return std::nullopt;
}

// ---- Reviews and replies ---------------------------------------------------------------------------------

std::vector<AscCustomerReview> ASCClient::listUnansweredReviews(const std::string& bundleId, int maxReviews,
                                                                std::stop_token stop) const {
  const std::string token = bearerToken();
  const auto appId = appIdExact(token, bundleId, stop);
  if (!appId) throw AscBundleIdNotRegistered(bundleId);

  const std::size_t limit = maxReviews > 0 ? static_cast<std::size_t>(maxReviews) : 0;
  std::vector<AscCustomerReview> reviews;
  std::set<std::string> followed;
  std::optional<ASCResponse> page = requestUnansweredReviews(token, *appId, stop);
  while (page) {
    if (page->status == 404) return reviews;
    if (!L::isSuccess(page->status)) throw writeFailure(*page);
    const JSONValue body = L::topLevel(page->data);
    for (const JSONValue& record : L::objects(body, "data")) {
      if (reviews.size() >= limit) break;
      reviews.push_back(AscCustomerReview::fromRecord(record));
    }
    if (reviews.size() >= limit) return reviews;
    const auto next = nextLink(body);
    if (!next) return reviews;
    page = requestNextPage(token, *next, followed, stop);
  }
  return reviews;
}

AscReviewReplyResponse ASCClient::replyToReview(const std::string& reviewId, const std::string& responseText,
                                                std::stop_token stop) const {
  const std::string token = bearerToken();
  const ASCResponse response = requestReviewResponse(token, reviewResponseBody(reviewId, responseText), stop);
  if (response.status >= 400) throw ASCWritePassthroughError(response.status, "asc_post_failed", ascResponseText(response.data));
  return AscReviewReplyResponse::fromAnswer(L::topLevel(response.data), reviewId, responseText);
}

// ---- Store icon and display types ---------------------------------------------------------------------------

std::optional<std::string> ASCClient::fetchStoreIcon(const std::string& bundleId, const std::string& mode,
                                                     std::stop_token stop) const {
  const std::string token = bearerToken();
  const auto appId = appIdExact(token, bundleId, stop);
  if (!appId) return std::nullopt;
  const auto versionId = versionIdForMode(token, *appId, mode, stop);
  if (!versionId) return std::nullopt;
  const ASCResponse response = requestStoreIcon(token, *versionId, stop);
  if (response.status != 200) return std::nullopt;
  const JSONValue body = L::topLevel(response.data);
  const JSONValue& icon = L::object(L::object(L::object(body, "data"), "attributes"), "storeIcon");
  const auto templateURL = L::text(icon, "templateUrl");
  if (!templateURL || templateURL->empty()) return std::nullopt;

  std::string url = *templateURL;
  url = replacingAll(url, "{w}", "1024");
  url = replacingAll(url, "{h}", "1024");
  url = replacingAll(url, "{c}", "bb");
  url = replacingAll(url, "{f}", "png");
  // The address comes from the answer: only an https download from a named host is made.
  const auto parts = URLParts::parse(url);
  if (!parts || parts->scheme != "https" || parts->host.empty()) return std::nullopt;

  HTTPRequest download;
  download.url = url;
  download.timeout = requestTimeout;
  download.followRedirects = true;  // the transport follows https redirects only
  const HTTPResponse image = transport_->send(download, stop);
  if (image.status != 200) return std::nullopt;
  return image.body;
}

std::optional<std::string> ASCClient::displayTypeForFolder(std::string_view folder) {
  for (const auto& [displayType, folderName] : IosStoreState::displayTypeTable()) {
    if (folderName == folder) return displayType;
  }
  return std::nullopt;
}

}  // namespace tw
