#pragma once
// One Android upload keystore that several apps may sign with: its record under the data root
// (the two passwords live in the secure credential store, never in the file), and the operations
// that mint or adopt it and tell which apps use it.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/TWPaths.hpp"
#include "TWDomain/Signing/SigningService.hpp"

namespace tw {

class SecretStore;

struct SharedUploadKey {
  std::string keystorePath;
  std::string alias;
  std::string storePassword;
  std::string keyPassword;
  std::optional<std::string> savedAt;
  bool generated = false;

  std::filesystem::path keystoreURL() const;
  std::string displayPath() const;
  bool keystoreExists() const;
  SigningService::KeyPropertiesRequest keyPropertiesRequest(bool force) const;
  bool operator==(const SharedUploadKey&) const = default;
};

class SharedUploadKeyStore {
 public:
  static constexpr const char* fileName = "shared-upload-key.json";

  SharedUploadKeyStore(const TWPaths& paths, std::shared_ptr<SecretStore> secrets);
  SharedUploadKeyStore(std::filesystem::path file, std::shared_ptr<SecretStore> secrets);

  // The record as the keyring lets it be read: a locked or absent keyring is not "not set up".
  struct Status {
    enum class State { none, ready, keyringUnavailable };
    State state = State::none;
    std::optional<SharedUploadKey> key;  // ready; keyringUnavailable holds the record without passwords
    std::string reason;                  // keyringUnavailable only
  };

  const std::filesystem::path& file() const { return file_; }
  Status status() const;
  // Every problem gives nothing.
  std::optional<SharedUploadKey> load() const;
  // Throws SecretStoreError while a record exists whose passwords the keyring cannot give:
  // creating or adopting then would silently replace a key still in use.
  void requireReplaceable() const;
  static std::string keyringUnavailableMessage(const std::string& reason);
  // Passwords to the secure store first: when it refuses, the save fails and the file stays.
  void save(const SharedUploadKey& key) const;
  void forget() const;

 private:
  std::filesystem::path file_;
  std::optional<TWPaths> paths_;
  std::shared_ptr<SecretStore> secrets_;
};

namespace SharedUploadKeyService {

inline constexpr const char* defaultAlias = "upload";
inline constexpr const char* defaultFolder = "~/Keystores";
inline constexpr const char* defaultFileName = "upload-keystore.jks";

struct Usage {
  enum class Kind { own, none, shared };
  Kind kind = Kind::none;
  std::string keystorePath;  // own only

  std::string label() const;
  bool operator==(const Usage&) const = default;
};

std::string defaultKeystorePath(const std::optional<std::string>& folder);
std::optional<std::string> keyPropertiesValue(const std::string& key, const std::filesystem::path& projectRoot);
Usage usage(const std::filesystem::path& projectRoot, const std::optional<SharedUploadKey>& key);
std::optional<std::string> aliasProblem(const std::string& alias);
std::optional<std::string> formProblem(const std::string& keystorePath, const std::string& alias,
                                       const std::string& password, const std::string& confirmation,
                                       const std::vector<std::string>& roots);
SharedUploadKey generate(const std::string& keystorePath, const std::string& alias, const std::string& password,
                         const std::string& confirmation, const std::optional<std::string>& holderName,
                         const std::vector<std::string>& roots, const SigningService::KeytoolRunner& runner);
SharedUploadKey adopt(const std::string& keystorePath, const std::string& alias, const std::string& storePassword,
                      const std::optional<std::string>& keyPassword, const SigningService::KeytoolRunner& runner);

}  // namespace SharedUploadKeyService
}  // namespace tw
