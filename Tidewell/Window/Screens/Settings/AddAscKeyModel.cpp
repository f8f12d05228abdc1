#include "Tidewell/Window/Screens/Settings/AddAscKeyModel.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"

namespace tw::AddAscKey {

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string cantRead(const std::string& path) {
  return TW_L("Can't read ", "Add-key sheet error; the .p8 file's path and a full stop follow") + path + ".";
}

// Closes the descriptor whatever happens.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string normalizedKeyId(const std::string& text) {
  // Upper-casing first: a letter such as "ß" becomes "SS" and both count before the cut.
  const std::string upper = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUpper().toStdString();
  std::string kept;
  for (char c : upper) {
    if (kept.size() == 10) break;
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) kept += c;
  }
  return kept;
}

bool keyIdValid(const std::string& keyId) {
  return keyId.size() == 10 &&
         std::all_of(keyId.begin(), keyId.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

std::string trimmedIssuerId(const std::string& issuerId) {
  const auto first = issuerId.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return issuerId.substr(first, issuerId.find_last_not_of(" \t") - first + 1);
}

bool issuerIdValid(const std::string& issuerId) {
  const std::string text = trimmedIssuerId(issuerId);
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !isHex(text[i])) return false;
  }
  return true;
}

P8Text readP8(const std::string& path) {
  // Non-blocking open: a FIFO in the file's place must not hang the read; a final link is not followed.
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW)};
  struct stat info{};
  if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::size_t>(info.st_size) >= p8SizeLimit)
    return {std::nullopt, cantRead(path)};
  std::string bytes;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {std::nullopt, cantRead(path)};
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (bytes.size() >= p8SizeLimit) return {std::nullopt, cantRead(path)};  // grew since the check
  }
  std::string text = Regex::repairedUTF8(bytes);
  if (text.find("PRIVATE KEY") == std::string::npos)
    return {std::nullopt, TW_L("That file isn't a .p8 private key.", "Add-key sheet error")};
  return {std::move(text), {}};
}

Outcome save(const std::string& keyId, const std::string& issuerId, const std::string& p8Path, const Deps& deps) {
  P8Text p8 = readP8(p8Path);
  if (!p8.text) return {p8.error, {}, false};
  const std::optional<std::filesystem::path> folder = deps.keysFolder();
  if (!folder) return {TW_L("Couldn't prepare a folder for the key.", "Add-key sheet error"), {}, false};
  WriteAscKeyResult written;
  try {
    written = P8Keystore::writeKey(keyId, trimmedIssuerId(issuerId), *p8.text, *folder);
  } catch (const std::filesystem::filesystem_error& error) {
    // Its own text names the operation and the paths, never the key.
    return {error.code().message() + ": " + error.path1().string(), {}, false};
  } catch (const std::exception& error) {
    return {std::string(error.what()), {}, false};
  }
  Outcome outcome{std::nullopt, written.path, false};
  const auto listed = P8Keystore::listKeyFiles(deps.configuredGlob());
  if (std::find(listed.begin(), listed.end(), written.path) == listed.end()) {
    CredentialsPatch patch;
    patch.ascApiKeyJson = CredentialPath::directoryGlob(folder->string());
    outcome.pointedConfig = deps.saveCredentials(patch);
  }
  return outcome;
}

}  // namespace tw::AddAscKey
