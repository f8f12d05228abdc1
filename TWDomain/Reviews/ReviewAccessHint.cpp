#include "TWDomain/Reviews/ReviewAccessHint.hpp"

#include "TWCore/Localization.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/StoreSync/StoreSetupFacts.hpp"

namespace tw {

namespace {

bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool isPermissionError(std::string_view lowercased) {
  return has(lowercased, "http 403") || has(lowercased, "permission_denied") ||
         has(lowercased, "insufficient permissions") || has(lowercased, "does not have permission");
}

std::optional<std::string> appStoreHint(std::string_view lowercased) {
  if (has(lowercased, "http 401")) {
    return TW_L("Apple rejected the App Store Connect key — it was revoked, or the issuer ID is wrong. Add the key "
                "again in Settings → Keys & credentials.",
                "Review access hint");
  }
  if (has(lowercased, "required_agreements") || has(lowercased, "agreement")) {
    return TW_L("An Apple agreement has expired. The Account Holder must accept it in App Store Connect → Business "
                "before Apple serves reviews again.",
                "Review access hint");
  }
  if (isPermissionError(lowercased)) {
    return TW_L("This App Store Connect key can't read customer reviews. Use a team key with the Admin role — "
                "Settings → Keys & credentials → Add App Store Connect key (.p8)…",
                "Review access hint");
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ReviewAccessHint::hint(std::string_view errorText, Store store,
                                                  const std::optional<std::string>& packageName) {
  const std::string lowercased = DomainText::asciiLowercased(errorText);
  if (store == Store::appStore) return appStoreHint(lowercased);
  // A disabled API also answers 403: the general Play hint says how to turn it on.
  if (!isPermissionError(lowercased) || PlayErrorHint::isApiDisabled(lowercased))
    return PlayErrorHint::hint(errorText, packageName);
  return TW_L("This service account can't read this app's reviews. In Play Console → Users and permissions, give it "
              "“View app information” and “Reply to reviews” for this app, then refresh.",
              "Review access hint");
}

}  // namespace tw
