#include "TWDomain/StoreSync/MetadataDivergence.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/DomainText.hpp"

namespace tw {

namespace {

// Equal once both are in canonical composed form.
bool canonicallyEqual(const std::string& a, const std::string& b) {
  if (a == b) return true;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return false;
  const icu::UnicodeString left = nfc->normalize(icu::UnicodeString::fromUTF8(a), status);
  const icu::UnicodeString right = nfc->normalize(icu::UnicodeString::fromUTF8(b), status);
  return U_SUCCESS(status) && left == right;
}

}  // namespace

std::string MetadataDivergence::normalized(const std::string& text) {
  if (DomainText::endsWith(text, "\r\n")) return text.substr(0, text.size() - 2);
  if (DomainText::endsWith(text, "\n")) return text.substr(0, text.size() - 1);
  return text;
}

std::map<std::string, std::string> MetadataDivergence::localFieldTable(
    const IosLocaleMetadata& listing, const std::optional<std::string>& privacyPolicyUrl) {
  return {{"name", listing.name.content},
          {"subtitle", listing.subtitle.content},
          {"description", listing.description.content},
          {"keywords", listing.keywords.content},
          {"promotional_text", listing.promotionalText.content},
          {"release_notes", listing.releaseNotes.content},
          {"support_url", listing.supportUrl.content},
          {"marketing_url", listing.marketingUrl.content},
          {"privacy_url", privacyPolicyUrl.value_or("")}};
}

std::vector<MetadataDivergence::Divergence> MetadataDivergence::compute(
    const std::string& locale, const std::optional<LocaleMetadata>& local,
    const std::optional<std::string>& privacyPolicyUrl, const std::optional<AscPullLast>& lastPull,
    const std::set<std::string>& acknowledged) {
  if (!lastPull || !local || !local->ios()) return {};
  auto pulled = lastPull->values.find(locale);
  if (pulled == lastPull->values.end()) return {};
  const auto table = localFieldTable(*local->ios(), privacyPolicyUrl);
  std::vector<Divergence> result;
  // std::map iterates its keys in code-point order.
  for (const auto& [field, storeText] : pulled->second) {
    auto localText = table.find(field);
    if (localText == table.end()) continue;
    Divergence divergence{locale, field, normalized(localText->second), normalized(storeText)};
    if (canonicallyEqual(divergence.local, divergence.pulled)) continue;
    if (acknowledged.contains(divergence.ackKey())) continue;
    result.push_back(std::move(divergence));
  }
  return result;
}

std::optional<std::string> MetadataDivergence::Divergence::adoptionProblem() const {
  if (field != "privacy_url") return std::nullopt;
  const std::string value = DomainText::trimWhitespaceAndNewlines(pulled);
  if (value.empty()) return TW_L("App Store Connect has no privacy URL to take — keep the local one", "Divergence");
  static const Regex scheme("^https?://");
  if (!scheme.matches(value)) return TW_L("App Store Connect's value is not an http(s) URL", "Divergence");
  return std::nullopt;
}

JSONValue MetadataDivergence::Divergence::json() const {
  const auto problem = adoptionProblem();
  return JSONValue::object({{"locale", locale},
                            {"field", field},
                            {"local", local},
                            {"pulled", pulled},
                            {"ackKey", ackKey()},
                            {"useAscValueBlocked", problem ? JSONValue(*problem) : JSONValue()}});
}

}  // namespace tw
