#pragma once
// Stand-ins for the signing tests: a fake keytool first on PATH that records how it was called,
// a keytool runner of function objects, and a secret store in memory.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/SecretStore.hpp"
#include "TWDomain/Signing/SigningService.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw::testsupport {

// bin/keytool in `folder`: writes its arguments (one a line) to argv.txt and the two password
// variables to env.txt, then behaves as `script` says (a sh fragment; by default it creates the
// -keystore file and exits 0).
inline std::filesystem::path writeFakeKeytool(const std::filesystem::path& folder, const std::string& script = "") {
  const std::filesystem::path bin = folder / "bin";
  std::filesystem::create_directories(bin);
  const std::string log = (folder / "argv.txt").string();
  const std::string env = (folder / "env.txt").string();
  writeScript(bin / "keytool",
              ": > '" + log + "'\n"
              "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log + "'; done\n"
              "printf 'store=%s\\nkey=%s\\n' \"$TW_KEYTOOL_STOREPASS\" \"$TW_KEYTOOL_KEYPASS\" > '" + env + "'\n" +
                  (script.empty() ? "while [ $# -gt 0 ]; do if [ \"$1\" = -keystore ]; then : > \"$2\"; fi; shift; done\nexit 0\n"
                                  : script));
  return bin;
}

// A runner that "mints" by creating the keystore file, or fails as told.
struct FakeKeytoolRunner {
  bool available = true;
  std::optional<std::string> failure;  // KeytoolError message
  std::optional<bool> verifyAnswer = true;
  std::vector<std::vector<std::string>> runs;

  SigningService::KeytoolRunner runner() {
    SigningService::KeytoolRunner result;
    result.available = [this] { return available; };
    result.run = [this](const std::vector<std::string>& arguments, const std::map<std::string, std::string>&) {
      runs.push_back(arguments);
      if (failure) throw SigningSetup::KeytoolError(*failure);
      for (std::size_t index = 0; index + 1 < arguments.size(); ++index)
        if (arguments[index] == "-keystore") writeText(arguments[index + 1], "fresh keystore");
    };
    result.verify = [this](const std::filesystem::path&, const std::string&, const std::string&) { return verifyAnswer; };
    return result;
  }
};

class MemorySecretStore : public SecretStore {
 public:
  bool refuse = false;
  bool locked = false;  // every read answers "unavailable", as a locked or absent keyring does
  std::map<std::string, std::string> items;

  SecretLookup lookup(const std::string& account) override {
    if (locked) return {SecretLookup::State::unavailable, std::nullopt, "the keyring is locked"};
    return SecretStore::lookup(account);
  }
  void save(const std::string& account, const std::string& secret) override {
    if (refuse) throw SecretStoreError("no Secret Service answered");
    items[account] = secret;
  }
  std::optional<std::string> load(const std::string& account) override {
    if (locked) return std::nullopt;
    auto found = items.find(account);
    if (found == items.end()) return std::nullopt;
    return found->second;
  }
  void remove(const std::string& account) override { items.erase(account); }
};

inline unsigned permissionBits(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

}  // namespace tw::testsupport
