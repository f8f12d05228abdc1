// The shared upload key: its record, its store and the stateless operations around it.
#include "TWDomain/Signing/SharedUploadKey.hpp"

#include <system_error>

#include "Platform/SecretStore.hpp"
#include "TWCore/AtomicFile.hpp"
#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/SettingsPatch.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWDomain/ProjectText.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

const char* const storePasswordAccount = "shared-upload-key.storePassword";
const char* const keyPasswordAccount = "shared-upload-key.keyPassword";
constexpr std::size_t sharedKeyFileLimit = 64 * 1024;

std::string trimmedUploadKeyText(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

std::string trimmedHolderName(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

bool uploadKeyFileExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

SigningService::SigningGateError uploadKeyRefusal(std::string message, std::optional<std::string> hint = std::nullopt) {
  return SigningService::SigningGateError(SigningService::SigningGateError::Kind::badRequest, std::move(message),
                                          std::move(hint));
}

std::string resolvedKeystoreText(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(path.lexically_normal(), error);
  return (error ? path.lexically_normal() : resolved).string();
}

}  // namespace

// ---- The record ----

fs::path SharedUploadKey::keystoreURL() const { return TWConfig::expandingTilde(keystorePath); }
std::string SharedUploadKey::displayPath() const { return CredentialPath::abbreviated(keystoreURL().string()); }
bool SharedUploadKey::keystoreExists() const { return uploadKeyFileExists(keystoreURL()); }

SigningService::KeyPropertiesRequest SharedUploadKey::keyPropertiesRequest(bool force) const {
  return {keystoreURL().string(), alias, storePassword, keyPassword, force};
}

// ---- The store ----

SharedUploadKeyStore::SharedUploadKeyStore(const TWPaths& paths, std::shared_ptr<SecretStore> secrets)
    : file_(paths.androidKeysDirectory() / fileName), paths_(paths), secrets_(std::move(secrets)) {}

SharedUploadKeyStore::SharedUploadKeyStore(fs::path file, std::shared_ptr<SecretStore> secrets)
    : file_(std::move(file)), secrets_(std::move(secrets)) {}

std::optional<SharedUploadKey> SharedUploadKeyStore::load() const {
  Status current = status();
  if (current.state != Status::State::ready) return std::nullopt;
  return std::move(current.key);
}

SharedUploadKeyStore::Status SharedUploadKeyStore::status() const {
  const std::optional<std::string> bytes = ProjectText::readBytes(file_, sharedKeyFileLimit);
  if (!bytes) return {};
  JSONValue document;
  try {
    document = JSONValue::parse(*bytes);
  } catch (const std::exception&) {
    return {};
  }
  const auto text = [&](const char* key) -> std::optional<std::string> {
    const JSONValue* value = document[key];
    return value ? value->stringValue() : std::nullopt;
  };
  const JSONValue* generated = document["generated"];
  SharedUploadKey key;
  const std::optional<std::string> path = text("keystorePath");
  const std::optional<std::string> alias = text("alias");
  if (!path || !alias || !generated || !generated->boolValue()) return {};
  key.keystorePath = *path;
  key.alias = *alias;
  key.generated = *generated->boolValue();
  key.savedAt = text("savedAt");
  // Older files held the passwords themselves; those still count until the next save.
  std::optional<std::string> storePassword = text("storePassword");
  std::optional<std::string> keyPassword = text("keyPassword");
  std::optional<std::string> unreadable;
  const auto fromKeyring = [&](const char* account, std::optional<std::string>& password) {
    if (password || !secrets_) return;
    SecretLookup found = secrets_->lookup(account);
    if (found.state == SecretLookup::State::unavailable) unreadable = found.reason;
    password = std::move(found.value);
  };
  fromKeyring(storePasswordAccount, storePassword);
  fromKeyring(keyPasswordAccount, keyPassword);
  if (unreadable) return {Status::State::keyringUnavailable, std::move(key), *unreadable};
  if (!storePassword || !keyPassword) return {};
  key.storePassword = *storePassword;
  key.keyPassword = *keyPassword;
  if (key.keystorePath.empty() || key.alias.empty() || key.storePassword.empty()) return {};
  return {Status::State::ready, std::move(key), {}};
}

void SharedUploadKeyStore::requireReplaceable() const {
  const Status current = status();
  if (current.state == Status::State::keyringUnavailable)
    throw SecretStoreError(keyringUnavailableMessage(current.reason));
}

std::string SharedUploadKeyStore::keyringUnavailableMessage(const std::string& reason) {
  return "The keyring is unavailable (" + reason +
         "), so the shared upload key on record can't be read. Unlock the desktop keyring and try again; a second key "
         "is not created while the first can't be read.";
}

void SharedUploadKeyStore::save(const SharedUploadKey& key) const {
  if (paths_) {
    paths_->ensurePrivateDirectory(file_.parent_path());
  } else {
    fs::create_directories(file_.parent_path());
  }
  if (!secrets_) throw SecretStoreError("no secure credential store is available for the shared upload key");
  requireReplaceable();
  secrets_->save(storePasswordAccount, key.storePassword);
  secrets_->save(keyPasswordAccount, key.keyPassword);
  const std::string savedAt = key.savedAt.value_or(ISODate::plain(std::chrono::system_clock::now()));
  const JSONValue record = JSONValue::object(
      {{"alias", key.alias}, {"generated", key.generated}, {"keystorePath", key.keystorePath}, {"savedAt", savedAt}});
  AtomicFile::write(AtomicFile::encodeJSON(record), file_, static_cast<mode_t>(0600));
}

void SharedUploadKeyStore::forget() const {
  std::error_code error;
  if (fs::exists(fs::symlink_status(file_, error))) fs::remove(file_);
  if (secrets_) {
    secrets_->remove(storePasswordAccount);
    secrets_->remove(keyPasswordAccount);
  }
}

// ---- The operations ----

namespace SharedUploadKeyService {

std::string Usage::label() const {
  switch (kind) {
    case Kind::own: return "own";
    case Kind::none: return "none";
    case Kind::shared: return "shared";
  }
  return "none";
}

std::string defaultKeystorePath(const std::optional<std::string>& folder) {
  std::string chosen = folder ? trimmedUploadKeyText(*folder) : std::string();
  if (chosen.empty()) chosen = defaultFolder;
  return (fs::path(TWConfig::expandingTilde(chosen)) / defaultFileName).string();
}

std::optional<std::string> keyPropertiesValue(const std::string& key, const fs::path& projectRoot) {
  const std::optional<std::string> text = ProjectText::readText(projectRoot / "android" / "key.properties");
  if (!text) return std::nullopt;
  std::size_t start = 0;
  while (start < text->size()) {
    std::size_t end = text->find_first_of("\r\n", start);
    if (end == std::string::npos) end = text->size();
    const std::string line = trimmedHolderName(text->substr(start, end - start));
    start = end + 1;
    if (line.empty() || !line.starts_with(key + "=")) continue;
    std::string value = trimmedHolderName(line.substr(key.size() + 1));
    if (value.empty()) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

Usage usage(const fs::path& projectRoot, const std::optional<SharedUploadKey>& key) {
  std::error_code error;
  if (!fs::exists(projectRoot / "android" / "key.properties", error)) return {Usage::Kind::none, {}};
  const std::optional<std::string> storeFile = keyPropertiesValue("storeFile", projectRoot);
  if (!storeFile) return {Usage::Kind::own, {}};
  const std::string expanded = TWConfig::expandingTilde(*storeFile);
  const fs::path resolved = expanded.starts_with('/') ? fs::path(expanded) : projectRoot / "android" / "app" / expanded;
  if (key && resolvedKeystoreText(resolved) == resolvedKeystoreText(key->keystoreURL()))
    return {Usage::Kind::shared, {}};
  return {Usage::Kind::own, resolved.string()};
}

std::optional<std::string> aliasProblem(const std::string& alias) {
  const std::string trimmed = trimmedUploadKeyText(alias);
  if (trimmed.empty()) return TW_L("Enter a key alias (for example upload).", "shared key form");
  for (unsigned char c : trimmed)
    if (c < 33 || c > 126) return TW_L("The key alias must use plain letters, digits and symbols, with no spaces.", "shared key form");
  return std::nullopt;
}

std::optional<std::string> formProblem(const std::string& keystorePath, const std::string& alias,
                                       const std::string& password, const std::string& confirmation,
                                       const std::vector<std::string>& roots) {
  const std::string trimmed = trimmedUploadKeyText(keystorePath);
  if (trimmed.empty()) return TW_L("Choose where to save the keystore.", "shared key form");
  const std::string expanded = TWConfig::expandingTilde(trimmed);
  if (!expanded.starts_with('/')) return TW_L("The keystore location must be a full path.", "shared key form");
  if (uploadKeyFileExists(expanded))
    return TW_L("A file already exists there. Choose another name, or use \"Use an existing keystore\" to adopt it.",
                "shared key form");
  if (auto problem = SigningService::nonAsciiKeystorePathProblem(expanded)) return problem;
  if (auto problem = SigningService::controlCharacterProblem(expanded, "The keystore location")) return problem;
  if (auto problem = SigningService::keystoreLocationProblem(expanded, roots)) return problem;
  if (auto problem = aliasProblem(alias)) return problem;
  if (auto problem = KeyPropertiesPassword::problem(password, "The password")) return problem;
  if (password != confirmation) return TW_L("The two passwords don't match.", "shared key form");
  return std::nullopt;
}

SharedUploadKey generate(const std::string& keystorePath, const std::string& alias, const std::string& password,
                         const std::string& confirmation, const std::optional<std::string>& holderName,
                         const std::vector<std::string>& roots, const SigningService::KeytoolRunner& runner) {
  if (auto problem = formProblem(keystorePath, alias, password, confirmation, roots)) throw uploadKeyRefusal(*problem);
  if (!runner.available())
    throw SigningService::SigningGateError(SigningService::SigningGateError::Kind::toolMissing,
                                           SigningSetup::javaMissingMessage());
  const fs::path keystore = TWConfig::expandingTilde(trimmedUploadKeyText(keystorePath));
  const std::string trimmedAlias = trimmedUploadKeyText(alias);
  fs::create_directories(keystore.parent_path());
  SigningSetup::Dname dname;
  dname.cn = holderName ? trimmedHolderName(*holderName) : std::string();
  if (dname.cn.empty()) dname.cn = "Upload key";
  if (auto problem = SigningService::controlCharacterProblem(dname.cn, "The holder name")) throw uploadKeyRefusal(*problem);
  const SigningSetup::KeytoolInvocation invocation =
      SigningSetup::genkeyArguments(keystore, 10000, trimmedAlias, password, password, dname);
  try {
    runner.run(invocation.arguments, invocation.passwordEnvironment);
  } catch (const SigningSetup::KeytoolError& error) {
    std::error_code ignored;
    fs::remove(keystore, ignored);
    throw SigningService::SigningGateError(SigningService::SigningGateError::Kind::serverError,
                                           TW_L("keytool failed: ", "keytool failure prefix") + error.message());
  }
  std::error_code ignored;
  fs::permissions(keystore, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ignored);
  return {keystore.string(), trimmedAlias, password, password, std::nullopt, true};
}

SharedUploadKey adopt(const std::string& keystorePath, const std::string& alias, const std::string& storePassword,
                      const std::optional<std::string>& keyPassword, const SigningService::KeytoolRunner& runner) {
  const std::string path = TWConfig::expandingTilde(trimmedUploadKeyText(keystorePath));
  if (path.empty() || !uploadKeyFileExists(path))
    throw uploadKeyRefusal(TW_L("Choose the keystore file (.jks) to use.", "shared key adopt"));
  if (auto problem = SigningService::nonAsciiKeystorePathProblem(path)) throw uploadKeyRefusal(*problem);
  if (auto problem = SigningService::controlCharacterProblem(path, "The keystore location")) throw uploadKeyRefusal(*problem);
  if (auto problem = aliasProblem(alias)) throw uploadKeyRefusal(*problem);
  const std::string effectiveKeyPassword = keyPassword && !keyPassword->empty() ? *keyPassword : storePassword;
  if (auto problem = KeyPropertiesPassword::problem(storePassword, "The keystore password")) throw uploadKeyRefusal(*problem);
  if (auto problem = KeyPropertiesPassword::problem(effectiveKeyPassword, "The key password"))
    throw uploadKeyRefusal(*problem);
  const std::string trimmedAlias = trimmedUploadKeyText(alias);
  if (runner.verify(path, trimmedAlias, storePassword) == std::optional<bool>(false))
    throw uploadKeyRefusal(TW_L("That password does not open ", "shared key adopt") + CredentialPath::abbreviated(path) +
                               TW_L(", or the keystore has no alias '", "shared key adopt") + trimmedAlias + "'.",
                           TW_L("Enter the password you chose when the keystore was created, and its alias.",
                                "shared key adopt hint"));
  return {path, trimmedAlias, storePassword, effectiveKeyPassword, std::nullopt, false};
}

}  // namespace SharedUploadKeyService
}  // namespace tw
