// The Secret Service through libsecret. Without a session bus or a keyring daemon every call
// fails with a clear error; a password is never written anywhere else instead.
#include <libsecret/secret.h>

#include "Platform/SecretStore.hpp"

namespace tw {

namespace {

const SecretSchema* tidewellSecretSchema() {
  static const SecretSchema schema = {"app.tidewell.Secret",
                                      SECRET_SCHEMA_NONE,
                                      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Without a known session bus libsecret would try to autolaunch one; there is no keyring then.
bool sessionBusKnown() { return g_getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr; }

std::string secretErrorText(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

class SecretServiceStore final : public SecretStore {
 public:
  explicit SecretServiceStore(std::string service) : service_(std::move(service)) {}

  void save(const std::string& account, const std::string& secret) override {
    if (!sessionBusKnown())
      throw SecretStoreError("no session bus, so no Secret Service can keep the password — start the desktop keyring "
                             "(gnome-keyring or KWallet) and try again");
    GError* error = nullptr;
    const std::string label = service_ + " — " + account;
    const gboolean stored =
        secret_password_store_sync(tidewellSecretSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                   nullptr, &error, "service", service_.c_str(), "account", account.c_str(), nullptr);
    if (!stored || error)
      throw SecretStoreError("the Secret Service did not store the password (" + secretErrorText(error) +
                             ") — start the desktop keyring and try again");
  }

  std::optional<std::string> load(const std::string& account) override { return lookup(account).value; }

  SecretLookup lookup(const std::string& account) override {
    if (!sessionBusKnown())
      return {SecretLookup::State::unavailable, std::nullopt, "no session bus, so no Secret Service answers"};
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(tidewellSecretSchema(), nullptr, &error, "service", service_.c_str(),
                                                "account", account.c_str(), nullptr);
    if (error) return {SecretLookup::State::unavailable, std::nullopt, secretErrorText(error)};
    if (!secret) return {};
    std::string value(secret);
    secret_password_free(secret);
    return {SecretLookup::State::found, std::move(value), {}};
  }

  void remove(const std::string& account) override {
    if (!sessionBusKnown()) return;
    GError* error = nullptr;
    secret_password_clear_sync(tidewellSecretSchema(), nullptr, &error, "service", service_.c_str(), "account",
                               account.c_str(), nullptr);
    if (error) throw SecretStoreError("the Secret Service did not remove the password (" + secretErrorText(error) + ")");
  }

 private:
  std::string service_;
};

}  // namespace

std::shared_ptr<SecretStore> makeSecretServiceStore(std::string service) {
  return std::make_shared<SecretServiceStore>(std::move(service));
}

}  // namespace tw
