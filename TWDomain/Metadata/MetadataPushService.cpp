#include "TWDomain/Metadata/MetadataPushService.hpp"

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/LocaleMap.hpp"
#include "TWDomain/Metadata/MetadataStore.hpp"

namespace tw {

namespace fs = std::filesystem;

JSONValue MetadataPushResult::json() const {
  JSONValue::Array fieldList;
  for (const auto& field : fields) fieldList.emplace_back(field);
  JSONValue::Array findingList;
  try {
    for (const auto& finding : findings) findingList.push_back(finding.toJSON());
  } catch (const std::exception&) {
    findingList.clear();
  }
  return JSONValue::object({{"pushed", pushed},
                            {"platform", platform},
                            {"locale", locale},
                            {"fields", JSONValue(std::move(fieldList))},
                            {"findings", JSONValue(std::move(findingList))},
                            {"apiResponseId", apiResponseId ? JSONValue(*apiResponseId) : JSONValue()},
                            {"pushedAt", pushedAt ? JSONValue(ISODate::plain(*pushedAt)) : JSONValue()}});
}

// ---------------------------------------------------------------------------------------------

MetadataPushError MetadataPushError::unsupportedField(std::string key, std::string platform,
                                                      std::vector<std::string> supported) {
  MetadataPushError error(Kind::unsupportedField);
  error.key_ = std::move(key);
  error.platform_ = std::move(platform);
  error.supported_ = std::move(supported);
  error.describe();
  return error;
}

MetadataPushError MetadataPushError::noNonEmptyFields(std::string platform, std::string locale) {
  MetadataPushError error(Kind::noNonEmptyFields);
  error.platform_ = std::move(platform);
  error.locale_ = std::move(locale);
  error.describe();
  return error;
}

MetadataPushError MetadataPushError::precheckFailed(std::vector<ValidationFinding> findings) {
  MetadataPushError error(Kind::precheckFailed);
  error.findings_ = std::move(findings);
  error.describe();
  return error;
}

MetadataPushError MetadataPushError::playFieldError(std::string message) {
  MetadataPushError error(Kind::playFieldError);
  error.message_ = std::move(message);
  error.describe();
  return error;
}

MetadataPushError MetadataPushError::playPushFailed(std::string message) {
  MetadataPushError error(Kind::playPushFailed);
  error.message_ = std::move(message);
  error.describe();
  return error;
}

MetadataPushError MetadataPushError::unreadableField(std::string key, std::string detail) {
  MetadataPushError error(Kind::unreadableField);
  error.key_ = std::move(key);
  error.message_ = std::move(detail);
  error.describe();
  return error;
}

MetadataPushError MetadataPushError::noApplicationID() {
  MetadataPushError error(Kind::noApplicationID);
  error.describe();
  return error;
}

MetadataPushError MetadataPushError::noPlayCredentials() {
  MetadataPushError error(Kind::noPlayCredentials);
  error.describe();
  return error;
}

MetadataPushError MetadataPushError::noBundleID() {
  MetadataPushError error(Kind::noBundleID);
  error.describe();
  return error;
}

MetadataPushError MetadataPushError::noAscKey() {
  MetadataPushError error(Kind::noAscKey);
  error.describe();
  return error;
}

void MetadataPushError::describe() {
  switch (kind_) {
    case Kind::unsupportedField: {
      std::vector<std::string> sorted = supported_;
      std::sort(sorted.begin(), sorted.end());
      std::string list;
      for (const auto& key : sorted) list += (list.empty() ? "'" : ", '") + key + "'";
      description_ = DomainText::fill(
          TW_L("field '%@' is not pushable on %@ via the listings endpoint — supported keys: [%@]",
               "push error: field, platform, the supported keys"),
          {key_, platform_, list});
      break;
    }
    case Kind::noNonEmptyFields:
      description_ = DomainText::fill(TW_L("no non-empty fields to push for %@ locale '%@' — fill at least one field "
                                           "via the metadata tab before pushing",
                                           "push error: platform, locale"),
                                      {platform_, locale_});
      break;
    case Kind::precheckFailed:
      description_ = "metadata_precheck_failed";
      break;
    case Kind::playFieldError:
    case Kind::playPushFailed:
      description_ = message_;
      break;
    case Kind::unreadableField:
      description_ = DomainText::fill(
          TW_L("not pushed: %@ — re-save the %@ field as UTF-8 text and push again", "push error: detail, field"),
          {message_, key_});
      break;
    case Kind::noApplicationID:
      description_ = TW_L(
          "Android applicationId not found — set applicationId in android/app/build.gradle(.kts) before pushing",
          "push error");
      break;
    case Kind::noPlayCredentials:
      description_ = TW_L(
          "No Google Play service account is set up — choose its key file in Settings → Keys & credentials",
          "push error");
      break;
    case Kind::noBundleID:
      description_ = TW_L(
          "iOS bundle id not found — run `flutter create` or set PRODUCT_BUNDLE_IDENTIFIER in ios/Runner.xcodeproj",
          "push error");
      break;
    case Kind::noAscKey:
      description_ =
          TW_L("No App Store Connect API key is set up — add one in Settings → Keys & credentials", "push error");
      break;
  }
}

// ---------------------------------------------------------------------------------------------

const std::vector<std::string>& MetadataPushService::pushableKeys(Platform platform) {
  static const std::vector<std::string> android = {"title", "short", "full", "video"};
  static const std::vector<std::string> ios = {"description",      "keywords",    "marketing_url",
                                               "promotional_text", "support_url", "release_notes"};
  return platform == Platform::ios ? ios : android;
}

std::vector<std::pair<std::string, std::string>> MetadataPushService::pushableFields(
    const fs::path& projectRoot, Platform platform, const std::string& locale,
    const std::optional<std::vector<std::string>>& requested) {
  const auto& supported = pushableKeys(platform);
  // No requested keys, or an empty list, means every pushable key.
  const std::vector<std::string>& keys = requested && !requested->empty() ? *requested : supported;
  for (const auto& key : keys) {
    if (std::find(supported.begin(), supported.end(), key) == supported.end()) {
      throw MetadataPushError::unsupportedField(key, std::string(toString(platform)), supported);
    }
  }
  MetadataStore store(projectRoot);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& key : keys) {
    std::string text;
    try {
      text = MetadataStore::readFile(store.fieldPath(locale, key, platform));
    } catch (const MetadataError& error) {
      if (error.kind() == MetadataError::Kind::unreadable) throw MetadataPushError::unreadableField(key, error.message());
      text.clear();  // any other store error: the field counts as empty
    }
    if (DomainText::trimWhitespaceAndNewlines(text).empty()) continue;
    pairs.emplace_back(key, MetadataStore::trimTrailingNewlines(text));
  }
  return pairs;
}

MetadataPushResult MetadataPushService::push(const fs::path& projectRoot, Platform platform,
                                             const std::string& locale, const MetadataPushRequest& request,
                                             Instant now) const {
  const std::string platformText(toString(platform));
  const std::string mapped = platform == Platform::ios ? LocaleMap::ascLocale(locale) : locale;
  auto pairs = pushableFields(projectRoot, platform, mapped, request.fields);
  if (pairs.empty()) throw MetadataPushError::noNonEmptyFields(platformText, mapped);
  auto findings = CopyValidators::validateFields(pairs, platformText);
  if (CopyValidators::hasBlocker(findings)) throw MetadataPushError::precheckFailed(std::move(findings));

  MetadataPushResult result;
  result.platform = platformText;
  result.locale = mapped;
  for (const auto& [key, text] : pairs) result.fields.push_back(key);
  std::sort(result.fields.begin(), result.fields.end());
  result.findings = std::move(findings);
  if (request.dryRun) return result;

  if (platform == Platform::android) {
    std::optional<std::string> packageName = deps.androidApplicationId ? deps.androidApplicationId(projectRoot)
                                                                       : std::nullopt;
    if (!packageName || packageName->empty()) throw MetadataPushError::noApplicationID();
    if (!deps.playCredentialsConfigured || !deps.playCredentialsConfigured()) {
      throw MetadataPushError::noPlayCredentials();
    }
    if (!deps.pushPlayListing) throw MetadataPushError::playPushFailed("the Google Play client is not available");
    std::map<std::string, std::string> fields(pairs.begin(), pairs.end());
    std::string commitId;
    try {
      commitId = deps.pushPlayListing(*packageName, mapped, fields);
    } catch (const MetadataPushError&) {
      throw;
    } catch (const std::exception& error) {
      throw MetadataPushError::playPushFailed(error.what());
    }
    if (!commitId.empty()) result.apiResponseId = commitId;
    result.pushedAt = now;
  } else {
    std::optional<std::string> bundleId = deps.iosBundleId ? deps.iosBundleId(projectRoot) : std::nullopt;
    if (!bundleId || bundleId->empty()) throw MetadataPushError::noBundleID();
    if (!deps.ascKeyConfigured || !deps.ascKeyConfigured() || !deps.pushAscListing) throw MetadataPushError::noAscKey();
    // App Store Connect's own account of the write: the keys it took and its time.
    AscListingReceipt receipt = deps.pushAscListing(*bundleId, mapped, pairs);
    result.fields = std::move(receipt.fields);
    if (receipt.localizationId && !receipt.localizationId->empty()) result.apiResponseId = receipt.localizationId;
    result.pushedAt = receipt.pushedAt;
  }
  result.pushed = true;
  return result;
}

}  // namespace tw
