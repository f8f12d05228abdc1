#include <algorithm>
#include <array>
#include <set>

#include "TWCore/AtomicFile.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/AppStoreConnect/ASCLenientJSON.hpp"
#include "TWIntegrations/AppStoreConnect/ASCWriteErrors.hpp"

namespace tw {

namespace {

using L = ASCLenientJSON;

ASCHTTPError screenshotFailure(const ASCResponse& response) {
  return ASCHTTPError(response.status, ASCErrorDetail::fromBody(response.data));
}

bool isClosedState(const std::optional<std::string>& state) {
  static const std::array<std::string_view, 6> closed = {
      "READY_FOR_SALE",          "REPLACED_WITH_NEW_VERSION", "REMOVED_FROM_SALE", "DEVELOPER_REMOVED_FROM_SALE",
      "PREORDER_READY_FOR_SALE", "NOT_APPLICABLE",
  };
  const std::string value = state.value_or("");
  return std::find(closed.begin(), closed.end(), value) != closed.end();
}

}  // namespace

// ---- Screenshot sets ---------------------------------------------------------------------------------

AscScreenshotSetListing ASCClient::listScreenshotSets(const std::string& bundleId, std::stop_token stop) {
  const std::string token = bearerToken();
  std::optional<std::string> appId;
  if (auto cached = cachedState(bundleId); cached && cached->appId && !cached->appId->empty()) appId = cached->appId;
  if (!appId) appId = appIdExact(token, bundleId, stop);
  if (!appId) throw ASCPushGateError(404, ASCWriteMessages::noApp(bundleId));
  const auto version = screenshotCheckVersion(fetchScreenshotVersions(token, *appId, stop));
  if (!version) throw ASCPushGateError(404, ASCWriteMessages::noScreenshotVersion(bundleId));
  return AscScreenshotSetListing{version->versionId, fetchScreenshotSets(token, version->versionId, stop)};
}

std::vector<AscScreenshot> ASCClient::listScreenshots(const std::string& setId, std::stop_token stop) const {
  const std::string token = bearerToken();
  return fetchScreenshots(token, setId, stop);
}

void ASCClient::reorderScreenshots(const std::string& setId, const std::vector<std::string>& screenshotIds,
                                   std::stop_token stop) const {
  const std::string token = bearerToken();
  patchScreenshotOrder(token, setId, screenshotIds, stop);
}

std::vector<AppStoreVersion> ASCClient::fetchScreenshotVersions(const std::string& token, const std::string& appId,
                                                                std::stop_token stop) const {
  const ASCResponse response = requestAppStoreVersionsShort(token, appId, stop);
  if (response.status == 404) return {};
  if (!L::isSuccess(response.status)) throw screenshotFailure(response);
  std::vector<AppStoreVersion> versions;
  for (const JSONValue& record : L::objects(L::topLevel(response.data), "data")) {
    versions.push_back(parseScreenshotVersion(record));
  }
  std::stable_sort(versions.begin(), versions.end(), [](const AppStoreVersion& a, const AppStoreVersion& b) {
    if (!b.createdDate) return a.createdDate.has_value();
    if (!a.createdDate) return false;
    return *a.createdDate > *b.createdDate;
  });
  return versions;
}

std::optional<AppStoreVersion> ASCClient::screenshotCheckVersion(const std::vector<AppStoreVersion>& versions) {
  for (const AppStoreVersion& version : versions) {
    if (!isClosedState(version.appStoreState)) return version;
  }
  return std::nullopt;
}

AppStoreVersion ASCClient::parseScreenshotVersion(const JSONValue& record) {
  const JSONValue& attributes = L::object(record, "attributes");
  AppStoreVersion version;
  if (const JSONValue* id = record["id"]; id != nullptr && !id->isNull()) version.versionId = L::rendered(*id);
  version.versionString = L::text(attributes, "versionString");
  version.appStoreState = L::text(attributes, "appStoreState");
  version.createdDate = L::instant(attributes, "createdDate");
  return version;
}

std::vector<AscScreenshotSet> ASCClient::fetchScreenshotSets(const std::string& token, const std::string& versionId,
                                                             std::stop_token stop) const {
  const ASCResponse localizations = requestLocalizations(token, versionId, stop);
  if (!L::isSuccess(localizations.status)) throw screenshotFailure(localizations);
  std::vector<AscScreenshotSet> sets;
  for (const JSONValue& localization : L::objects(L::topLevel(localizations.data), "data")) {
    const auto localizationId = L::text(localization, "id");
    if (!localizationId) continue;
    const std::string locale = L::text(L::object(localization, "attributes"), "locale").value_or("?");
    const ASCResponse setsPage = requestScreenshotSetsOfLocalization(token, *localizationId, stop);
    if (!L::isSuccess(setsPage.status)) throw screenshotFailure(setsPage);
    for (const JSONValue& set : L::objects(L::topLevel(setsPage.data), "data")) {
      const auto setId = L::text(set, "id");
      if (!setId) continue;
      AscScreenshotSet entry;
      entry.id = *setId;
      entry.displayType = L::text(L::object(set, "attributes"), "screenshotDisplayType").value_or("?");
      entry.locale = locale;
      entry.screenshots = fetchScreenshots(token, *setId, stop);
      sets.push_back(std::move(entry));
    }
  }
  return sets;
}

std::vector<AscScreenshot> ASCClient::fetchScreenshots(const std::string& token, const std::string& setId,
                                                       std::stop_token stop) const {
  std::vector<AscScreenshot> screenshots;
  std::set<std::string> followed;
  std::optional<ASCResponse> page = requestScreenshotsOfSet(token, setId, stop);
  for (int pageNumber = 0; page; ++pageNumber) {
    if (!L::isSuccess(page->status)) throw screenshotFailure(*page);
    const JSONValue body = L::topLevel(page->data);
    for (const JSONValue& record : L::objects(body, "data")) {
      const auto id = L::text(record, "id");
      if (!id) continue;
      const JSONValue& attributes = L::object(record, "attributes");
      AscScreenshot screenshot;
      screenshot.id = *id;
      screenshot.fileName = L::text(attributes, "fileName").value_or("");
      if (const JSONValue* delivery = attributes["assetDeliveryState"]) {
        screenshot.assetDeliveryState =
            delivery->stringPointer() != nullptr ? std::optional<std::string>(*delivery->stringPointer())
                                                 : L::text(*delivery, "state");
      }
      screenshots.push_back(std::move(screenshot));
    }
    if (pageNumber + 1 >= maxScreenshotPages) break;
    const auto next = nextLink(body);
    if (!next) break;
    page = requestNextPage(token, *next, followed, stop);
  }
  return screenshots;
}

void ASCClient::patchScreenshotOrder(const std::string& token, const std::string& setId,
                                     const std::vector<std::string>& screenshotIds, std::stop_token stop) const {
  const ASCResponse response = requestScreenshotOrderUpdate(token, setId, screenshotOrderBody(screenshotIds), stop);
  if (response.status >= 400) throw ASCWritePassthroughError(response.status, "asc_patch_failed", ascResponseText(response.data));
}

// ---- Stored state -----------------------------------------------------------------------------------------

void ASCClient::updateStoredState(const std::string& bundleId, const std::function<void(IosStoreState&)>& change) {
  std::lock_guard updates(storedStateMutex_);
  IosStoreState state = cachedState(bundleId).value_or(IosStoreState::placeholder(bundleId, true));
  if (change) change(state);
  state.cachedFromDisk = false;
  updateCachedState(bundleId, state);
  try {
    AtomicFile::write(state.encodedSidecar(), sidecarPath(bundleId));
  } catch (const std::exception& error) {
    log_->error("asc-cache sidecar update failed for {}: {}", bundleId, error.what());
  }
}

}  // namespace tw
