#pragma once
// The four credential files Tidewell works with, and the judgement of a file or folder picked for
// one of them before anything is stored. Nothing here changes config.json.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "TWCore/SettingsPatch.hpp"
#include "TWCore/TWConfig.hpp"

namespace tw {

enum class CredentialSlot { playServiceAccount, ascApiKey, googleServiceAccount, googleOAuthClient };

namespace CredentialSlots {
const std::vector<CredentialSlot>& allCases();
std::string rawValue(CredentialSlot slot);
std::optional<CredentialSlot> fromRawValue(std::string_view text);
std::string configKey(CredentialSlot slot);
std::string usage(CredentialSlot slot);
// The slot's configured path or glob, spaces and tabs trimmed; empty when unset.
std::string configuredValue(CredentialSlot slot, const std::optional<TWConfig>& config);
CredentialsPatch clearingPatch(CredentialSlot slot);
}  // namespace CredentialSlots

namespace CredentialChoice {

struct Details {
  std::string stored;
  std::optional<std::string> serviceAccount;
  std::vector<std::string> ascKeyIds;
  std::vector<std::string> otherJSONFiles;
  bool operator==(const Details&) const = default;
};

struct Problem {
  enum class Kind { location, unreadable, wrongFile };
  Kind kind = Kind::location;
  std::string detail;
  bool operator==(const Problem&) const = default;
};

struct Save {
  CredentialsPatch patch;
  Details details;
  bool operator==(const Save&) const = default;
};
struct NeedsAscKeyDetails {
  std::string p8Path;
  bool operator==(const NeedsAscKeyDetails&) const = default;
};
using Outcome = std::variant<Save, NeedsAscKeyDetails, Problem>;

// Never throws: every failure is a Problem ready to show.
Outcome evaluate(CredentialSlot slot, const std::string& path);
// The first root (as given) that is the path or holds it; paths that do not exist are compared
// as written.
std::optional<std::string> portfolioRootContaining(const std::string& path, const std::vector<std::string>& roots);

// Key files of 1,000,000 bytes or more read as nothing, as do folders, FIFOs and devices.
inline constexpr std::size_t keyFileLimit = 999'999;

}  // namespace CredentialChoice

namespace CredentialCopy {
const std::string& settingsLocation();
// How to make and add an App Store Connect key; the one copy every screen, check and tool shows.
const std::string& ascKeySetup();
// The same text under the name the store tab and the deploy preflight use.
inline const std::string& ascKeyInstructions() { return ascKeySetup(); }
}  // namespace CredentialCopy

}  // namespace tw
