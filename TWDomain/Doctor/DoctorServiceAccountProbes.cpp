// The doctor's "google_sa" and "user_adc" sections: the service-account keys and the tokens they
// mint, and the user's Google sign-in with its AdMob scope.
#include <algorithm>
#include <mutex>
#include <sstream>

#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/SmallFileReader.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Doctor/ConsoleURL.hpp"
#include "TWDomain/Doctor/DoctorProbeEngine.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"

namespace tw {

namespace {

constexpr const char* kAdmobReadonlyScope = "https://www.googleapis.com/auth/admob.readonly";
constexpr const char* kConsoleScopesPage = "https://console.cloud.google.com/auth/scopes";

DoctorProbe accountProbe(std::string id, std::string label, std::string status, std::string detail) {
  return DoctorProbe{std::move(id), std::move(label), std::move(status), std::move(detail),
                     std::nullopt,  std::nullopt,     std::nullopt};
}

// The token adc.token leaves for adc.admob_scope; a body that outlived its deadline may still
// write it later, so it is guarded.
struct TokenBox {
  std::mutex mutex;
  std::optional<std::string> token;
};

DoctorProbe playConfiguredProbe(const DoctorProbeEngine::Deps& deps) {
  const std::string label = TW_L("Play service account configured", "Doctor probe");
  if (!deps.playSAGlob.empty() && deps.playSAPath)
    return accountProbe("sa.play_configured", label, "ok", "resolved " + *deps.playSAPath);
  if (!trimmingWhitespace(deps.playSAGlob).empty()) {
    return accountProbe("sa.play_configured", label, "fail",
                        TW_L("No Play service account resolved. Choose its JSON key in Settings → Keys & credentials "
                             "(the location must match exactly one file).",
                             "Doctor probe"));
  }
  return accountProbe("sa.play_configured", label, "warn",
                      TW_L("Not set up yet — only needed for Android uploads, Play store state, reviews and "
                           "questionnaires. Add the service account's JSON key in Settings → Keys & credentials.",
                           "Doctor probe"));
}

DoctorProbe googleConfiguredProbe(const DoctorProbeEngine::Deps& deps) {
  const std::string label = TW_L("Google (GA4/BigQuery) service account configured", "Doctor probe");
  if (!deps.googleSAPath) {
    return accountProbe("sa.google_configured", label, "warn",
                        TW_L("Not set up yet (optional) — only needed for the usage, retention and crash charts. Add "
                             "a Google service account in Settings → Keys & credentials (the Play one works too).",
                             "Doctor probe"));
  }
  std::string detail = "resolved " + *deps.googleSAPath;
  if (deps.playSAPath && *deps.playSAPath == *deps.googleSAPath)
    detail += TW_L(" (fell back to the Play SA)", "Doctor probe");
  return accountProbe("sa.google_configured", label, "ok", detail);
}

std::string readClientEmail(const std::string& path) {
  // Regular files only and capped: a FIFO named as the key never hangs the probe.
  const JSONValue json = JSONValue::parse(SmallFileReader::read(path));
  if (const JSONValue* email = json["client_email"]) {
    if (const std::string* text = email->stringPointer(); text && !text->empty()) return *text;
  }
  throw DoctorCheckError("client_email missing from SA JSON");
}

DoctorProbe clientEmailProbe(const std::optional<std::string>& path) {
  const std::string label = TW_L("Service account key readable", "Doctor probe");
  if (!path) return accountProbe("sa.client_email", label, "skipped", TW_L("no SA path configured", "Doctor probe"));
  return accountProbe("sa.client_email", label, "ok", "client_email: " + readClientEmail(*path));
}

// One mint probe body; a credential error is the probe's own finding, anything else goes to the
// guarded run.
DoctorProbe mintBody(const std::string& id, const std::string& label, const std::optional<std::string>& path,
                     const std::string& skipped, const std::function<void(const std::string&)>& mint) {
  if (!path) return accountProbe(id, label, "skipped", skipped);
  try {
    mint(*path);
  } catch (const GoogleCredsError&) {
    return accountProbe(id, label, "fail", DoctorProbeEngine::errorMessage(std::current_exception()));
  }
  return accountProbe(id, label, "ok", "");
}

std::vector<std::string> scopesIn(const std::string& answer) {
  std::vector<std::string> scopes;
  std::istringstream words(answer);
  for (std::string scope; words >> scope;) scopes.push_back(scope);
  return scopes;
}

}  // namespace

DoctorSection DoctorProbeEngine::serviceAccountSection() const {
  const std::optional<std::string> googleKey = deps_.googleSAPath ? deps_.googleSAPath : deps_.playSAPath;
  auto tokenMint = [this](std::string id, std::string guardLabel, std::string label, std::optional<std::string> path,
                          std::string skipped, std::function<void(const std::string&)> mint) {
    return [this, id, guardLabel, label, path, skipped, mint] {
      return guarded(id, guardLabel, [id, label, path, skipped, mint] { return mintBody(id, label, path, skipped, mint); });
    };
  };
  const std::string noKey = TW_L("no SA path configured", "Doctor probe");
  const std::vector<std::function<DoctorProbe()>> bodies = {
      [this] {
        return guarded("sa.play_configured", TW_L("Play service account configured", "Doctor probe"),
                       [deps = deps_] { return playConfiguredProbe(deps); });
      },
      [this] {
        return guarded("sa.google_configured", TW_L("Google service account configured", "Doctor probe"),
                       [deps = deps_] { return googleConfiguredProbe(deps); });
      },
      [this, googleKey] {
        return guarded("sa.client_email", TW_L("Service account key readable", "Doctor probe"),
                       [googleKey] { return clientEmailProbe(googleKey); });
      },
      tokenMint("sa.token.analytics", TW_L("GA4 analytics token mint", "Doctor probe"),
                TW_L("GA4 analytics token mint", "Doctor probe"), googleKey, noKey, deps_.loadDauSA),
      tokenMint("sa.token.bigquery", TW_L("BigQuery token mint", "Doctor probe"),
                TW_L("BigQuery (Crashlytics) token mint", "Doctor probe"), googleKey, noKey, deps_.loadCrashlyticsSA),
      tokenMint("sa.token.play", TW_L("Play API token mint", "Doctor probe"), TW_L("Play API token mint", "Doctor probe"),
                deps_.playSAPath, TW_L("no Play SA path configured", "Doctor probe"), deps_.loadPlaySA),
  };
  return makeDoctorSection("google_sa", TW_L("Service accounts", "Doctor section"), runConcurrently(bodies));
}

DoctorSection DoctorProbeEngine::userADCSection() const {
  auto box = std::make_shared<TokenBox>();
  const std::string tokenLabel = TW_L("User ADC token", "Doctor probe");
  DoctorProbe token = guarded("adc.token", tokenLabel, [deps = deps_, box, tokenLabel] {
    try {
      std::string minted = deps.loadUserADC();
      std::lock_guard lock(box->mutex);
      box->token = std::move(minted);
    } catch (const GoogleCredsError&) {
      const std::string text = errorMessage(std::current_exception());
      const bool signedInBefore = deps.adcFileExists && deps.adcFileExists();
      DoctorProbe finding =
          signedInBefore
              ? accountProbe("adc.token", tokenLabel, "fail",
                             text + TW_L(" — while the OAuth consent screen sits in test mode the refresh token "
                                         "expires after 7 days.",
                                         "Doctor probe"))
              : accountProbe("adc.token", tokenLabel, "warn",
                             TW_L("Not signed in to Google yet (optional) — only needed for AdMob revenue and "
                                  "first-time Firebase setup. Guide → Setting up explains it.",
                                  "Doctor probe"));
      finding.fixCommand = deps.adcFixCommand ? deps.adcFixCommand() : std::string();
      return finding;
    }
    return accountProbe("adc.token", tokenLabel, "ok", "");
  });

  const std::string scopeLabel = TW_L("AdMob readonly scope granted", "Doctor probe");
  DoctorProbe scope = guarded("adc.admob_scope", scopeLabel, [deps = deps_, box, scopeLabel] {
    std::optional<std::string> minted;
    {
      std::lock_guard lock(box->mutex);
      minted = box->token;
    }
    if (!minted)
      return accountProbe("adc.admob_scope", scopeLabel, "skipped", TW_L("user ADC token unavailable", "Doctor probe"));
    const std::vector<std::string> scopes = scopesIn(deps.introspectScope(*minted));
    if (std::find(scopes.begin(), scopes.end(), kAdmobReadonlyScope) != scopes.end())
      return accountProbe("adc.admob_scope", scopeLabel, "ok", "");
    DoctorProbe missing = accountProbe(
        "adc.admob_scope", scopeLabel, "warn",
        std::string(kAdmobReadonlyScope) +
            TW_L(" not present on the ADC token — AdMob widgets will show a re-auth banner.", "Doctor probe"));
    std::optional<std::string> account;
    if (!deps.preferredAccount.empty()) account = deps.preferredAccount;
    missing.fixUrl = ConsoleURL::withAuthUser(kConsoleScopesPage, account);
    return missing;
  });
  return makeDoctorSection("user_adc", TW_L("User ADC (AdMob)", "Doctor section"), {token, scope});
}

}  // namespace tw
