#pragma once
// Passwords kept by the desktop's secure credential store (the Secret Service on Linux). Callers
// hold the small interface, so tests put a store of their own in its place.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace tw {

// The secure store did not answer or refused; nothing was stored in its place.
class SecretStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a look-up found. A keyring that is locked, absent or not answering is told apart from an
// item that is not there, so callers never take "cannot read" for "never set up".
struct SecretLookup {
  enum class State { found, absent, unavailable };
  State state = State::absent;
  std::optional<std::string> value;  // found only
  std::string reason;                // unavailable only
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Replaces the item. Throws SecretStoreError.
  virtual void save(const std::string& account, const std::string& secret) = 0;
  // Nothing when the item is absent or the store does not answer.
  virtual std::optional<std::string> load(const std::string& account) = 0;
  // Like load, but says why nothing came back. A store that cannot fail reports found or absent.
  virtual SecretLookup lookup(const std::string& account) {
    std::optional<std::string> value = load(account);
    if (!value) return {};
    return {SecretLookup::State::found, std::move(value), {}};
  }
  // An absent item is no error. Throws SecretStoreError.
  virtual void remove(const std::string& account) = 0;
};

// Items of the Secret Service (libsecret) under one service name.
std::shared_ptr<SecretStore> makeSecretServiceStore(std::string service);

}  // namespace tw
