// The Apple logins: the App Store Connect key and the signing certificates and profiles.
#include <algorithm>
#include <cmath>
#include <map>

#include "TWCore/Localization.hpp"
#include "TWDomain/Doctor/LoginProbeEngine.hpp"

namespace tw {

namespace {

LoginAction ascKeysAction() {
  return {LoginAction::Kind::url, TW_L("App Store Connect API keys", "Login action"),
          "https://appstoreconnect.apple.com/access/integrations/api"};
}

// The message Apple puts in an error body, else the body itself, shortened.
std::string ascErrorSummary(const std::string& body) {
  try {
    const JSONValue json = JSONValue::parse(body);
    const JSONValue* errors = json["errors"];
    if (errors && errors->arrayValue() && !errors->arrayValue()->empty()) {
      const JSONValue& first = errors->arrayValue()->front();
      for (const char* key : {"detail", "title"})
        if (const JSONValue* text = first[key]; text && text->stringPointer()) return *text->stringPointer();
    }
  } catch (...) {
  }
  return loginTextPrefix(body, 300);
}

struct SigningEntry {
  Instant expiresAt{};
  bool certificate = true;
};

void keepLatest(std::map<std::string, SigningEntry>& table, const std::string& name, Instant expiresAt,
                bool certificate) {
  auto found = table.find(name);
  if (found == table.end() || expiresAt > found->second.expiresAt) table[name] = {expiresAt, certificate};
}

std::string counted(std::size_t count, const std::string& one, const std::string& many) {
  return count == 1 ? "1 " + one : std::to_string(count) + " " + many;
}

}  // namespace

LoginItem LoginProbeEngine::ascKeyItem() const {
  LoginItem item = loginItemBase("asc_key", TW_L("App Store Connect API key", "Login item"), "Apple");
  item.state = LoginState::ok;
  item.actions = {ascKeysAction()};
  if (deps_.ascKeyGlob.empty()) {
    item.state = LoginState::notSetUp;
    item.summary = TW_L("not configured", "Login summary");
    item.detail = TW_L("Add it in Settings → Keys & credentials → Add App Store Connect key (.p8)…", "Login detail");
    return item;
  }
  if (!deps_.ascKeyPath) {
    item.state = LoginState::renew;
    item.summary = TW_L("no key file matches the glob", "Login summary");
    item.detail = TW_L("Configured: ", "Login detail") + deps_.ascKeyGlob;
    return item;
  }
  AscKeyWrapper key;
  try {
    key = P8Keystore::readWrapper(*deps_.ascKeyPath);
  } catch (const std::exception& error) {
    item.state = LoginState::renew;
    item.summary = TW_L("key file invalid", "Login summary");
    item.detail = error.what();
    return item;
  }
  item.account = "key " + key.keyID;
  ASCPing answer;
  try {
    if (!deps_.pingASC) throw std::runtime_error(TW_L("App Store Connect is not available", "Login detail"));
    answer = deps_.pingASC(key);
  } catch (const std::exception& error) {
    item.state = LoginState::unverified;
    item.summary = TW_L("couldn't reach Apple — not verified", "Login summary");
    item.detail = error.what();
    return item;
  }
  const std::string body = ascErrorSummary(answer.body);
  const std::string status = std::to_string(answer.status);
  if (answer.status >= 200 && answer.status <= 299) {
    item.expiry = LoginExpiryKind::never;
    item.summary = TW_L("key valid · API keys don't expire (until revoked)", "Login summary");
    return item;
  }
  item.detail = body;
  if (answer.status == 401) {
    item.state = LoginState::renew;
    item.summary = TW_L("Apple rejected the key — revoked, or wrong issuer ID", "Login summary");
  } else if (answer.status == 403 && answer.body.find("REQUIRED_AGREEMENTS") != std::string::npos) {
    item.state = LoginState::renew;
    item.summary = TW_L("an Apple agreement expired — accept it in App Store Connect", "Login summary");
    item.detail = TW_L("Apple blocks every API call until the Account Holder accepts the updated Program License "
                       "Agreement (also after a membership renewal lapses). ",
                       "Login detail") +
                  body;
    item.actions.push_back({LoginAction::Kind::url, TW_L("Agreements (Business)", "Login action"),
                            "https://appstoreconnect.apple.com/business"});
  } else if (answer.status == 403) {
    item.state = LoginState::renew;
    item.summary = TW_L("key lacks access — check its role", "Login summary");
  } else if (answer.status == 429) {
    item.state = LoginState::unverified;
    item.summary = TW_L("rate limited — not verified", "Login summary");
  } else if (answer.status >= 500) {
    item.state = LoginState::unverified;
    item.summary = TW_L("Apple error ", "Login summary") + status + TW_L(" — not verified", "Login summary");
  } else {
    item.state = LoginState::unverified;
    item.summary = TW_L("unexpected HTTP ", "Login summary") + status + TW_L(" — not verified", "Login summary");
  }
  return item;
}

LoginItem LoginProbeEngine::appleSigningItem() const {
  const Instant now = currentTime();
  LoginItem item = loginItemBase("apple_signing", TW_L("Apple signing (certificates + profiles)", "Login item"), "Apple");
  item.actions = {{LoginAction::Kind::url, TW_L("Certificates", "Login action"),
                   "https://developer.apple.com/account/resources/certificates/list"},
                  {LoginAction::Kind::url, TW_L("Profiles", "Login action"),
                   "https://developer.apple.com/account/resources/profiles/list"}};

  std::map<std::string, SigningEntry> table;
  if (deps_.signingCertificates)
    for (const SigningCertificate& certificate : deps_.signingCertificates())
      keepLatest(table, certificate.name, certificate.expiresAt, true);
  const std::optional<CertState> state = deps_.certState ? deps_.certState() : std::nullopt;
  if (state && state->items.arrayValue()) {
    for (const JSONValue& entry : *state->items.arrayValue()) {
      const JSONValue* kind = entry["kind"];
      const JSONValue* label = entry["label"];
      const JSONValue* expires = entry["expires_at"];
      if (!kind || kind->stringValue() != std::optional<std::string>("provisioning_profile") || !label ||
          !label->stringPointer() || !expires || !expires->stringPointer())
        continue;
      if (std::optional<Instant> date = ISODate::parse(*expires->stringPointer()))
        keepLatest(table, *label->stringPointer(), *date, false);
    }
  }

  std::vector<std::pair<std::string, SigningEntry>> current;
  for (const auto& [name, entry] : table)
    if (entry.expiresAt > now - std::chrono::seconds(2'592'000)) current.emplace_back(name, entry);
  if (current.empty()) {
    item.state = state || !table.empty() ? LoginState::notSetUp : LoginState::unverified;
    item.summary = state || !table.empty() ? TW_L("no current signing certificates or profiles", "Login summary")
                                           : TW_L("signing sweep not available yet", "Login summary");
    return item;
  }

  const auto soonest = std::min_element(current.begin(), current.end(), [](const auto& a, const auto& b) {
    return a.second.expiresAt < b.second.expiresAt;
  });
  const auto certificates = static_cast<std::size_t>(
      std::count_if(current.begin(), current.end(), [](const auto& entry) { return entry.second.certificate; }));
  const std::size_t profiles = current.size() - certificates;
  item.expiry = LoginExpiryKind::exact;
  item.expiresAt = soonest->second.expiresAt;
  item.account = soonest->first;
  const auto daysLeft = static_cast<long long>(
      std::floor(std::chrono::duration<double>(soonest->second.expiresAt - now).count() / 86400.0));
  std::vector<std::string> expired;
  for (const auto& [name, entry] : current)
    if (entry.expiresAt < now) expired.push_back(name);
  std::sort(expired.begin(), expired.end());

  if (expired.size() == 1) {
    item.state = LoginState::renew;
    item.summary = expired.front() + TW_L(" expired", "Login summary");
  } else if (expired.size() > 1) {
    item.state = LoginState::renew;
    item.summary = std::to_string(expired.size()) + TW_L(" expired", "Login summary");
  } else if (daysLeft > 30) {
    item.state = LoginState::ok;
    item.summary = counted(certificates, TW_L("cert", "Login summary"), TW_L("certs", "Login summary")) + " + " +
                   counted(profiles, TW_L("profile", "Login summary"), TW_L("profiles", "Login summary")) +
                   TW_L(" · soonest in ", "Login summary") + std::to_string(daysLeft) + "d";
  } else {
    item.state = LoginState::expiring;
    item.summary = soonest->first + TW_L(" expires in ", "Login summary") + std::to_string(daysLeft) + "d";
  }
  const std::string soonestNote = TW_L("Soonest: ", "Login detail") + soonest->first + " (" +
                                  (soonest->second.certificate ? TW_L("certificate", "Login detail")
                                                               : TW_L("profile", "Login detail")) +
                                  ").";
  if (expired.empty()) {
    item.detail = soonestNote;
  } else {
    std::string names;
    for (const std::string& name : expired) names += (names.empty() ? "" : ", ") + name;
    item.detail = TW_L("Expired with no newer copy: ", "Login detail") + names +
                  TW_L(". Xcode automatic signing regenerates team profiles on the next build; certificates and "
                       "manual profiles are renewed in the developer portal.",
                       "Login detail") +
                  " " + soonestNote;
  }
  return item;
}

}  // namespace tw
