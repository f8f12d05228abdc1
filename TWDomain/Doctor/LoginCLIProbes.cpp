// The sign-ins that outside command-line tools keep for themselves: Firebase, Claude Code,
// Codex and GitHub.
#include <cctype>
#include <cmath>

#include "TWCore/Localization.hpp"
#include "TWCore/SecretsRedactor.hpp"
#include "TWCore/SmallFileReader.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Doctor/LoginProbeEngine.hpp"

namespace tw {
namespace fs = std::filesystem;

namespace {

constexpr const char* githubHost = "github.com";
constexpr const char* githubSSHLogin = "git@github.com";

std::optional<JSONValue> toolStateObject(const fs::path& file) {
  try {
    JSONValue json = JSONValue::parse(SmallFileReader::read(file));
    if (json.objectValue()) return json;
  } catch (...) {
  }
  return std::nullopt;
}

std::optional<std::string> textMember(const JSONValue* object, std::string_view key) {
  if (!object || !object->objectValue()) return std::nullopt;
  const JSONValue* value = (*object)[key];
  if (!value || !value->stringPointer()) return std::nullopt;
  return *value->stringPointer();
}

bool containsIgnoringCase(std::string text, std::string needle) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : needle) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.find(needle) != std::string::npos;
}

// The name after `marker` made of letters, digits and dashes, when `ending` (if any) follows it.
std::optional<std::string> nameAfter(const std::string& text, const std::string& marker, char ending = '\0') {
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
    std::size_t end = at + marker.size();
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
    if (end == at + marker.size()) continue;
    if (ending != '\0' && (end >= text.size() || text[end] != ending)) continue;
    return text.substr(at + marker.size(), end - at - marker.size());
  }
  return std::nullopt;
}

}  // namespace

LoginItem LoginProbeEngine::firebaseCLIItem() const {
  LoginItem item = loginItemBase("firebase_cli", "Firebase CLI", "Firebase");
  const std::optional<std::string> tool = deps_.which ? deps_.which("firebase") : std::nullopt;
  if (!tool) {
    item.state = LoginState::notSetUp;
    item.summary = TW_L("firebase CLI not installed", "Login summary");
    item.actions = {{LoginAction::Kind::terminal, TW_L("Install firebase-tools", "Login action"),
                     "npm install -g firebase-tools"}};
    return item;
  }
  item.actions = {{LoginAction::Kind::terminal, TW_L("Sign in again in Terminal", "Login action"),
                   shellQuoted(*tool) + " login --reauth"}};
  const std::optional<JSONValue> config = toolStateObject(deps_.firebaseConfigURL);
  const JSONValue* user = config ? (*config)["user"] : nullptr;
  const JSONValue* tokens = config ? (*config)["tokens"] : nullptr;
  item.account = textMember(user, "email");
  const std::optional<std::string> refreshToken = textMember(tokens, "refresh_token");
  if (!refreshToken || refreshToken->empty()) {
    item.state = LoginState::renew;
    item.summary = TW_L("not signed in", "Login summary");
    item.signedOut = true;
    return item;
  }
  item.state = LoginState::ok;
  item.expiry = LoginExpiryKind::never;
  item.summary = signedInSummary(item.account);
  const JSONValue* expiresAt = tokens ? (*tokens)["expires_at"] : nullptr;
  if (std::optional<double> milliseconds = expiresAt ? expiresAt->doubleValue() : std::nullopt;
      milliseconds && std::isfinite(*milliseconds)) {
    const Instant lastRefresh = Instant(std::chrono::duration_cast<Instant::duration>(
                                    std::chrono::duration<double>(*milliseconds / 1000.0))) -
                                std::chrono::seconds(3600);
    item.detail = TW_L("Last refreshed ", "Login detail") + loginDateText(lastRefresh) +
                  TW_L(". The CLI renews its token on every use; Google revokes logins unused for ~6 months or after "
                       "a password change.",
                       "Login detail");
  }
  return item;
}

LoginItem LoginProbeEngine::claudeCLIItem() const {
  LoginItem item = loginItemBase("claude_cli", "Claude Code", "Anthropic");
  const std::optional<std::string> tool = deps_.which ? deps_.which("claude") : std::nullopt;
  if (!tool) {
    item.state = LoginState::notSetUp;
    item.summary = TW_L("claude CLI not installed", "Login summary");
    item.actions = {{LoginAction::Kind::url, TW_L("Install Claude Code", "Login action"),
                     "https://docs.anthropic.com/en/docs/claude-code/setup"}};
    return item;
  }
  item.actions = {{LoginAction::Kind::terminal, TW_L("Sign in in Terminal", "Login action"),
                   shellQuoted(*tool) + " auth login"}};
  const std::optional<CommandOutput> output = deps_.run ? deps_.run({*tool, "auth", "status"}, {}) : std::nullopt;
  if (!output) {
    item.state = LoginState::unverified;
    item.summary = TW_L("claude auth status didn't answer", "Login summary");
    return item;
  }
  std::optional<JSONValue> status;
  if (std::size_t brace = output->output.find('{'); brace != std::string::npos) {
    try {
      status = JSONValue::parse(output->output.substr(brace));
    } catch (...) {
    }
  }
  if (!status || !status->objectValue()) {
    item.state = LoginState::unverified;
    item.summary = TW_L("unexpected claude auth status output", "Login summary");
    item.detail = loginTextPrefix(output->output, 300);
    return item;
  }
  const JSONValue* loggedIn = (*status)["loggedIn"];
  if (!loggedIn || loggedIn->boolValue() != std::optional<bool>(true)) {
    item.state = LoginState::renew;
    item.summary = TW_L("signed out", "Login summary");
    item.signedOut = true;
    return item;
  }
  item.state = LoginState::ok;
  item.expiry = LoginExpiryKind::never;
  item.account = textMember(&*status, "email");
  item.summary = signedInSummary(item.account);
  if (std::optional<std::string> plan = textMember(&*status, "subscriptionType")) item.summary += " (" + *plan + ")";
  item.detail = TW_L("Claude Code refreshes its login automatically.", "Login detail");
  return item;
}

LoginItem LoginProbeEngine::codexCLIItem() const {
  LoginItem item = loginItemBase("codex_cli", "Codex", "OpenAI");
  const std::optional<std::string> tool = deps_.which ? deps_.which("codex") : std::nullopt;
  if (!tool) {
    item.state = LoginState::notSetUp;
    item.summary = TW_L("codex CLI not installed", "Login summary");
    item.actions = {{LoginAction::Kind::url, TW_L("Install Codex", "Login action"),
                     "https://developers.openai.com/codex/cli"}};
    return item;
  }
  item.actions = {{LoginAction::Kind::terminal, TW_L("Sign in in Terminal", "Login action"), shellQuoted(*tool) + " login"}};
  const std::optional<CommandOutput> output = deps_.run ? deps_.run({*tool, "login", "status"}, {}) : std::nullopt;
  if (!output) {
    item.state = LoginState::unverified;
    item.summary = TW_L("codex login status didn't answer", "Login summary");
    return item;
  }
  const std::string text = trimmingWhitespaceAndNewlines(output->output);
  const bool signedIn =
      output->exitCode == 0 && containsIgnoringCase(text, "logged in") && !containsIgnoringCase(text, "not logged in");
  if (!signedIn) {
    item.state = LoginState::renew;
    item.summary = TW_L("signed out", "Login summary");
    item.signedOut = true;
    item.detail = loginTextPrefix(text, 300);
    return item;
  }
  item.state = LoginState::ok;
  item.expiry = LoginExpiryKind::never;
  std::string summary = loginTextPrefix(text, 80);
  if (!summary.empty()) summary[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(summary[0])));
  item.summary = summary;
  const std::optional<JSONValue> auth = toolStateObject(deps_.codexAuthURL);
  if (std::optional<std::string> stamp = auth ? textMember(&*auth, "last_refresh") : std::nullopt) {
    if (std::optional<Instant> refreshed = ISODate::parse(*stamp))
      item.detail = TW_L("Token last refreshed ", "Login detail") + loginDateText(*refreshed) +
                    TW_L("; Codex renews it on use.", "Login detail");
  }
  return item;
}

LoginItem LoginProbeEngine::githubItem() const {
  LoginItem item = loginItemBase("github", TW_L("GitHub (git push)", "Login item"), "GitHub");
  const std::optional<std::string> gh = deps_.which ? deps_.which("gh") : std::nullopt;
  auto run = [&](std::vector<std::string> argv, std::map<std::string, std::string> environment = {}) {
    return deps_.run ? deps_.run(argv, environment) : std::nullopt;
  };

  std::string remote;
  if (deps_.githubPagesRepo && !deps_.githubPagesRepo->empty()) {
    if (std::optional<std::string> git = deps_.which ? deps_.which("git") : std::nullopt) {
      const std::string folder = TWConfig::expandingTilde(*deps_.githubPagesRepo);
      if (auto answer = run({*git, "-C", folder, "remote", "get-url", "origin"}, {{"GIT_TERMINAL_PROMPT", "0"}});
          answer && answer->exitCode == 0)
        remote = trimmingWhitespaceAndNewlines(answer->output);
    }
  }
  const bool sshRemote = remote.starts_with("git@") || remote.starts_with("ssh://");
  if (!remote.empty()) {
    const std::string shown = SecretsRedactor::redact(remote);
    item.detail = sshRemote ? TW_L("GitHub Pages pushes go to ", "Login detail") + shown + TW_L(" over SSH.", "Login detail")
                            : TW_L("GitHub Pages pushes go to ", "Login detail") + shown +
                                  TW_L(" with git's https credential.", "Login detail");
  }

  if (sshRemote) {
    item.actions = {{LoginAction::Kind::url, TW_L("GitHub SSH keys", "Login action"), "https://github.com/settings/keys"}};
    const std::optional<std::string> ssh = deps_.which ? deps_.which("ssh") : std::nullopt;
    const auto answer = ssh ? run({*ssh, "-T", "-o", "BatchMode=yes", "-o", "ConnectTimeout=10", "-o",
                                   "StrictHostKeyChecking=accept-new", githubSSHLogin})
                            : std::nullopt;
    if (!answer) {
      item.state = LoginState::unverified;
      item.summary = TW_L("ssh check didn't answer", "Login summary");
    } else if (answer->output.find("successfully authenticated") != std::string::npos) {
      item.state = LoginState::ok;
      item.expiry = LoginExpiryKind::never;
      item.account = nameAfter(answer->output, "Hi ", '!');
      item.summary = item.account ? TW_L("SSH key accepted for ", "Login summary") + *item.account
                                  : TW_L("SSH key accepted", "Login summary");
    } else if (answer->output.find("Permission denied") != std::string::npos) {
      item.state = LoginState::renew;
      item.summary = TW_L("GitHub refused the SSH key", "Login summary");
    } else {
      item.state = LoginState::unverified;
      item.summary = TW_L("ssh check failed — not verified", "Login summary");
      item.detail = item.detail.value_or("") + " " + loginTextPrefix(trimmingWhitespaceAndNewlines(answer->output), 300);
    }
    return item;
  }

  if (!gh) {
    if (remote.empty()) {
      item.state = LoginState::notSetUp;
      item.summary = TW_L("optional — no GitHub Pages repo, no gh CLI", "Login summary");
    } else {
      item.state = LoginState::unverified;
      item.summary = TW_L("install the gh CLI to verify https push access", "Login summary");
      item.actions = {{LoginAction::Kind::url, "GitHub CLI", "https://cli.github.com"}};
    }
    return item;
  }

  item.actions = {{LoginAction::Kind::terminal, TW_L("Sign in with gh", "Login action"), shellQuoted(*gh) + " auth login"}};
  std::optional<CommandOutput> status = run({*gh, "auth", "status", "--hostname", githubHost, "--active"});
  if (status && status->exitCode != 0 && status->output.find("unknown flag") != std::string::npos)
    status = run({*gh, "auth", "status"});
  if (!status) {
    item.state = LoginState::unverified;
    item.summary = TW_L("gh auth status didn't answer", "Login summary");
    return item;
  }
  item.account = nameAfter(status->output, "account ");
  if (status->exitCode == 0) {
    item.state = LoginState::ok;
    item.expiry = LoginExpiryKind::never;
    item.summary = signedInSummary(item.account);
  } else if (isTransientFailure(status->output)) {
    item.state = LoginState::unverified;
    item.summary = TW_L("couldn't reach GitHub — not verified", "Login summary");
  } else {
    item.state = LoginState::renew;
    const bool notLogged = status->output.find("not logged") != std::string::npos;
    item.summary = notLogged ? TW_L("signed out", "Login summary") : TW_L("token invalid — sign in again", "Login summary");
    item.signedOut = notLogged;
    const std::string shown = loginTextPrefix(trimmingWhitespaceAndNewlines(status->output), 400);
    item.detail = item.detail ? *item.detail + " " + shown : shown;
  }
  if (remote.empty() && item.state == LoginState::renew) {
    item.state = LoginState::notSetUp;
    item.summary = TW_L("optional — not signed in (only needed for GitHub Pages)", "Login summary");
    item.signedOut = true;
  }
  return item;
}

}  // namespace tw
