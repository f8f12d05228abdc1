#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/AppStoreConnect/ASCLenientJSON.hpp"
#include "TWIntegrations/AppStoreConnect/ASCWriteErrors.hpp"

namespace tw {

namespace {

using L = ASCLenientJSON;

ASCHTTPError failure(const ASCResponse& response) {
  return ASCHTTPError(response.status, ASCErrorDetail::fromBody(response.data));
}

}  // namespace

std::vector<AscAppInfo> ASCClient::fetchAppInfos(const std::string& token, const std::string& appId,
                                                 std::stop_token stop) const {
  const ASCResponse response = requestAppInfos(token, appId, stop);
  if (response.status == 404) return {};
  if (!L::isSuccess(response.status)) throw failure(response);
  std::vector<AscAppInfo> infos;
  for (const JSONValue& record : L::objects(L::topLevel(response.data), "data")) infos.push_back(AscAppInfo::fromRecord(record));
  return AscAppInfo::editableFirst(std::move(infos));
}

AscAgeRatingDeclarationRecord ASCClient::fetchAgeRatingDeclaration(const std::string& token, const std::string& appInfoId,
                                                                   std::stop_token stop) const {
  const ASCResponse response = requestAgeRatingDeclaration(token, appInfoId, stop);
  if (response.status == 404) throw ASCPushGateError(404, ASCWriteMessages::noAgeRatingDeclaration());
  if (!L::isSuccess(response.status)) throw failure(response);
  const JSONValue body = L::topLevel(response.data);
  const JSONValue& data = L::object(body, "data");
  const auto id = L::text(data, "id");
  if (!id || id->empty()) throw ASCPushGateError(502, std::string(ASCWriteMessages::emptyAgeRatingDeclarationId));
  return AscAgeRatingDeclarationRecord{*id, L::object(data, "attributes")};
}

AscAgeRatingDeclarationRecord ASCClient::ageRatingDeclarationFor(const std::string& token, const std::string& appId,
                                                                 std::stop_token stop) const {
  const std::vector<AscAppInfo> infos = fetchAppInfos(token, appId, stop);
  if (infos.empty()) throw ASCPushGateError(404, ASCWriteMessages::noAgeRatingDeclaration());
  return fetchAgeRatingDeclaration(token, infos.front().id, stop);
}

AgeRatingSubmitResponse ASCClient::submitAgeRating(const std::string& bundleId, const AgeRatingDeclaration& declaration,
                                                   const std::string& appId, Instant submittedAt,
                                                   std::stop_token stop) const {
  const std::string token = bearerToken();
  const auto ascAppId = appIdExact(token, bundleId, stop);
  if (!ascAppId) throw ASCPushGateError(404, ASCWriteMessages::noApp(bundleId));
  const std::string declarationId = ageRatingDeclarationFor(token, *ascAppId, stop).declarationId;

  const ASCResponse response =
      requestAgeRatingUpdate(token, declarationId, ageRatingUpdateBody(declarationId, declaration.attributes()), stop);
  if (response.status >= 400) throw ASCWritePassthroughError(response.status, "asc_patch_failed", ascResponseText(response.data));

  const JSONValue body = L::topLevel(response.data);
  const JSONValue& attributes = L::object(L::object(body, "data"), "attributes");
  AgeRatingSubmitResponse result;
  result.appId = appId;
  result.ascAppId = *ascAppId;
  result.declarationId = declarationId;
  result.ratingTier = ratingTierFromAttributes(attributes);
  result.submittedAt = submittedAt;
  for (const auto& [name, value] : *attributes.objectValue()) result.storedAttributes[name] = L::rendered(value);
  return result;
}

std::optional<std::string> ASCClient::fetchContentRightsDeclaration(const std::string& token, const std::string& appId,
                                                                    std::stop_token stop) const {
  const ASCResponse response = requestContentRights(token, appId, stop);
  if (response.status == 404) return std::nullopt;
  if (!L::isSuccess(response.status)) throw failure(response);
  return L::text(L::object(L::object(L::topLevel(response.data), "data"), "attributes"), "contentRightsDeclaration");
}

AppInformationSnapshot ASCClient::appInformationSnapshot(const std::string& bundleId, std::stop_token stop) const {
  const std::string token = bearerToken();
  const auto ascAppId = appIdExact(token, bundleId, stop);
  if (!ascAppId) throw ASCPushGateError(404, ASCWriteMessages::noApp(bundleId));
  AppInformationSnapshot snapshot;
  snapshot.ascAppID = *ascAppId;
  snapshot.contentRightsDeclaration = fetchContentRightsDeclaration(token, *ascAppId, stop);
  const std::vector<AscAppInfo> infos = fetchAppInfos(token, *ascAppId, stop);
  if (infos.empty()) return snapshot;
  const AscAppInfo& info = infos.front();
  const AscAgeRatingDeclarationRecord declaration = fetchAgeRatingDeclaration(token, info.id, stop);
  snapshot.appInfoID = info.id;
  snapshot.appStoreState = info.appStoreState;
  for (const auto& [name, value] : *declaration.attributes.objectValue()) {
    if (!value.isNull()) snapshot.ageRatingRaw[name] = L::rendered(value);
  }
  snapshot.ageRating = AgeRatingDeclaration::fromAttributes(declaration.attributes);
  return snapshot;
}

}  // namespace tw
