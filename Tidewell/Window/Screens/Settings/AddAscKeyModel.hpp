#pragma once
// Turning a downloaded App Store Connect .p8 into the key file the store tools read: the field
// rules of the sheet and its save. The private key's text is only ever handed to the key store;
// no message, toast or log line carries it.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "TWCore/SettingsPatch.hpp"

namespace tw::AddAscKey {

// Upper-cased, ASCII letters and digits only, at most 10 of them.
std::string normalizedKeyId(const std::string& text);
bool keyIdValid(const std::string& keyId);
// Spaces and tabs trimmed at both ends; line breaks are kept (and make the value invalid).
std::string trimmedIssuerId(const std::string& issuerId);
bool issuerIdValid(const std::string& issuerId);

inline constexpr std::size_t p8SizeLimit = 100'000;  // this many bytes or more is refused

// The .p8's text (ill-formed UTF-8 repaired), or the sentence the sheet shows. Only a regular
// file under the size limit is read; its size is checked before any byte is.
struct P8Text {
  std::optional<std::string> text;
  std::string error;
};
P8Text readP8(const std::string& path);

// What the save needs of the container; each may block.
struct Deps {
  std::function<std::optional<std::filesystem::path>()> keysFolder;  // none: the reason was shown
  std::function<std::optional<std::string>()> configuredGlob;
  std::function<bool(const CredentialsPatch&)> saveCredentials;
};

struct Outcome {
  std::optional<std::string> error;  // the sheet's error notice; none on success
  std::string writtenPath;
  bool pointedConfig = false;  // config.json now names the keys folder
};

// Reads the .p8, writes <keys folder>/<key id>.json (0600) and points the configured glob at the
// folder unless it already finds the new file. Blocking: run it off the GUI thread.
Outcome save(const std::string& keyId, const std::string& issuerId, const std::string& p8Path, const Deps& deps);

}  // namespace tw::AddAscKey
