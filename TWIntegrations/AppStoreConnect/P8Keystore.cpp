#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/PathContainment.hpp"
#include "TWCore/PathGlob.hpp"
#include "TWCore/SmallFileReader.hpp"
#include "TWCore/TWError.hpp"
#include "TWIntegrations/AppStoreConnect/ASCText.hpp"

namespace tw {

namespace {

namespace fs = std::filesystem;

std::string homeFolder() {
  if (const char* home = getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
  return {};
}

// The pattern to expand, or nothing for an absent or blank glob.
std::optional<std::string> preparedPattern(const std::optional<std::string>& glob) {
  if (!glob) return std::nullopt;
  const auto first = glob->find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  std::string pattern = *glob;
  if (pattern == "~" || pattern.rfind("~/", 0) == 0) pattern = homeFolder() + pattern.substr(1);
  return pattern;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A member's value as text: a string as it is, anything else in its JSON form.
std::string textOf(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Creates the folder and any missing parents, each new one with mode 0700.
void createPrivateFolders(const fs::path& folder) {
  const fs::path absolute = fs::absolute(folder);
  fs::path current;
  for (const auto& part : absolute) {
    current /= part;
    if (current == current.root_path()) continue;
    std::error_code ec;
    if (fs::is_directory(current, ec)) continue;
    if (::mkdir(current.c_str(), 0700) != 0) {
      if (errno == EEXIST && fs::is_directory(current, ec)) continue;
      throw fs::filesystem_error("cannot create folder", current, std::error_code(errno, std::generic_category()));
    }
    ::chmod(current.c_str(), 0700);  // the umask may have taken bits away
  }
}

}  // namespace

std::vector<std::string> P8Keystore::listKeyFiles(const std::optional<std::string>& glob) {
  auto pattern = preparedPattern(glob);
  if (!pattern) return {};
  std::vector<std::string> files;
  for (auto& path : PathGlob::matches(*pattern)) {
    if (endsWith(path, ".json")) files.push_back(std::move(path));
  }
  return files;
}

std::optional<std::string> P8Keystore::resolveKeyPath(const std::optional<std::string>& glob) {
  // The same filter as the listing: a stray notes.txt beside the keys is never taken for one.
  auto files = listKeyFiles(glob);
  if (files.empty()) return std::nullopt;
  return files.front();
}

std::optional<fs::path> P8Keystore::keyDirectory(const std::optional<std::string>& glob) {
  auto pattern = preparedPattern(glob);
  if (!pattern) return std::nullopt;
  std::string text = *pattern;
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const auto slash = text.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  if (slash == 0) return fs::path("/");
  return fs::path(text.substr(0, slash));
}

std::optional<std::string> P8Keystore::keyIdFromFileName(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  static constexpr std::string_view prefix = "AuthKey_";
  if (name.size() < prefix.size() + 3 || name.rfind(prefix, 0) != 0) return std::nullopt;
  std::string suffix = name.substr(name.size() - 3);
  for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (suffix != ".p8") return std::nullopt;
  const std::string keyId = name.substr(prefix.size(), name.size() - prefix.size() - 3);
  if (keyId.size() != 10) return std::nullopt;
  for (char c : keyId) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return std::nullopt;
  }
  return keyId;
}

AscKeyWrapper AscKeyWrapper::read(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(fs::path(path), ec)) {
    throw AscKeyFileInvalid(TW_L("ASC key file not found: ", "key file reason") + path);
  }
  std::string bytes;
  try {
    // Regular files only, capped: a FIFO or device named by the glob must not hang the reader.
    bytes = SmallFileReader::read(path);
  } catch (const SmallFileReader::Error& error) {
    throw AscKeyFileInvalid(TW_L("failed to read ", "key file reason") + std::string(error.what()));
  }
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(bytes);
  } catch (const nlohmann::json::parse_error& error) {
    // Only the position: the parser's own message quotes the text it read, which may be key material.
    throw AscKeyFileInvalid(path + TW_L(" is not valid JSON: ", "key file reason") + "syntax error at byte " +
                            std::to_string(error.byte));
  }
  if (!document.is_object() && !document.is_array()) {
    throw AscKeyFileInvalid(path + TW_L(" is not valid JSON: ", "key file reason") +
                            "JSON text did not start with array or object");
  }
  if (!document.is_object()) throw AscKeyFileInvalid(path + TW_L(" root is not an object", "key file reason"));
  std::string missing;
  for (const char* name : {"key_id", "issuer_id", "key"}) {
    if (!document.contains(name)) missing += (missing.empty() ? "" : ", ") + std::string(name);
  }
  if (!missing.empty()) {
    throw AscKeyFileInvalid(path + TW_L(" is missing required fields: ", "key file reason") + missing);
  }
  AscKeyWrapper wrapper;
  wrapper.keyID = textOf(document["key_id"]);
  wrapper.issuerID = textOf(document["issuer_id"]);
  wrapper.pem = textOf(document["key"]);
  if (wrapper.pem.find(P8Keystore::beginLine) == std::string::npos) {
    throw AscKeyFileInvalid(path + TW_L(".key does not look like a PEM private key", "key file reason"));
  }
  return wrapper;
}

AscKeyWrapper P8Keystore::readWrapper(const std::string& path) { return AscKeyWrapper::read(path); }

std::map<std::string, std::string> P8Keystore::describeKey(const std::string& path) {
  const AscKeyWrapper wrapper = AscKeyWrapper::read(path);
  return {{"path", path}, {"key_id", wrapper.keyID}, {"issuer_id", wrapper.issuerID}};
}

std::string P8Keystore::encodeKeyFile(const std::string& keyId, const std::string& issuerId, const std::string& pem) {
  const JSONValue object = JSONValue::object({{"key_id", keyId}, {"issuer_id", issuerId}, {"key", pem}, {"in_house", false}});
  std::string text = ASCText::escapingSlashes(AtomicFile::encodeJSON(object));
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

WriteAscKeyResult P8Keystore::writeKey(const std::string& keyId, const std::string& issuerId, const std::string& pem,
                                       const fs::path& folder) {
  if (ASCText::characterCount(keyId) != 10 || !ASCText::allLettersOrNumbers(keyId) || ASCText::uppercased(keyId) != keyId) {
    throw AscKeyValidationError(TW_L("keyId must be 10 uppercase alphanumeric characters", "key validation"));
  }
  const std::size_t issuerLength = ASCText::characterCount(issuerId);
  if (issuerLength < 8 || issuerLength > 64) {
    throw AscKeyValidationError(TW_L("issuerId must be 8-64 characters", "key validation"));
  }
  if (ASCText::characterCount(pem) < 64 || pem.find(beginLine) == std::string::npos) {
    throw AscKeyValidationError(TW_L("p8Pem does not look like a PEM private key", "key validation"));
  }
  if (pem.find(endLine) == std::string::npos) {
    throw AscKeyValidationError(TW_L("p8Pem is missing the END PRIVATE KEY footer", "key validation"));
  }

  createPrivateFolders(folder);
  const fs::path target = fs::absolute(folder) / (keyId + ".json");
  std::error_code ec;
  const bool exists = fs::exists(target, ec);
  PathContainment::resolve(fs::absolute(folder), exists ? target : target.parent_path(), "path escapes allowed root");

  AtomicFile::write(encodeKeyFile(keyId, issuerId, pem), target, 0600);
  return WriteAscKeyResult{target.string(), keyId, issuerId, exists};
}

}  // namespace tw
