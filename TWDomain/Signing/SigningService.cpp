// The Android half of the signing service: minting or adopting an upload keystore and wiring it
// into key.properties, .gitignore and Gradle, in a fixed order with backups.
#include "TWDomain/Signing/SigningService.hpp"

#include <sys/stat.h>
#include <time.h>
#include <unicode/uchar.h>

#include <system_error>

#include "TWCore/Localization.hpp"
#include "TWCore/SettingsPatch.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/ProjectText.hpp"
#include "agent-protocol/UnicodeText.hpp"

namespace tw::SigningService {

namespace fs = std::filesystem;

namespace {

using Kind = SigningGateError::Kind;

SigningGateError badSigningRequest(std::string message, std::optional<std::string> hint = std::nullopt) {
  return SigningGateError(Kind::badRequest, std::move(message), std::move(hint));
}

const std::string& signingOverwriteHint() {
  static const std::string hint = TW_L("Submit again with allowOverwrite=true to replace it.", "signing hint");
  return hint;
}

bool signingPathExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

bool isSigningFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

std::string signingProjectName(const fs::path& project) {
  if (const auto pubspec = ProjectReader::readPubspec(project); pubspec && pubspec->name && !pubspec->name->empty())
    return *pubspec->name;
  return project.lexically_normal().filename().empty() ? project.parent_path().filename().string()
                                                       : project.lexically_normal().filename().string();
}

std::string trimmedSigningText(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

std::string resolvedLocationForComparison(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(path.lexically_normal(), error);
  if (error) resolved = path.lexically_normal();
  std::string text = resolved.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string backupTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
  return text;
}

void restrictSigningFileToOwner(const fs::path& file) {
  std::error_code ignored;
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ignored);
}

bool isAliasCharacter(char32_t scalar) {
  if (scalar == '-' || scalar == '_' || scalar == '.') return true;
  return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

const std::string& keystoreRestoredRemark() {
  static const std::string remark = TW_L(" (previous keystore restored)", "keystore restore remark");
  return remark;
}

std::string keystoreLeftRemark(const fs::path& backup) {
  return TW_L(" (previous keystore left at ", "keystore restore remark") + backup.string() + ")";
}

// Puts a keystore moved aside back in its place; true when it is back.
bool restoreKeystore(const fs::path& backup, const fs::path& keystore) {
  std::error_code error;
  fs::remove(keystore, error);
  fs::rename(backup, keystore, error);
  return !error;
}

// A failure after the old keystore was moved aside must say where that keystore is now, or put
// it back when nothing was minted in its place yet.
[[noreturn]] void rethrowNamingMovedKeystore(const fs::path& keystore, const fs::path& backup, bool minted) {
  std::string remark;
  if (!minted) {
    remark = restoreKeystore(backup, keystore) ? keystoreRestoredRemark() : keystoreLeftRemark(backup);
  } else {
    remark = keystoreLeftRemark(backup);
  }
  try {
    throw;
  } catch (const SigningGateError& error) {
    throw SigningGateError(error.kind, error.message + remark, error.hint, error.conflictPath);
  } catch (const std::exception& error) {
    throw SigningGateError(Kind::serverError, std::string(error.what()) + remark);
  }
}

}  // namespace

// ---- Input rules ----

std::optional<std::string> keystoreLocationProblem(const fs::path& location, const std::vector<std::string>& roots) {
  std::error_code error;
  const fs::file_status status = fs::status(location, error);
  if (fs::exists(status) && !fs::is_directory(status)) return std::nullopt;
  const std::string resolved = resolvedLocationForComparison(location);
  for (const std::string& root : roots) {
    if (root.empty()) continue;
    const std::string resolvedRoot = resolvedLocationForComparison(TWConfig::expandingTilde(root));
    if (resolved == resolvedRoot || resolved.starts_with(resolvedRoot == "/" ? resolvedRoot : resolvedRoot + "/"))
      return TW_L("That location is inside your apps folder (", "keystore location") +
             CredentialPath::abbreviated(resolvedRoot) +
             TW_L(") — a commit could publish your release key. Choose a folder outside it, such as ~/Keystores.",
                  "keystore location");
  }
  return std::nullopt;
}

std::optional<std::string> nonAsciiKeystorePathProblem(std::string_view path) {
  for (unsigned char byte : path)
    if (byte > 126)
      return TW_L("The keystore path ", "keystore path rule") + std::string(path) +
             TW_L(" has accented or non-English characters, which Gradle can't read from key.properties. Choose a "
                  "keystore folder whose path uses plain English letters (for example ~/Keystores).",
                  "keystore path rule");
  return std::nullopt;
}

std::optional<std::string> controlCharacterProblem(std::string_view text, std::string_view label) {
  for (unsigned char byte : text)
    if (byte < 32 || byte == 127) return std::string(label) + TW_L(" must not contain control characters", "input rule");
  return std::nullopt;
}

void SigningSetupRequest::validate() const {
  if (auto problem = KeyPropertiesPassword::problem(storePassword, "storePassword")) throw badSigningRequest(*problem);
  if (auto problem = KeyPropertiesPassword::problem(keyPassword, "keyPassword")) throw badSigningRequest(*problem);
  if (keystoreFilename &&
      (keystoreFilename->find_first_of("/\\") != std::string::npos || keystoreFilename->starts_with('.') ||
       controlCharacterProblem(*keystoreFilename, "")))
    throw badSigningRequest(TW_L("keystoreFilename must be a plain filename (no path separators, no leading dot)",
                          "signing request rule"));
  if (alias)
    for (char32_t scalar : UnicodeText::codePoints(*alias))
      if (!isAliasCharacter(scalar))
        throw badSigningRequest(TW_L("alias may only contain letters, digits, '-', '_', '.'", "signing request rule"));
  if (validityDays < 1 || validityDays > 36500)
    throw badSigningRequest(TW_L("validityDays must be 1-36500", "signing request rule"));
  // A line break in a name field would end up in keytool's arguments and in what tools show.
  const std::pair<const char*, const std::optional<std::string>> fields[] = {
      {"dname.cn", dname.cn}, {"dname.o", dname.o},   {"dname.c", dname.c},
      {"dname.ou", dname.ou}, {"dname.l", dname.l}, {"dname.st", dname.st}};
  for (const auto& [label, value] : fields)
    if (value)
      if (auto problem = controlCharacterProblem(*value, label)) throw badSigningRequest(*problem);
}

void KeyPropertiesRequest::validate() const {
  if (keystorePath.empty() || keystorePath.size() > 1024)
    throw badSigningRequest(TW_L("keystorePath must be 1-1024 characters", "key.properties request rule"));
  const bool aliasShapeOk = !alias.empty() && alias.size() <= 64 &&
                            alias.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-") ==
                                std::string::npos;
  if (!aliasShapeOk) throw badSigningRequest(TW_L("alias must contain only letters, numbers, ., _, -", "key.properties request rule"));
  if (auto problem = KeyPropertiesPassword::problem(storePassword, "storePassword")) throw badSigningRequest(*problem);
  if (auto problem = KeyPropertiesPassword::problem(keyPassword, "keyPassword")) throw badSigningRequest(*problem);
}

namespace {

void requireEqualPasswordsForMinting(const std::string& storePassword, const std::string& keyPassword) {
  if (storePassword != keyPassword)
    throw badSigningRequest(TW_L("keyPassword must equal storePassword when minting a keystore: keytool creates PKCS12 "
                          "keystores, which ignore a separate key password.",
                          "minting rule"));
}

}  // namespace

// ---- Backups ----

fs::path backupPath(const fs::path& base) {
  const std::string stamped = base.string() + ".bak-" + backupTimestamp();
  if (!signingPathExists(stamped)) return stamped;
  for (int counter = 2;; ++counter) {
    const std::string candidate = stamped + "-" + std::to_string(counter);
    if (!signingPathExists(candidate)) return candidate;
  }
}

fs::path backupKeyProperties(const fs::path& keyProperties, const fs::path& androidFolder, const fs::path& project) {
  SigningSetup::ensureBackupsIgnored(androidFolder, project);
  const fs::path backup = backupPath(keyProperties);
  fs::copy_file(keyProperties, backup);
  restrictSigningFileToOwner(backup);
  return backup;
}

// ---- Operations ----

SigningSetupResponse setupAndroidSigning(const std::string& appName, const fs::path& project,
                                         const fs::path& keystoreFolder, const SigningSetupRequest& request,
                                         const KeytoolRunner& runner) {
  request.validate();
  requireEqualPasswordsForMinting(request.storePassword, request.keyPassword);
  const fs::path android = project / "android";
  if (!isSigningFolder(android))
    throw SigningGateError(Kind::notFound, "'" + appName + TW_L("' has no android/ folder", "signing not found"));
  const fs::path appFolder = android / "app";
  if (!signingPathExists(appFolder / "build.gradle.kts") && !signingPathExists(appFolder / "build.gradle"))
    throw SigningGateError(Kind::notFound,
                           "'" + appName + TW_L("' has no android/app/build.gradle{,.kts}", "signing not found"));
  if (!runner.available()) throw SigningGateError(Kind::toolMissing, SigningSetup::javaMissingMessage());
  if (auto problem = controlCharacterProblem(keystoreFolder.string(), "keystoreDir")) throw badSigningRequest(*problem);

  const std::string name = signingProjectName(project);
  const std::string alias = request.alias && !request.alias->empty() ? *request.alias : [&] {
    std::string derived = UnicodeText::lowercased(name);
    for (char& c : derived)
      if (c == '_') c = '-';
    return derived;
  }();
  const std::string fileName =
      request.keystoreFilename && !request.keystoreFilename->empty() ? *request.keystoreFilename : name + "-release.jks";
  const fs::path keystore = (keystoreFolder / fileName).lexically_normal();
  if (auto problem = nonAsciiKeystorePathProblem(keystore.string())) throw badSigningRequest(*problem);

  fs::create_directories(keystoreFolder);
  if (signingPathExists(keystore) && !request.allowOverwrite)
    throw SigningGateError(Kind::conflict, TW_L("Keystore already exists at ", "keystore conflict") + keystore.string(),
                           signingOverwriteHint(), keystore.string());
  try {
    SigningSetup::checkGradle(appFolder);
  } catch (const SigningSetup::GradleConflict& conflict) {
    throw SigningGateError(Kind::conflict, conflict.message());
  }

  SigningSetupResponse response;
  response.keystorePath = keystore.string();
  response.aliasUsed = alias;
  const fs::path keyProperties = android / "key.properties";
  response.keyPropertiesPath = keyProperties.string();
  const std::string rendered =
      SigningSetup::keyPropertiesContents(request.storePassword, request.keyPassword, alias, keystore);
  if (signingPathExists(keyProperties) && ProjectText::readText(keyProperties).value_or("") != rendered) {
    if (!request.allowOverwrite)
      throw SigningGateError(Kind::conflict,
                             keyProperties.string() + TW_L(" already exists with different content; pass "
                                                           "allow_overwrite=True to replace.",
                                                           "key.properties conflict"),
                             signingOverwriteHint(), keyProperties.string());
    response.keyPropertiesBackupPath = backupKeyProperties(keyProperties, android, project).string();
  }

  std::optional<fs::path> movedKeystore;
  if (request.allowOverwrite && signingPathExists(keystore)) {
    movedKeystore = backupPath(keystore);
    fs::rename(keystore, *movedKeystore);
    response.keystoreBackupPath = movedKeystore->string();
  }

  bool minted = false;
  try {
    response.gitignoreUpdated = SigningSetup::ensureKeyPropertiesIgnored(android, project);

    const SigningSetup::KeytoolInvocation invocation = SigningSetup::genkeyArguments(
        keystore, request.validityDays, alias, request.storePassword, request.keyPassword, request.dname);
    try {
      runner.run(invocation.arguments, invocation.passwordEnvironment);
    } catch (const SigningSetup::KeytoolError& error) {
      throw SigningGateError(Kind::serverError, TW_L("keytool failed: ", "keytool failure prefix") + error.message());
    } catch (const SigningGateError&) {
      throw;
    } catch (const std::exception& error) {
      throw SigningGateError(Kind::serverError, TW_L("keytool failed: ", "keytool failure prefix") + error.what());
    }
    minted = true;
    restrictSigningFileToOwner(keystore);

    try {
      SigningSetup::writeKeyProperties(android, keystore, request.storePassword, request.keyPassword, alias,
                                       request.allowOverwrite);
    } catch (const SigningSetup::KeyPropertiesConflict& conflict) {
      throw SigningGateError(Kind::conflict, conflict.message());
    }
    try {
      response.gradleVariant = SigningSetup::patchGradle(appFolder);
    } catch (const SigningSetup::GradleConflict& conflict) {
      throw SigningGateError(Kind::conflict, conflict.message());
    }
  } catch (...) {
    if (movedKeystore) rethrowNamingMovedKeystore(keystore, *movedKeystore, minted);
    throw;
  }
  return response;
}

KeyPropertiesResponse writeKeyProperties(const std::string& appName, const fs::path& project,
                                         const KeyPropertiesRequest& request, const KeytoolRunner& runner) {
  request.validate();
  const fs::path android = project / "android";
  if (!isSigningFolder(android))
    throw SigningGateError(Kind::notFound, "'" + appName + TW_L("' has no android/ folder", "signing not found"));

  const std::string keystorePath = TWConfig::expandingTilde(trimmedSigningText(request.keystorePath));
  if (!keystorePath.starts_with('/'))
    throw badSigningRequest(TW_L("keystorePath must be absolute (or use ~/ which is expanded server-side).",
                          "key.properties request rule"));
  for (unsigned char byte : keystorePath)
    if (byte < 32) throw badSigningRequest(TW_L("keystorePath contains control characters", "key.properties request rule"));
  if (auto problem = nonAsciiKeystorePathProblem(keystorePath)) throw badSigningRequest(*problem);
  const fs::path keystore(keystorePath);

  if (signingPathExists(keystore)) {
    if (runner.verify(keystore, request.alias, request.storePassword) == std::optional<bool>(false))
      throw badSigningRequest(TW_L("That store password does not open ", "keystore verification") + keystorePath +
                           TW_L(", or the keystore has no alias '", "keystore verification") + request.alias +
                           TW_L("'. key.properties was left unchanged.", "keystore verification"),
                       TW_L("Enter the existing keystore's password and alias.", "keystore verification hint"));
  } else {
    requireEqualPasswordsForMinting(request.storePassword, request.keyPassword);
  }

  KeyPropertiesResponse response;
  const fs::path keyProperties = android / "key.properties";
  response.keyPropertiesPath = keyProperties.string();
  response.keystorePath = keystorePath;
  response.aliasUsed = request.alias;
  if (signingPathExists(keyProperties)) {
    std::optional<std::string> existingAlias;
    std::optional<std::string> existingStoreFile;
    const std::string text = ProjectText::readText(keyProperties).value_or("");
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find_first_of("\r\n", start);
      if (end == std::string::npos) end = text.size();
      const std::string line = trimmedSigningText(text.substr(start, end - start));
      if (line.starts_with("keyAlias=")) existingAlias = trimmedSigningText(line.substr(9));
      if (line.starts_with("storeFile=")) existingStoreFile = trimmedSigningText(line.substr(10));
      start = end + 1;
    }
    const bool matches = (!existingAlias || *existingAlias == request.alias) &&
                         (!existingStoreFile || *existingStoreFile == keystorePath);
    if (!matches) {
      if (!request.force)
        throw SigningGateError(Kind::conflict,
                               TW_L("key.properties already exists with different alias/storeFile.",
                                    "key.properties conflict"),
                               TW_L("Pass force=true to replace it.", "key.properties conflict hint"),
                               keyProperties.string());
      response.keyPropertiesBackupPath = backupKeyProperties(keyProperties, android, project).string();
    }
  }

  if (!signingPathExists(keystore)) {
    if (!runner.available())
      throw SigningGateError(Kind::toolMissing,
                             SigningSetup::javaMissingMessage() +
                                 TW_L(" Or point the keystore path at an existing .jks file.", "keytool missing"));
    fs::create_directories(keystore.parent_path());
    const auto pubspec = ProjectReader::readPubspec(project);
    SigningSetup::Dname dname;
    dname.cn = pubspec && pubspec->name && !pubspec->name->empty() ? *pubspec->name : appName;
    const SigningSetup::KeytoolInvocation invocation = SigningSetup::genkeyArguments(
        keystore, 10000, request.alias, request.storePassword, request.keyPassword, dname);
    try {
      runner.run(invocation.arguments, invocation.passwordEnvironment);
    } catch (const SigningSetup::KeytoolError& error) {
      throw SigningGateError(Kind::serverError, TW_L("keytool failed: ", "keytool failure prefix") + error.message());
    }
    restrictSigningFileToOwner(keystore);
    response.keystoreGenerated = true;
  }

  SigningSetup::writeKeyProperties(android, keystore, request.storePassword, request.keyPassword, request.alias, true);
  response.gitignoreUpdated = SigningSetup::ensureKeyPropertiesIgnored(android, project);

  const fs::path appFolder = android / "app";
  if (signingPathExists(appFolder / "build.gradle.kts") || signingPathExists(appFolder / "build.gradle")) {
    try {
      response.gradleVariant = SigningSetup::patchGradle(appFolder);
      response.gradleWired = true;
    } catch (const SigningSetup::GradleConflict& conflict) {
      throw SigningGateError(Kind::conflict, conflict.message(),
                             TW_L("key.properties and the keystore are in place, but Gradle already has a release "
                                  "signingConfig that doesn't load from key.properties. Reconcile it by hand.",
                                  "Gradle conflict hint"));
    }
  }
  response.keystoreExists = signingPathExists(keystore);
  return response;
}

KeytoolRunner KeytoolRunner::live(std::optional<std::string> searchPath) {
  KeytoolRunner runner;
  runner.available = [searchPath] { return SigningSetup::locateKeytool(searchPath).has_value(); };
  runner.run = [searchPath](const std::vector<std::string>& arguments,
                            const std::map<std::string, std::string>& passwords) {
    SigningSetup::run(arguments, passwords, searchPath, 60);
  };
  runner.verify = [searchPath](const fs::path& keystore, const std::string& alias, const std::string& storePassword) {
    return SigningSetup::verify(keystore, alias, storePassword, searchPath);
  };
  return runner;
}

// ---- JSON forms ----

namespace {
JSONValue optionalJSONText(const std::optional<std::string>& value) { return value ? JSONValue(*value) : JSONValue(); }
}  // namespace

JSONValue SigningSetupResponse::toJSON() const {
  return JSONValue::object({{"keystorePath", keystorePath},
                            {"keyPropertiesPath", keyPropertiesPath},
                            {"aliasUsed", aliasUsed},
                            {"gradleVariant", SigningSetup::toString(gradleVariant)},
                            {"gitignoreUpdated", gitignoreUpdated},
                            {"keystoreBackupPath", optionalJSONText(keystoreBackupPath)},
                            {"keyPropertiesBackupPath", optionalJSONText(keyPropertiesBackupPath)}});
}

JSONValue KeyPropertiesResponse::toJSON() const {
  return JSONValue::object(
      {{"keyPropertiesPath", keyPropertiesPath},
       {"keystorePath", keystorePath},
       {"aliasUsed", aliasUsed},
       {"gitignoreUpdated", gitignoreUpdated},
       {"keystoreExists", keystoreExists},
       {"keystoreGenerated", keystoreGenerated},
       {"gradleWired", gradleWired},
       {"gradleVariant", gradleVariant ? JSONValue(SigningSetup::toString(*gradleVariant)) : JSONValue()},
       {"keyPropertiesBackupPath", optionalJSONText(keyPropertiesBackupPath)}});
}

}  // namespace tw::SigningService
