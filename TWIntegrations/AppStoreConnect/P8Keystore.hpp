#pragma once
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The three values of an App Store Connect API key as a key file holds them.
struct AscKeyWrapper {
  std::string keyID;
  std::string issuerID;
  std::string pem;

  // Reads and checks a key file; throws AscKeyFileInvalid.
  static AscKeyWrapper read(const std::string& path);

  bool operator==(const AscKeyWrapper&) const = default;
};

struct WriteAscKeyResult {
  std::string path;
  std::string keyId;
  std::string issuerId;
  bool alreadyExisted = false;

  bool operator==(const WriteAscKeyResult&) const = default;
};

// A key file that cannot be used; what() is the reason, which never holds key material.
class AscKeyFileInvalid : public std::exception {
 public:
  explicit AscKeyFileInvalid(std::string reason) : reason_(std::move(reason)) {}
  const std::string& reason() const { return reason_; }
  const char* what() const noexcept override { return reason_.c_str(); }
  bool operator==(const AscKeyFileInvalid& other) const { return reason_ == other.reason_; }

 private:
  std::string reason_;
};

// A key refused before it is written; what() is the reason.
class AscKeyValidationError : public std::exception {
 public:
  explicit AscKeyValidationError(std::string reason) : reason_(std::move(reason)) {}
  const std::string& reason() const { return reason_; }
  const char* what() const noexcept override { return reason_.c_str(); }
  bool operator==(const AscKeyValidationError& other) const { return reason_ == other.reason_; }

 private:
  std::string reason_;
};

// The App Store Connect key files: finding the one in use through the configured glob, listing,
// reading, describing and writing them. Stateless; every call works on the file system.
struct P8Keystore {
  P8Keystore() = delete;

  static constexpr std::string_view beginLine = "-----BEGIN PRIVATE KEY-----";
  static constexpr std::string_view endLine = "-----END PRIVATE KEY-----";

  // The first ".json" file the glob matches.
  static std::optional<std::string> resolveKeyPath(const std::optional<std::string>& glob);
  // Every ".json" file the glob matches, in ascending order.
  static std::vector<std::string> listKeyFiles(const std::optional<std::string>& glob);
  // The glob without its last component.
  static std::optional<std::filesystem::path> keyDirectory(const std::optional<std::string>& glob);
  // "AuthKey_<10 of A-Z 0-9>.p8" (".p8" in any case) gives the key id.
  static std::optional<std::string> keyIdFromFileName(const std::string& path);

  static AscKeyWrapper readWrapper(const std::string& path);
  // {"path": path as passed, "key_id", "issuer_id"}; throws AscKeyFileInvalid.
  static std::map<std::string, std::string> describeKey(const std::string& path);

  // Writes <folder>/<keyId>.json (0600; folders it creates 0700). Throws AscKeyValidationError,
  // TWError (pathEscapes, ioFailed) or std::filesystem::filesystem_error.
  static WriteAscKeyResult writeKey(const std::string& keyId, const std::string& issuerId, const std::string& pem,
                                    const std::filesystem::path& folder);

  // The key file's text: pretty, sorted keys, `"name" : value`, "/" written as "\/", no final
  // line break.
  static std::string encodeKeyFile(const std::string& keyId, const std::string& issuerId, const std::string& pem);
};

}  // namespace tw
