#include "TWDomain/Doctor/LoginProbeEngine.hpp"

#include <chrono>
#include <fstream>
#include <iterator>

#include "TWCore/Localization.hpp"

namespace tw {
namespace fs = std::filesystem;

namespace {

// The parsed JSON document of a small file the outside tools keep, or nothing.
std::optional<JSONValue> readDocument(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    return JSONValue::parse(bytes);
  } catch (...) {
    return std::nullopt;
  }
}

LoginItem baseItem(std::string id, std::string label, std::string provider, std::vector<std::string> usedBy) {
  LoginItem item;
  item.id = std::move(id);
  item.label = std::move(label);
  item.provider = std::move(provider);
  item.usedBy = std::move(usedBy);
  return item;
}

}  // namespace

LoginReport LoginProbeEngine::run() const {
  const auto started = std::chrono::steady_clock::now();
  LoginReport report;
  report.items = {firebaseItem(), codexItem(), githubItem()};
  report.durationMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  report.checkedAt = deps_.now ? deps_.now() : std::chrono::system_clock::now();
  return report;
}

LoginItem LoginProbeEngine::firebaseItem() const {
  LoginItem item = baseItem("firebase_cli", TW_L("Firebase CLI", "Login item"), "Google", {"Firebase"});
  item.expiry = LoginExpiryKind::never;
  item.actions = {{LoginAction::Kind::terminal, TW_L("Sign in", "Login action"), "firebase login --reauth"}};
  const bool installed = deps_.which && deps_.which("firebase").has_value();
  std::optional<JSONValue> config = readDocument(deps_.firebaseConfigURL);
  const JSONValue* user = config ? (*config)["user"] : nullptr;
  const JSONValue* email = user ? (*user)["email"] : nullptr;
  if (email && email->stringPointer()) {
    item.state = LoginState::ok;
    item.account = *email->stringPointer();
    item.summary = TW_L("Signed in", "Login summary");
  } else if (!installed) {
    item.state = LoginState::notSetUp;
    item.summary = TW_L("firebase is not installed", "Login summary");
  } else {
    item.state = LoginState::renew;
    item.signedOut = true;
    item.summary = TW_L("Signed out", "Login summary");
  }
  return item;
}

LoginItem LoginProbeEngine::codexItem() const {
  LoginItem item = baseItem("codex_cli", TW_L("Codex CLI", "Login item"), "OpenAI", {"Agent sessions"});
  item.actions = {{LoginAction::Kind::terminal, TW_L("Sign in", "Login action"), "codex login"}};
  if (readDocument(deps_.codexAuthURL)) {
    item.state = LoginState::ok;
    item.summary = TW_L("Signed in", "Login summary");
  } else {
    item.state = LoginState::notSetUp;
    item.summary = TW_L("Not signed in", "Login summary");
  }
  return item;
}

LoginItem LoginProbeEngine::githubItem() const {
  LoginItem item = baseItem("github", TW_L("GitHub CLI", "Login item"), "GitHub", {"GitHub Pages"});
  item.actions = {{LoginAction::Kind::terminal, TW_L("Sign in", "Login action"), "gh auth login"}};
  std::optional<std::string> gh = deps_.which ? deps_.which("gh") : std::nullopt;
  if (!gh) {
    item.state = LoginState::notSetUp;
    item.summary = TW_L("gh is not installed", "Login summary");
    return item;
  }
  std::optional<CommandOutput> output = deps_.run ? deps_.run({*gh, "auth", "status"}, {}) : std::nullopt;
  if (!output) {
    item.state = LoginState::unverified;
    item.summary = TW_L("gh did not answer", "Login summary");
  } else if (output->exitCode == 0) {
    item.state = LoginState::ok;
    item.summary = TW_L("Signed in", "Login summary");
  } else {
    item.state = deps_.githubPagesRepo ? LoginState::renew : LoginState::notSetUp;
    item.signedOut = true;
    item.summary = TW_L("Signed out", "Login summary");
    item.detail = output->output;
  }
  return item;
}

}  // namespace tw
