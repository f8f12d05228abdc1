#include "TWDomain/Doctor/LoginProbeEngine.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <future>

#include "TWCore/Graphemes.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/SecretsRedactor.hpp"

namespace tw {

namespace {

using Items = std::vector<LoginItem>;

struct LoginProbeEntry {
  std::string id;
  std::string label;
  std::string provider;
  std::function<Items(const LoginProbeEngine&)> run;
};

std::vector<LoginProbeEntry> loginProbeTable() {
  auto one = [](LoginItem (LoginProbeEngine::*probe)() const) {
    return [probe](const LoginProbeEngine& engine) { return Items{(engine.*probe)()}; };
  };
  return {
      {"google_adc", TW_L("Google account (gcloud ADC)", "Login item"), "Google",
       one(&LoginProbeEngine::googleAccountItem)},
      {"play_sa", TW_L("Google Play service account", "Login item"), "Google",
       [](const LoginProbeEngine& engine) { return engine.serviceAccountItems(); }},
      {"asc_key", TW_L("App Store Connect API key", "Login item"), "Apple", one(&LoginProbeEngine::ascKeyItem)},
      {"apple_signing", TW_L("Apple signing (certificates + profiles)", "Login item"), "Apple",
       one(&LoginProbeEngine::appleSigningItem)},
      {"firebase_cli", "Firebase CLI", "Firebase", one(&LoginProbeEngine::firebaseCLIItem)},
      {"claude_cli", "Claude Code", "Anthropic", one(&LoginProbeEngine::claudeCLIItem)},
      {"codex_cli", "Codex", "OpenAI", one(&LoginProbeEngine::codexCLIItem)},
      {"github", TW_L("GitHub (git push)", "Login item"), "GitHub", one(&LoginProbeEngine::githubItem)},
  };
}

std::string lowercasedASCII(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Error texts and tool output can carry tokens; nothing leaves the engine unredacted.
void redactLoginTexts(LoginItem& item) {
  item.summary = SecretsRedactor::redact(item.summary);
  if (item.detail) item.detail = SecretsRedactor::redact(*item.detail);
}

std::int64_t wholeMilliseconds(std::chrono::steady_clock::duration elapsed) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

}  // namespace

Instant LoginProbeEngine::currentTime() const { return deps_.now ? deps_.now() : std::chrono::system_clock::now(); }

LoginReport LoginProbeEngine::run() const {
  const Instant checkedAt = currentTime();
  const auto started = std::chrono::steady_clock::now();
  const auto flights = deps_.flights ? deps_.flights : std::make_shared<ProbeFlights<Items>>();
  const double deadline = deps_.probeTimeout;

  std::vector<std::future<Items>> racing;
  for (const LoginProbeEntry& entry : loginProbeTable()) {
    racing.push_back(std::async(std::launch::async, [flights, deadline, entry, engine = *this]() -> Items {
      std::optional<Items> items = flights->await(entry.id, deadline, [entry, engine] { return entry.run(engine); });
      if (!items || items->empty()) return {timedOutItem(entry.id, entry.label, entry.provider, deadline)};
      return *items;
    }));
  }

  LoginReport report;
  report.checkedAt = checkedAt;
  for (auto& entry : racing) {
    for (LoginItem& item : entry.get()) {
      redactLoginTexts(item);
      report.items.push_back(std::move(item));
    }
  }
  report.durationMs = wholeMilliseconds(std::chrono::steady_clock::now() - started);
  return report;
}

const std::map<std::string, std::vector<std::string>>& LoginProbeEngine::loginUsedBy() {
  static const std::map<std::string, std::vector<std::string>> table{
      {"google_adc",
       {TW_L("AdMob revenue", "Login used by"), TW_L("Firebase project create / provision", "Login used by"),
        TW_L("first-time DAU + Crashlytics setup", "Login used by")}},
      {"play_sa",
       {TW_L("Android deploys", "Login used by"), TW_L("Play store state + reviews", "Login used by"),
        TW_L("Play metadata pulls", "Login used by"), "Play Insights",
        TW_L("GA4 DAU + Crashlytics (unless a separate Google SA is set)", "Login used by")}},
      {"google_sa", {TW_L("GA4 DAU / Retention", "Login used by"), "Crashlytics (BigQuery)"}},
      {"asc_key",
       {TW_L("iOS deploys", "Login used by"), TW_L("ASC store state + reviews", "Login used by"),
        TW_L("bundle ID registration", "Login used by"),
        TW_L("ASC metadata pulls + questionnaires", "Login used by")}},
      {"apple_signing", {TW_L("iOS release builds (fastlane / flutter build ipa)", "Login used by")}},
      {"firebase_cli", {TW_L("Firebase provisioning (flutterfire configure)", "Login used by")}},
      {"claude_cli",
       {TW_L("embedded Claude sessions", "Login used by"),
        TW_L("skill handoffs when it's the coding agent", "Login used by")}},
      {"codex_cli",
       {TW_L("embedded Codex sessions", "Login used by"), TW_L("image generation (GPT Image 2)", "Login used by"),
        TW_L("skill handoffs when it's the coding agent", "Login used by")}},
      {"github",
       {TW_L("publishing privacy policies (GitHub Pages)", "Login used by"),
        TW_L("Git tab push / pull", "Login used by")}},
  };
  return table;
}

std::vector<std::string> LoginProbeEngine::usedBy(const std::string& id) {
  const auto& table = loginUsedBy();
  auto found = table.find(id);
  return found == table.end() ? std::vector<std::string>{} : found->second;
}

bool LoginProbeEngine::isTransientFailure(const std::string& text) {
  static const char* const phrases[] = {
      "nsurlerrordomain", "urlerror",       "timed out",      "timeout",          "offline",          "network connection",
      "could not connect", "cannot find host", "could not resolve", "http_5",       "http 5",           "internal error",
      "backenderror",     "temporarily",    "connection reset", "error connecting",
  };
  const std::string lowered = lowercasedASCII(text);
  return std::any_of(std::begin(phrases), std::end(phrases),
                     [&](const char* phrase) { return lowered.find(phrase) != std::string::npos; });
}

std::string LoginProbeEngine::signedInSummary(const std::optional<std::string>& account) {
  if (account && !account->empty()) return TW_L("signed in as ", "Login summary") + *account;
  return TW_L("signed in", "Login summary");
}

LoginItem LoginProbeEngine::timedOutItem(const std::string& id, const std::string& label, const std::string& provider,
                                         double probeTimeout) {
  LoginItem item = loginItemBase(id, label, provider);
  item.state = LoginState::unverified;
  const auto seconds = static_cast<long long>(std::trunc(probeTimeout));
  item.summary = TW_L("check timed out after ", "Login summary") + std::to_string(seconds) + "s";
  return item;
}

std::string LoginProbeEngine::shellQuoted(const std::string& path) {
  if (path.empty()) return "''";
  static const std::string allowed = "/._-+,:@%=~";
  bool plain = true;
  for (unsigned char c : path) {
    // Bytes of non-ASCII letters pass: the shell treats them as ordinary word characters.
    if (c >= 0x80 || std::isalnum(c) || allowed.find(static_cast<char>(c)) != std::string::npos) continue;
    plain = false;
    break;
  }
  if (plain) return path;
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string loginTextPrefix(const std::string& text, std::size_t limit) {
  return graphemePrefix(text, limit).value_or(text);
}

LoginItem loginItemBase(const std::string& id, const std::string& label, const std::string& provider) {
  LoginItem item;
  item.id = id;
  item.label = label;
  item.provider = provider;
  item.usedBy = LoginProbeEngine::usedBy(id);
  item.expiry = LoginExpiryKind::unknown;
  return item;
}

}  // namespace tw
