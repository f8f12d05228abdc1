#pragma once
#include <map>
#include <optional>
#include <string>

namespace tw {

struct TWConfig;

// The credential files Tidewell can use, in the order of their rows.
enum class CredentialKind { playServiceAccount, ascKey, googleServiceAccount, googleOAuthClient };

const char* credentialRawValue(CredentialKind kind);
std::string credentialTitle(CredentialKind kind);
std::string credentialPurpose(CredentialKind kind);
// The message of the panel the kind's file is chosen in.
std::string credentialPanelMessage(CredentialKind kind);

// The configured values the status is computed from.
struct CredentialInputs {
  std::string play;
  std::string asc;
  std::optional<std::string> googleSA;
  std::optional<std::string> oauth;

  static CredentialInputs from(const TWConfig* config);  // null while no configuration is loaded
  bool operator==(const CredentialInputs&) const = default;
};

// What one credential row says: its state, a one-line detail and what can be revealed.
struct CredentialStatus {
  enum class State { configured, missing, notSet, fallback };

  State state = State::notSet;
  std::string detail;
  std::optional<std::string> revealPath;
  bool isSet = false;

  bool operator==(const CredentialStatus&) const = default;

  // Reads the file system (globs, key files): run it off the GUI thread. Never throws.
  static std::map<CredentialKind, CredentialStatus> compute(const CredentialInputs& inputs);
  static std::string noFileDetail(const std::string& path);
};

}  // namespace tw
