#pragma once
// Gives one app an Android upload key and its iOS signing identity, and writes its fastlane files.
// Stateless blocking operations; callers run them off the window's thread.
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Signing/FastlaneScaffold.hpp"
#include "TWDomain/Signing/SigningSetup.hpp"
#include "TWIntegrations/AppStoreConnect/ASCBundleIDs.hpp"

namespace tw {

struct KeyPropertiesPassword {
  // The first rule the password breaks, as "<label> must ...", or nothing.
  static std::optional<std::string> problem(std::string_view password, std::string_view label);
};

namespace SigningService {

struct SigningGateError : std::exception {
  enum class Kind { notFound, badRequest, conflict, serverError, toolMissing };

  SigningGateError(Kind kind, std::string message, std::optional<std::string> hint = std::nullopt,
                   std::optional<std::string> conflictPath = std::nullopt)
      : kind(kind), message(std::move(message)), hint(std::move(hint)), conflictPath(std::move(conflictPath)) {}
  const char* what() const noexcept override { return message.c_str(); }

  Kind kind;
  std::string message;
  std::optional<std::string> hint;
  std::optional<std::string> conflictPath;
};

struct KeytoolRunner {
  std::function<bool()> available;
  std::function<void(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& passwords)> run;
  std::function<std::optional<bool>(const std::filesystem::path& keystore, const std::string& alias,
                                    const std::string& storePassword)>
      verify;

  // keytool found through `searchPath` (a PATH value), run with a 60-second limit.
  static KeytoolRunner live(std::optional<std::string> searchPath);
};

struct SigningSetupRequest {
  std::string storePassword;
  std::string keyPassword;
  SigningSetup::Dname dname;
  std::optional<std::string> alias;
  std::optional<std::string> keystoreFilename;
  long long validityDays = 10000;
  bool allowOverwrite = false;

  void validate() const;  // throws badRequest
  bool operator==(const SigningSetupRequest&) const = default;
};

struct SigningSetupResponse {
  std::string keystorePath;
  std::string keyPropertiesPath;
  std::string aliasUsed;
  SigningSetup::GradleVariant gradleVariant = SigningSetup::GradleVariant::kts;
  bool gitignoreUpdated = false;
  std::optional<std::string> keystoreBackupPath;
  std::optional<std::string> keyPropertiesBackupPath;

  JSONValue toJSON() const;
  bool operator==(const SigningSetupResponse&) const = default;
};

struct KeyPropertiesRequest {
  std::string keystorePath;
  std::string alias;
  std::string storePassword;
  std::string keyPassword;
  bool force = false;

  void validate() const;  // throws badRequest
  bool operator==(const KeyPropertiesRequest&) const = default;
};

struct KeyPropertiesResponse {
  std::string keyPropertiesPath;
  std::string keystorePath;
  std::string aliasUsed;
  bool gitignoreUpdated = false;
  bool keystoreExists = false;
  bool keystoreGenerated = false;
  bool gradleWired = false;
  std::optional<SigningSetup::GradleVariant> gradleVariant;
  std::optional<std::string> keyPropertiesBackupPath;

  JSONValue toJSON() const;
  bool operator==(const KeyPropertiesResponse&) const = default;
};

// A message when the location (a folder, or a path that is not an existing file) lies inside
// one of the roots.
std::optional<std::string> keystoreLocationProblem(const std::filesystem::path& location,
                                                   const std::vector<std::string>& roots);
// A message when Gradle cannot read the path from key.properties (anything beyond ASCII).
std::optional<std::string> nonAsciiKeystorePathProblem(std::string_view path);
// A message when the text holds a control character that could add a line to a generated file.
std::optional<std::string> controlCharacterProblem(std::string_view text, std::string_view label);

SigningSetupResponse setupAndroidSigning(const std::string& appName, const std::filesystem::path& project,
                                         const std::filesystem::path& keystoreFolder,
                                         const SigningSetupRequest& request, const KeytoolRunner& runner);
KeyPropertiesResponse writeKeyProperties(const std::string& appName, const std::filesystem::path& project,
                                         const KeyPropertiesRequest& request, const KeytoolRunner& runner);
std::filesystem::path backupKeyProperties(const std::filesystem::path& keyProperties,
                                          const std::filesystem::path& androidFolder,
                                          const std::filesystem::path& project);
// `base` + ".bak-" + the UTC time, with "-2", "-3", ... when that name is taken.
std::filesystem::path backupPath(const std::filesystem::path& base);

// ---- iOS ----

struct AscKeyInfo {
  std::string path;
  std::string keyId;
  std::string issuerId;
  bool operator==(const AscKeyInfo&) const = default;
};

struct IosSigningStatusResponse {
  std::optional<std::string> bundleId;
  std::optional<std::string> teamId;
  std::optional<std::string> appleId;
  std::optional<std::string> itcTeamId;
  bool appfilePresent = false;
  std::string ascApiKeyGlob;
  std::vector<AscKeyInfo> ascKeys;
  std::optional<std::string> defaultTeamId;

  JSONValue toJSON() const;
  bool operator==(const IosSigningStatusResponse&) const = default;
};

struct IosSigningConfigRequest {
  std::string bundleId;
  std::string appleId;
  std::string teamId;
  std::optional<std::string> itcTeamId;
  bool allowOverwrite = false;
  bool operator==(const IosSigningConfigRequest&) const = default;
};

struct IosSigningConfigResponse {
  std::string appfilePath;
  bool appfileWritten = true;
  std::string bundleId;
  std::string teamId;
  bool xcodeTeamWritten = false;

  JSONValue toJSON() const;
  bool operator==(const IosSigningConfigResponse&) const = default;
};

// The bundle-id client's register operation: (key path, bundle id, display name).
using BundleIdRegistrar = std::function<RegisterBundleIdResult(const std::string& keyPath, const std::string& bundleId,
                                                               const std::optional<std::string>& name)>;

JSONValue toJSON(const RegisterBundleIdResult& result);

IosSigningStatusResponse iosSigningStatus(const std::string& appName, const std::filesystem::path& project,
                                          const std::optional<std::string>& ascKeyGlob,
                                          const std::optional<std::string>& defaultTeamId);
IosSigningConfigResponse writeIosSigningConfig(const std::string& appName, const std::filesystem::path& project,
                                               const IosSigningConfigRequest& request);
RegisterBundleIdResult registerIosBundleId(const std::string& appName, const std::filesystem::path& project,
                                           const std::optional<std::string>& displayName,
                                           const std::optional<std::string>& ascKeyPath,
                                           const BundleIdRegistrar& registrar);
AndroidScaffoldResponse scaffoldAndroidFastlane(const std::string& appName, const std::filesystem::path& project,
                                                const std::optional<std::string>& serviceAccountPath, bool force);
IosScaffoldResponse scaffoldIosFastlane(const std::string& appName, const std::filesystem::path& project, bool force);

}  // namespace SigningService
}  // namespace tw
