#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "TWDomain/Doctor/LoginLedger.hpp"
#include "TWDomain/Doctor/LoginProbeEngine.hpp"
#include "tests/TWDomain/DomainTestSupport.hpp"
#include "tests/support/TestCrypto.hpp"

namespace tw {
namespace {

using namespace std::chrono_literals;
using Output = std::optional<LoginProbeEngine::CommandOutput>;
using Argv = std::vector<std::string>;

Instant loginInstant(const char* text) { return *ISODate::parse(text); }

// Holds a fake tool until the test lets it go, so a probe can miss its deadline.
class ToolGate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [&] { return open_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Deps with every tool at /bin/<name> and `answer` deciding what each command prints.
LoginProbeEngine::Deps toolDeps(const std::filesystem::path& home, std::function<Output(const Argv&)> answer) {
  LoginProbeEngine::Deps deps;
  deps.now = [] { return loginInstant("2026-03-01T09:00:00Z"); };
  deps.which = [](const std::string& name) -> std::optional<std::string> { return "/bin/" + name; };
  deps.run = [answer = std::move(answer)](const Argv& argv, const std::map<std::string, std::string>&) {
    return answer(argv);
  };
  deps.firebaseConfigURL = home / "firebase-tools.json";
  deps.codexAuthURL = home / "auth.json";
  deps.adcFile = [home] { return home / "adc.json"; };
  return deps;
}

std::vector<std::string> loginIDs(const LoginReport& report) {
  std::vector<std::string> list;
  for (const LoginItem& item : report.items) list.push_back(item.id);
  return list;
}

const LoginItem& itemWithID(const LoginReport& report, const std::string& id) {
  for (const LoginItem& item : report.items)
    if (item.id == id) return item;
  throw std::runtime_error("no item " + id);
}

TEST(LoginProbeEngineTest, ItemsComeInTableOrderAndAHungProbeBecomesTheTimedOutItem) {
  test::TempDir home;
  auto gate = std::make_shared<ToolGate>();
  std::atomic<int> claudeRuns{0};
  auto deps = toolDeps(home.path(), [gate, &claudeRuns](const Argv& argv) -> Output {
    if (argv[0] == "/bin/claude") {
      ++claudeRuns;
      gate->wait();
    }
    return LoginProbeEngine::CommandOutput{1, "{\"loggedIn\": false}"};
  });
  deps.probeTimeout = 0.5;
  deps.googleSAConfiguredPath = (home.path() / "google.json").string();
  deps.flights = std::make_shared<ProbeFlights<std::vector<LoginItem>>>();

  const LoginReport first = LoginProbeEngine(deps).run();
  EXPECT_EQ(loginIDs(first), (std::vector<std::string>{"google_adc", "play_sa", "google_sa", "asc_key", "apple_signing",
                                                   "firebase_cli", "claude_cli", "codex_cli", "github"}));
  EXPECT_EQ(first.checkedAt, loginInstant("2026-03-01T09:00:00Z"));
  const LoginItem& claude = itemWithID(first, "claude_cli");
  EXPECT_EQ(claude.state, LoginState::unverified);
  EXPECT_EQ(claude.summary, "check timed out after 0s");
  EXPECT_EQ(claude.label, "Claude Code");
  EXPECT_EQ(claude.provider, "Anthropic");
  EXPECT_EQ(claude.usedBy, LoginProbeEngine::usedBy("claude_cli"));
  EXPECT_TRUE(claude.actions.empty());

  // The hung probe is joined by the next run, not started again.
  const LoginReport second = LoginProbeEngine(deps).run();
  EXPECT_EQ(itemWithID(second, "claude_cli").summary, "check timed out after 0s");
  EXPECT_EQ(claudeRuns.load(), 1);
  gate->open();
  for (int spin = 0; spin < 1000 && deps.flights->isRunning("claude_cli"); ++spin) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(itemWithID(LoginProbeEngine(deps).run(), "claude_cli").summary, "signed out");
  EXPECT_EQ(claudeRuns.load(), 2);
}

TEST(LoginProbeEngineTest, TimedOutServiceAccountProbeLeavesOnePlaySAItem) {
  test::TempDir home;
  auto gate = std::make_shared<ToolGate>();
  auto deps = toolDeps(home.path(), [](const Argv&) -> Output { return std::nullopt; });
  deps.probeTimeout = 2.9;
  EXPECT_EQ(LoginProbeEngine::timedOutItem("x", "X", "P", 2.9).summary, "check timed out after 2s");
  deps.probeTimeout = 0.5;
  deps.playSAGlob = "~/play.json";
  deps.playSAPath = (home.path() / "play.json").string();
  deps.googleSAConfiguredPath = (home.path() / "google.json").string();
  test::writeFile(*deps.playSAPath, "{}");
  test::writeFile(*deps.googleSAConfiguredPath, "{}");
  deps.mintSA = [gate](const std::string&, const std::vector<std::string>&) { gate->wait(); };
  const LoginReport report = LoginProbeEngine(deps).run();
  gate->open();
  EXPECT_EQ(loginIDs(report), (std::vector<std::string>{"google_adc", "play_sa", "asc_key", "apple_signing", "firebase_cli",
                                                    "claude_cli", "codex_cli", "github"}));
  EXPECT_EQ(itemWithID(report, "play_sa").summary, "check timed out after 0s");
}

TEST(LoginProbeEngineTest, ToolOutputAndErrorTextsAreRedacted) {
  test::TempDir home;
  const std::string token = "ghp_abcdefghijklmnopqrstuvwxyz0123";
  auto deps = toolDeps(home.path(), [&](const Argv& argv) -> Output {
    if (argv[0] == "/bin/codex") return LoginProbeEngine::CommandOutput{1, "Not logged in; token " + token};
    return LoginProbeEngine::CommandOutput{1, "error"};
  });
  deps.playSAGlob = "/keys/play.json";
  deps.playSAPath = (home.path() / "play.json").string();
  test::writeFile(*deps.playSAPath, R"({"client_email": "sa@p.iam.gserviceaccount.com"})");
  deps.mintSA = [](const std::string&, const std::vector<std::string>&) {
    throw std::runtime_error("token endpoint said: Bearer ya29.secretvalue");
  };
  const LoginReport report = LoginProbeEngine(deps).run();
  const std::string codex = itemWithID(report, "codex_cli").detail.value_or("");
  EXPECT_EQ(codex.find(token), std::string::npos) << codex;
  EXPECT_NE(codex.find("ghp_[REDACTED]"), std::string::npos) << codex;
  const LoginItem& play = itemWithID(report, "play_sa");
  EXPECT_EQ(play.detail->find("secretvalue"), std::string::npos) << *play.detail;
  EXPECT_EQ(play.summary.find("secretvalue"), std::string::npos) << play.summary;
  EXPECT_EQ(play.account, "sa@p.iam.gserviceaccount.com");
}

TEST(LoginProbeEngineTest, CommandLineSignIns) {
  struct Case {
    std::string name;
    Output claude, codex;
    LoginState claudeState;
    std::string claudeSummary;
    LoginState codexState;
    std::string codexSummary;
  };
  const std::vector<Case> cases = {
      {"signed in", LoginProbeEngine::CommandOutput{0, "warn\n{\"loggedIn\": true, \"email\": \"a@b.c\", \"subscriptionType\": \"max\"}"},
       LoginProbeEngine::CommandOutput{0, "Logged in using ChatGPT\n"}, LoginState::ok, "signed in as a@b.c (max)",
       LoginState::ok, "logged in using ChatGPT"},
      {"signed out", LoginProbeEngine::CommandOutput{1, "{\"loggedIn\": false}"},
       LoginProbeEngine::CommandOutput{0, "Not logged in"}, LoginState::renew, "signed out", LoginState::renew,
       "signed out"},
      {"garbled", LoginProbeEngine::CommandOutput{0, "no json here"}, LoginProbeEngine::CommandOutput{1, "Logged in"},
       LoginState::unverified, "unexpected claude auth status output", LoginState::renew, "signed out"},
      {"no answer", std::nullopt, std::nullopt, LoginState::unverified, "claude auth status didn't answer",
       LoginState::unverified, "codex login status didn't answer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir home;
    auto deps = toolDeps(home.path(), [&](const Argv& argv) -> Output {
      if (argv == Argv{"/bin/claude", "auth", "status"}) return c.claude;
      if (argv == Argv{"/bin/codex", "login", "status"}) return c.codex;
      return std::nullopt;
    });
    test::writeFile(home.path() / "auth.json", R"({"last_refresh": "2026-02-27T10:00:00Z"})");
    const LoginProbeEngine engine(deps);
    const LoginItem claude = engine.claudeCLIItem();
    const LoginItem codex = engine.codexCLIItem();
    EXPECT_EQ(claude.state, c.claudeState);
    EXPECT_EQ(claude.summary, c.claudeSummary);
    EXPECT_EQ(codex.state, c.codexState);
    EXPECT_EQ(codex.summary, c.codexSummary);
    EXPECT_EQ(claude.actions.at(0).value, "/bin/claude auth login");
  }
}

TEST(LoginProbeEngineTest, FirebaseSignInFromItsConfigurationFile) {
  test::TempDir home;
  auto deps = toolDeps(home.path(), [](const Argv&) -> Output { return std::nullopt; });
  const LoginProbeEngine engine(deps);
  LoginItem item = engine.firebaseCLIItem();
  EXPECT_EQ(item.state, LoginState::renew);
  EXPECT_EQ(item.summary, "not signed in");
  EXPECT_EQ(item.signedOut, true);
  EXPECT_EQ(item.actions.at(0).value, "/bin/firebase login --reauth");

  test::writeFile(home.path() / "firebase-tools.json", R"({"user": {"email": "a@b.c"}, "tokens": {"refresh_token": ""}})");
  item = engine.firebaseCLIItem();
  EXPECT_EQ(item.state, LoginState::renew);
  EXPECT_EQ(item.account, "a@b.c");

  test::writeFile(home.path() / "firebase-tools.json",
                  R"({"user": {"email": "a@b.c"}, "tokens": {"refresh_token": "r", "expires_at": 1700000000000}})");
  item = engine.firebaseCLIItem();
  EXPECT_EQ(item.state, LoginState::ok);
  EXPECT_EQ(item.expiry, LoginExpiryKind::never);
  EXPECT_EQ(item.summary, "signed in as a@b.c");
  EXPECT_TRUE(item.detail && item.detail->starts_with("Last refreshed ")) << item.detail.value_or("");

  // A FIFO where the configuration should be never hangs the probe.
  std::filesystem::remove(home.path() / "firebase-tools.json");
  ASSERT_EQ(::mkfifo((home.path() / "firebase-tools.json").c_str(), 0600), 0);
  EXPECT_EQ(engine.firebaseCLIItem().summary, "not signed in");
}

TEST(LoginProbeEngineTest, GitHubByRemoteAndGh) {
  struct Case {
    std::string name;
    std::optional<std::string> repo;
    Output remote, ssh, gh;
    LoginState state;
    std::string summary;
    std::optional<std::string> account;
  };
  using O = LoginProbeEngine::CommandOutput;
  const std::vector<Case> cases = {
      {"ssh accepted", "~/site", O{0, "git@github.com:me/site.git\n"},
       O{1, "Hi octo-cat! You've successfully authenticated, but GitHub does not provide shell access."}, std::nullopt,
       LoginState::ok, "SSH key accepted for octo-cat", "octo-cat"},
      {"ssh refused", "~/site", O{0, "git@github.com:me/site.git"}, O{255, "git@github.com: Permission denied (publickey)."},
       std::nullopt, LoginState::renew, "GitHub refused the SSH key", std::nullopt},
      {"https gh ok", "~/site", O{0, "https://github.com/me/site.git"}, std::nullopt,
       O{0, "github.com\n  ✓ Logged in to github.com account octo (keyring)"}, LoginState::ok, "signed in as octo", "octo"},
      {"https gh signed out", "~/site", O{0, "https://github.com/me/site.git"}, std::nullopt,
       O{1, "You are not logged into any GitHub hosts."}, LoginState::renew, "signed out", std::nullopt},
      {"no repo gh signed out", std::nullopt, std::nullopt, std::nullopt, O{1, "You are not logged into any GitHub hosts."},
       LoginState::notSetUp, "optional — not signed in (only needed for GitHub Pages)", std::nullopt},
      {"gh offline", std::nullopt, std::nullopt, std::nullopt, O{1, "error connecting to api.github.com"},
       LoginState::unverified, "couldn't reach GitHub — not verified", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir home;
    auto deps = toolDeps(home.path(), [&](const Argv& argv) -> Output {
      if (argv[0] == "/bin/git") return c.remote;
      if (argv[0] == "/bin/ssh") return c.ssh;
      if (argv[0] == "/bin/gh") return c.gh;
      return std::nullopt;
    });
    deps.githubPagesRepo = c.repo;
    const LoginItem item = LoginProbeEngine(deps).githubItem();
    EXPECT_EQ(item.state, c.state);
    EXPECT_EQ(item.summary, c.summary);
    EXPECT_EQ(item.account, c.account);
  }
}

TEST(LoginProbeEngineTest, AppStoreConnectKeyByAnswer) {
  test::TempDir home;
  const auto keyFile = home.path() / "AuthKey_ABC123.json";
  test::writeFile(keyFile, P8Keystore::encodeKeyFile("ABC123", "issuer-1", testsupport::generateP256().privatePEM));
  struct Case {
    int status;
    std::string body;
    LoginState state;
    std::string summary;
    std::size_t actions;
  };
  const std::vector<Case> cases = {
      {200, "{}", LoginState::ok, "key valid · API keys don't expire (until revoked)", 1},
      {299, "{}", LoginState::ok, "key valid · API keys don't expire (until revoked)", 1},
      {300, "", LoginState::unverified, "unexpected HTTP 300 — not verified", 1},
      {401, "", LoginState::renew, "Apple rejected the key — revoked, or wrong issuer ID", 1},
      {403, R"({"errors": [{"code": "FORBIDDEN.REQUIRED_AGREEMENTS_MISSING_OR_EXPIRED", "detail": "sign it"}]})",
       LoginState::renew, "an Apple agreement expired — accept it in App Store Connect", 2},
      {403, "", LoginState::renew, "key lacks access — check its role", 1},
      {429, "", LoginState::unverified, "rate limited — not verified", 1},
      {503, "", LoginState::unverified, "Apple error 503 — not verified", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    LoginProbeEngine::Deps deps;
    deps.ascKeyGlob = "~/keys/*.json";
    deps.ascKeyPath = keyFile.string();
    deps.pingASC = [&](const AscKeyWrapper& key) {
      EXPECT_EQ(key.keyID, "ABC123");
      return LoginProbeEngine::ASCPing{c.status, c.body};
    };
    const LoginItem item = LoginProbeEngine(deps).ascKeyItem();
    EXPECT_EQ(item.state, c.state);
    EXPECT_EQ(item.summary, c.summary);
    EXPECT_EQ(item.account, "key ABC123");
    EXPECT_EQ(item.actions.size(), c.actions);
  }

  LoginProbeEngine::Deps deps;
  deps.ascKeyGlob = "~/keys/*.json";
  EXPECT_EQ(LoginProbeEngine(deps).ascKeyItem().summary, "no key file matches the glob");
  deps.ascKeyPath = (home.path() / "broken.json").string();
  test::writeFile(*deps.ascKeyPath, "not json");
  const LoginItem broken = LoginProbeEngine(deps).ascKeyItem();
  EXPECT_EQ(broken.summary, "key file invalid");
  EXPECT_FALSE(broken.account);
}

TEST(LoginProbeEngineTest, AppleSigningWorkedExample) {
  const Instant now = loginInstant("2026-03-01T12:00:00Z");
  auto days = [&](int count) { return now + std::chrono::hours(24 * count); };
  LoginProbeEngine::Deps deps;
  deps.now = [&] { return now; };
  deps.signingCertificates = [&] {
    return std::vector<LoginProbeEngine::SigningCertificate>{{"Apple Development: A", days(200)},
                                                             {"Apple Distribution: B", days(-3)}};
  };
  deps.certState = [&]() -> std::optional<CertState> {
    return CertState{1, "", JSONValue::array({
                                JSONValue::object({{"kind", "provisioning_profile"}, {"label", "App X"},
                                                   {"expires_at", ISODate::plain(days(40))}}),
                                JSONValue::object({{"kind", "provisioning_profile"}, {"label", "Apple Distribution: B"},
                                                   {"expires_at", ISODate::plain(days(300))}}),
                            })};
  };
  LoginItem item = LoginProbeEngine(deps).appleSigningItem();
  EXPECT_EQ(item.state, LoginState::ok);
  EXPECT_EQ(item.summary, "1 cert + 2 profiles · soonest in 40d");
  EXPECT_EQ(item.account, "App X");
  EXPECT_EQ(item.detail, "Soonest: App X (profile).");

  deps.certState = [] { return std::nullopt; };
  deps.signingCertificates = [&] {
    return std::vector<LoginProbeEngine::SigningCertificate>{{"Apple Development: A", days(-2)}};
  };
  item = LoginProbeEngine(deps).appleSigningItem();
  EXPECT_EQ(item.state, LoginState::renew);
  EXPECT_EQ(item.summary, "Apple Development: A expired");
  deps.signingCertificates = [] { return std::vector<LoginProbeEngine::SigningCertificate>{}; };
  EXPECT_EQ(LoginProbeEngine(deps).appleSigningItem().summary, "signing sweep not available yet");
}

TEST(LoginProbeEngineTest, ServiceAccountItems) {
  test::TempDir home;
  LoginProbeEngine::Deps deps;
  std::vector<LoginItem> items = LoginProbeEngine(deps).serviceAccountItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].state, LoginState::notSetUp);

  deps.playSAGlob = "~/keys/*.json";
  items = LoginProbeEngine(deps).serviceAccountItems();
  EXPECT_EQ(items[0].summary, "the key location in Settings → Keys & credentials matches no single file");
  EXPECT_EQ(items[0].detail, "Configured: ~/keys/*.json");

  deps.playSAPath = (home.path() / "play.json").string();
  test::writeFile(*deps.playSAPath, R"({"client_email": "sa@x", "project_id": "proj"})");
  deps.googleSAConfiguredPath = deps.playSAPath;  // the same file: reported once
  deps.preferredAccount = "me@example.com";
  std::string failure = "invalid_grant: Invalid JWT Signature.";
  deps.mintSA = [&](const std::string&, const std::vector<std::string>&) {
    if (!failure.empty()) throw std::runtime_error(failure);
  };
  items = LoginProbeEngine(deps).serviceAccountItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].summary, "key rejected — it was deleted or disabled; create a new key");
  EXPECT_EQ(items[0].actions.at(0).value,
            "https://console.cloud.google.com/iam-admin/serviceaccounts?project=proj&authuser=me@example.com");
  failure = std::string(200, 'x');
  items = LoginProbeEngine(deps).serviceAccountItems();
  EXPECT_EQ(items[0].summary, "key unusable — " + std::string(80, 'x'));
  EXPECT_EQ(items[0].detail, failure);
  failure.clear();
  items = LoginProbeEngine(deps).serviceAccountItems();
  EXPECT_EQ(items[0].state, LoginState::ok);
  EXPECT_EQ(items[0].expiry, LoginExpiryKind::never);
}

TEST(LoginProbeEngineTest, GoogleAccountEstimatesTheTestingWindowFromTheLedger) {
  test::TempDir home;
  const auto adc = home.path() / "adc.json";
  Instant now = loginInstant("2026-03-01T09:00:00Z");
  LoginProbeEngine::Deps deps = toolDeps(home.path(), [](const Argv&) -> Output { return std::nullopt; });
  deps.now = [&] { return now; };
  deps.ledgerURL = home.path() / "state" / "login-ledger.json";
  deps.oauthClientPath = (home.path() / "client.json").string();
  std::optional<std::string> granted;
  deps.refreshADC = [&] { return GoogleAccessToken{"t", now + 1h, granted}; };

  LoginItem item = LoginProbeEngine(deps).googleAccountItem();
  EXPECT_EQ(item.state, LoginState::renew);  // an OAuth client is configured
  EXPECT_EQ(item.summary, "not signed in");
  EXPECT_EQ(item.signedOut, true);

  test::writeFile(adc, R"({"type": "service_account"})");
  EXPECT_EQ(LoginProbeEngine(deps).googleAccountItem().summary, "not a user login (type=service_account)");

  test::writeFile(adc, R"({"type": "authorized_user", "refresh_token": "1//abc", "account": "me@example.com"})");
  test::setMtime(adc, std::chrono::system_clock::to_time_t(now - 24h * 6));
  item = LoginProbeEngine(deps).googleAccountItem();
  EXPECT_EQ(item.state, LoginState::expiring);
  EXPECT_EQ(item.summary, "signed in · expires in ~1d");
  EXPECT_EQ(item.expiry, LoginExpiryKind::estimated);
  EXPECT_EQ(item.account, "me@example.com");

  // The ledger keeps the first sighting: touching the file does not restart the window.
  test::setMtime(adc, std::chrono::system_clock::to_time_t(now));
  granted = "https://www.googleapis.com/auth/cloud-platform https://www.googleapis.com/auth/analytics.readonly";
  item = LoginProbeEngine(deps).googleAccountItem();
  EXPECT_EQ(item.summary, "signed in, but missing scope: analytics.manage.users, admob.readonly");
  EXPECT_EQ(item.expiresAt, now + 24h);

  // Still accepted well past the window: the app is published.
  granted.reset();
  now += 24h * 2;
  item = LoginProbeEngine(deps).googleAccountItem();
  EXPECT_EQ(item.summary, "signed in · no 7-day limit (OAuth app is published)");
  EXPECT_EQ(item.expiry, LoginExpiryKind::never);

  deps.refreshADC = []() -> GoogleAccessToken { throw GoogleCredsError::userAdc("invalid_grant: Token has been expired"); };
  EXPECT_EQ(LoginProbeEngine(deps).googleAccountItem().summary, "expired — sign in again");
}

TEST(LoginProbeEngineTest, SharedTexts) {
  EXPECT_TRUE(LoginProbeEngine::isTransientFailure("Request TIMED OUT"));
  EXPECT_TRUE(LoginProbeEngine::isTransientFailure("NSURLErrorDomain -1009"));
  EXPECT_TRUE(LoginProbeEngine::isTransientFailure("HTTP 503 from server"));
  EXPECT_FALSE(LoginProbeEngine::isTransientFailure("invalid_grant"));
  EXPECT_FALSE(LoginProbeEngine::isTransientFailure(""));
  EXPECT_EQ(LoginProbeEngine::signedInSummary(std::nullopt), "signed in");
  EXPECT_EQ(LoginProbeEngine::signedInSummary("Me@X"), "signed in as Me@X");
  EXPECT_EQ(LoginProbeEngine::usedBy("google_sa").size(), 2u);
  EXPECT_TRUE(LoginProbeEngine::usedBy("nope").empty());
  EXPECT_EQ(LoginProbeEngine::shellQuoted("/usr/local/bin/gh"), "/usr/local/bin/gh");
  EXPECT_EQ(LoginProbeEngine::shellQuoted("/Apps/My Tools/it's"), "'/Apps/My Tools/it'\\''s'");
  EXPECT_EQ(LoginProbeEngine::shellQuoted(""), "''");
  for (auto [seconds, text] : std::vector<std::pair<double, std::string>>{
           {0, "1m"}, {59.9, "1m"}, {3599, "59m"}, {3600.9, "1h"}, {86399, "23h"}, {86400, "1d"}, {89999, "1d"},
           {90000, "1d 1h"}, {604799, "6d 23h"}, {604800, "7d"}, {-5, "1m"}})
    EXPECT_EQ(compactDuration(seconds), text) << seconds;
  EXPECT_EQ(adcFingerprint("token").size(), 16u);
  EXPECT_NE(adcFingerprint("token"), adcFingerprint("tokem"));
  EXPECT_EQ(loginTextPrefix("ééé", 2), "éé");  // whole characters, never half of one
}

}  // namespace
}  // namespace tw
