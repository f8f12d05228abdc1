// The signing tools. Each reads and checks its arguments before anything is written, asks for
// confirmation before an overwrite, writes under the project-write guard and rescans afterwards.
#include "Tidewell/Bindings/SigningTools.hpp"

#include <algorithm>
#include <system_error>

#include "TWCore/ConfigStore.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/SettingsValidation.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWCore/TWLog.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Appfile.hpp"
#include "TWDomain/PortfolioScanner.hpp"
#include "TWDomain/ProjectLanes.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/ProjectText.hpp"
#include "TWDomain/Signing/SharedUploadKey.hpp"
#include "TWDomain/Signing/SigningService.hpp"
#include "TWDomain/Signing/SigningWirePipeline.hpp"
#include "TWDomain/TWPrefsStore.hpp"
#include "TWExecution/LockManager.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "TWIntegrations/AppStoreConnect/ASCRegister.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/ContainerBoxes.hpp"

namespace tw::AgentBindings {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds projectWriteTimeout{20};

std::string spacesAndTabsTrimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

std::string asciiUpperCased(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The services every signing handler may take, copied once at registration.
struct SigningServices {
  detail::AppResolver resolver;
  std::shared_ptr<ConfigStore> configStore;
  std::shared_ptr<PortfolioScanner> scanner;
  std::shared_ptr<ProjectLanes> lanes;
  std::shared_ptr<LockManager> locks;
  std::shared_ptr<TWPrefsStore> prefsStore;
  std::shared_ptr<ToolLocator> toolLocator;
  std::shared_ptr<RescanBox> rescanBox;
  std::shared_ptr<ASCClient> ascClient;
  std::shared_ptr<ASCRegister> ascRegister;
  std::shared_ptr<ASCBundleIDs> ascBundleIds;
  std::shared_ptr<SharedUploadKeyStore> sharedKeys;
  detail::ContainerRef container;

  void rescan() const {
    const RescanBox::Rescan hook = rescanBox->get();
    try {
      hook();
    } catch (const std::exception& error) {
      TWLog::logger("signing")->warn("rescan after a signing write failed: {}", error.what());
    }
  }

  std::optional<std::string> loginShellPath() const { return toolLocator ? toolLocator->loginShellPATH() : std::nullopt; }

  // The portfolio roots a keystore must stay out of. When config.json cannot be read, the roots
  // the scanner last used stand in; with neither there is nothing to check against, so refuse.
  std::vector<std::string> portfolioRoots() const {
    try {
      std::vector<std::string> roots;
      for (const TWConfig::PortfolioRoot& root : configStore->ensureLoaded().portfolioRoots)
        roots.push_back(TWConfig::canonicalPath(root.path));
      return roots;
    } catch (const std::exception&) {
    }
    std::vector<std::string> roots;
    for (const PortfolioScanner::ScannedApp& app : scanner->scannedApps()) {
      const std::string root = app.rootPath.string();
      if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
    }
    if (roots.empty())
      throw AgentError::preconditionFailed(
          "config.json cannot be read, so the portfolio folders a keystore must stay out of are unknown — fix the "
          "configuration and try again",
          "portfolio_roots_unknown");
    return roots;
  }

  std::optional<std::string> serviceAccountPath() const {
    try {
      return configStore->ensureLoaded().resolvedServiceAccountJson();
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

  template <class Body>
  void guarded(const std::string& appId, const ToolCall& call, Body&& body) const {
    withProjectWriteGuard(appId, *lanes, *locks, projectWriteTimeout, [&] {
      try {
        body();
      } catch (const AgentError&) {
        throw;
      } catch (const std::exception& error) {
        throw SigningService::agentError(error);
      }
    }, call.cancellation);
  }
};

void refuseInsidePortfolio(const SigningServices& services, const fs::path& location, std::string_view field) {
  if (auto problem = SigningService::keystoreLocationProblem(location, services.portfolioRoots()))
    throw AgentError::badInput(*problem, field);
}


// ---- signing_android_setup ----

Handler androidSetupHandler(SigningServices services) {
  return [services](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const ResolvedApp app = services.resolver.resolve(appId);
    const std::optional<JSONValue::Object> dnameObject = args.object("dname");
    if (!dnameObject) throw AgentError::badInput("required {cn, o, c, ou?, l?, st?}", "dname");
    const SigningSetup::Dname dname = dnameArgument(*dnameObject);
    const KeyPasswords passwords = keyPasswordsArgument(args);

    std::optional<std::string> folderText = args.string("keystoreDir");
    if (!folderText || folderText->empty()) {
      folderText = services.prefsStore->load().defaultKeystoreDir;
      if (folderText && folderText->empty()) folderText.reset();
    }
    if (!folderText)
      throw AgentError::notConfigured("pass keystoreDir or set prefs.defaultKeystoreDir (prefs_set)", "keystore_dir");
    const fs::path keystoreDir = TWConfig::expandingTilde(*folderText);
    refuseInsidePortfolio(services, keystoreDir, "keystoreDir");

    SigningService::SigningSetupRequest request;
    request.storePassword = passwords.storePassword;
    request.keyPassword = passwords.keyPassword;
    request.dname = dname;
    request.alias = args.string("alias");
    request.keystoreFilename = args.string("keystoreFilename");
    request.validityDays = args.intValue("validityDays").value_or(10000);
    request.allowOverwrite = detail::flag(args, "allowOverwrite");
    if (request.allowOverwrite && !detail::flag(args, "confirm"))
      throw AgentError::confirmRequired(
          "signing_android_setup",
          JSONValue::object({{"overwrites", "an existing keystore"},
                             {"keystoreDir", keystoreDir.string()},
                             {"keystoreFilename", request.keystoreFilename ? JSONValue(*request.keystoreFilename) : JSONValue()}}));

    const SigningService::KeytoolRunner runner = SigningService::KeytoolRunner::live(services.loginShellPath());
    SigningService::SigningSetupResponse response;
    services.guarded(app.summary.id, call, [&] {
      response = SigningService::setupAndroidSigning(appId, app.root, keystoreDir, request, runner);
    });
    try {
      services.prefsStore->update([&](TWPrefs& prefs) {
        TWPrefs::Dname stored;
        stored.cn = dname.cn;
        stored.o = dname.o;
        stored.ou = dname.ou;
        stored.l = dname.l;
        stored.st = dname.st;
        stored.c = dname.c;
        prefs.defaultDname = stored;
      });
    } catch (const std::exception&) {
      // The keystore is minted and wired; a preference that did not save changes nothing of that.
    }
    services.rescan();
    return response.toJSON();
  };
}

// ---- signing_android_key_properties ----

Handler keyPropertiesHandler(SigningServices services) {
  return [services](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const ResolvedApp app = services.resolver.resolve(appId);
    const KeyPasswords passwords = keyPasswordsArgument(args);
    const std::string keystorePath = args.requireString("keystorePath");
    const std::string alias = args.requireString("alias");
    const bool force = detail::flag(args, "force");

    // The service is handed the expanded path, so the path checked here is the one written.
    const std::string expanded = TWConfig::expandingTilde(keystorePath);
    refuseInsidePortfolio(services, expanded, "keystorePath");
    if (force && !detail::flag(args, "confirm"))
      throw AgentError::confirmRequired(
          "signing_android_key_properties",
          JSONValue::object({{"overwrites", "android/key.properties"}, {"keystorePath", keystorePath}}));

    const SigningService::KeyPropertiesRequest request{expanded, alias, passwords.storePassword, passwords.keyPassword,
                                                       force};
    const SigningService::KeytoolRunner runner = SigningService::KeytoolRunner::live(services.loginShellPath());
    SigningService::KeyPropertiesResponse response;
    services.guarded(app.summary.id, call,
                     [&] { response = SigningService::writeKeyProperties(appId, app.root, request, runner); });
    services.rescan();
    return response.toJSON();
  };
}

// ---- signing_scaffold_fastlane ----

Handler scaffoldHandler(SigningServices services) {
  return [services](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const Platform platform = *platformArgument(args, true);
    const bool force = detail::flag(args, "force");
    const ResolvedApp app = services.resolver.resolve(appId);
    if (force && !detail::flag(args, "confirm"))
      throw AgentError::confirmRequired(
          "signing_scaffold_fastlane",
          JSONValue::object({{"overwrites", "conflicting fastlane files (Fastfile/Appfile/Gemfile)"},
                             {"platform", std::string(toString(platform))}}));
    const std::optional<std::string> keyPath =
        platform == Platform::android ? services.serviceAccountPath() : std::nullopt;
    JSONValue answer;
    services.guarded(app.summary.id, call, [&] {
      answer = platform == Platform::android
                   ? SigningService::scaffoldAndroidFastlane(appId, app.root, keyPath, force).toJSON()
                   : SigningService::scaffoldIosFastlane(appId, app.root, force).toJSON();
    });
    services.rescan();
    return answer;
  };
}

// ---- signing_ios_config ----

Handler iosConfigHandler(SigningServices services) {
  return [services](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const ResolvedApp app = services.resolver.resolve(appId);
    const AppleIdentity identity = appleIdentityArgument(args);
    const SigningService::IosSigningConfigRequest request{identity.bundleId, identity.appleId, identity.teamId,
                                                          identity.itcTeamId, detail::flag(args, "allowOverwrite")};
    if (request.allowOverwrite && !detail::flag(args, "confirm"))
      throw AgentError::confirmRequired("signing_ios_config",
                                        JSONValue::object({{"overwrites", "ios/fastlane/Appfile"},
                                                           {"bundleId", identity.bundleId},
                                                           {"teamId", identity.teamId}}));
    SigningService::IosSigningConfigResponse response;
    services.guarded(app.summary.id, call,
                     [&] { response = SigningService::writeIosSigningConfig(appId, app.root, request); });
    try {
      services.prefsStore->update([&](TWPrefs& prefs) {
        prefs.appleTeamId = request.teamId;
        prefs.appleIdEmail = request.appleId;
      });
    } catch (const std::exception&) {
    }
    services.rescan();
    return response.toJSON();
  };
}

// ---- signing_ios_register_bundle ----

Handler registerBundleHandler(SigningServices services) {
  return [services](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const ResolvedApp app = services.resolver.resolve(appId);
    const TWConfig config = services.configStore->ensureLoaded();
    const std::optional<std::string> keyPath = P8Keystore::resolveKeyPath(config.apple.ascApiKeyJsonGlob);
    if (!keyPath)
      throw AgentError::notConfigured(
          "save a .p8 wrapper (signing_asc_key_write) or choose a key in Settings → Keys & credentials first",
          "asc_api_key");
    std::optional<std::string> statusBundleId;
    try {
      statusBundleId = SigningService::iosSigningStatus(appId, app.root, config.apple.ascApiKeyJsonGlob,
                                                        config.apple.defaultTeamId)
                           .bundleId;
    } catch (const std::exception&) {
    }
    const std::optional<std::string> xcodeBundleId = ProjectReader::pbxprojBundleId(app.root);
    std::optional<std::string> bundleId;
    if (statusBundleId && !statusBundleId->empty()) {
      bundleId = statusBundleId;
    } else if (xcodeBundleId && !xcodeBundleId->empty()) {
      bundleId = xcodeBundleId;
    }
    if (!bundleId)
      throw AgentError::preconditionFailed(appId + " has no bundle id in ios/fastlane/Appfile or ios/Runner.xcodeproj",
                                           "no_bundle_id");
    const bool mismatch = statusBundleId && xcodeBundleId && *statusBundleId != *xcodeBundleId;
    const std::optional<std::string> nameArgument = args.string("bundleIdName");
    const std::string name = nameArgument ? *nameArgument : app.summary.name;

    RegisterAscAppResult result;
    try {
      result = services.ascRegister->registerApp(*keyPath, *bundleId, name, call.cancellation);
    } catch (const AgentError&) {
      throw;
    } catch (const std::exception& error) {
      throw AgentError::upstreamFailed("asc", std::nullopt, error.what());
    }
    try {
      services.ascClient->sync(result.bundleId, true);
    } catch (const std::exception& error) {
      TWLog::logger("signing")->info("App Store Connect sync after registering {} failed: {}", result.bundleId, error.what());
    }
    services.rescan();
    return JSONValue::object({{"bundleId", result.bundleId},
                              {"bundleIdRecordId", result.bundleIdRecordId},
                              {"bundleIdAlreadyExisted", result.bundleIdAlreadyExisted},
                              {"ascAppId", result.ascAppId ? JSONValue(*result.ascAppId) : JSONValue()},
                              {"ascAppExists", result.ascAppId.has_value()},
                              {"mismatch", mismatch}});
  };
}

// ---- signing_asc_key_write ----

bool containsPrivateKeyLabel(const std::string& text) { return text.find("PRIVATE KEY") != std::string::npos; }

Handler ascKeyWriteHandler(SigningServices services) {
  return [services](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string keyId = asciiUpperCased(spacesAndTabsTrimmed(args.requireString("keyId")));
    const std::string issuerId = spacesAndTabsTrimmed(args.requireString("issuerId"));
    std::optional<std::string> pem = args.textOrFile("p8Pem");
    if (!pem) {
      if (const std::optional<std::string> p8Path = args.string("p8Path"); p8Path && !p8Path->empty()) {
        const std::optional<std::string> bytes =
            ProjectText::readBytes(TWConfig::expandingTilde(*p8Path), static_cast<std::size_t>(ToolArguments::maxArgumentFileBytes));
        if (!bytes) throw AgentError::badInput("cannot read " + *p8Path, "p8Path");
        pem = Regex::repairedUTF8(*bytes);
      }
    }
    if (!pem || !containsPrivateKeyLabel(*pem))
      throw AgentError::badInput("p8Pem (PEM text), p8PemFile or p8Path is required", "p8Pem");
    const TWConfig config = services.configStore->ensureLoaded();

    fs::path folder;
    if (const std::optional<std::string> dest = args.string("destDir"); dest && !dest->empty()) {
      folder = TWConfig::expandingTilde(*dest);
    } else {
      const auto container = detail::lock(services.container);
      const std::optional<fs::path> prepared = container->ascKeysFolder();
      if (!prepared)
        throw AgentError::notConfigured(
            "couldn't prepare a keys folder — choose one in Settings → Keys & credentials, or pass destDir",
            "asc_api_key");
      folder = *prepared;
    }
    std::error_code error;
    fs::path resolvedFolder = fs::weakly_canonical(folder.lexically_normal(), error);
    if (error) resolvedFolder = folder.lexically_normal();
    for (const TWConfig::PortfolioRoot& root : config.portfolioRoots) {
      const std::string rootPath = TWConfig::canonicalPath(root.path);
      std::error_code rootError;
      fs::path resolvedRoot = fs::weakly_canonical(fs::path(rootPath).lexically_normal(), rootError);
      if (rootError) resolvedRoot = fs::path(rootPath).lexically_normal();
      const std::string resolvedText = resolvedFolder.string();
      if (resolvedText == resolvedRoot.string() || resolvedText.starts_with(resolvedRoot.string() + "/"))
        throw AgentError::badInput(folder.string() + " is inside the portfolio root " + rootPath +
                                       " — keep ASC keys outside project folders",
                                   "destDir");
    }

    std::optional<std::string> existing;
    for (const std::string& file : P8Keystore::listKeyFiles(config.apple.ascApiKeyJsonGlob)) {
      try {
        const auto description = P8Keystore::describeKey(file);
        if (auto found = description.find("key_id"); found != description.end() && found->second == keyId) {
          existing = file;
          break;
        }
      } catch (const std::exception&) {
      }
    }
    const fs::path wrapper = resolvedFolder / (keyId + ".json");
    if (!existing && fs::exists(wrapper, error)) existing = wrapper.string();
    if (existing && !detail::flag(args, "allowOverwrite"))
      throw AgentError::conflict("a wrapper for key " + keyId + " already exists at " + *existing +
                                     " — pass allowOverwrite: true to replace it",
                                 "exists", {{"path", *existing}});

    WriteAscKeyResult written;
    try {
      written = P8Keystore::writeKey(keyId, issuerId, *pem, folder);
    } catch (const std::exception& failure) {
      throw AgentError::badInput(failure.what(), "p8Pem");
    }
    bool usable = false;
    try {
      const std::vector<std::string> files = P8Keystore::listKeyFiles(services.configStore->ensureLoaded().apple.ascApiKeyJsonGlob);
      usable = std::find(files.begin(), files.end(), written.path) != files.end();
    } catch (const std::exception&) {
    }
    JSONValue answer = JSONValue::object({{"path", written.path},
                                          {"keyId", written.keyId},
                                          {"issuerId", written.issuerId},
                                          {"alreadyExisted", written.alreadyExisted},
                                          {"usable", usable}});
    if (!usable)
      answer.set("note",
                 "The configured App Store Connect key setting doesn't include this file, so deploys won't use it yet. "
                 "Ask the user to choose it in Settings → Keys & credentials.");
    return answer;
  };
}

// ---- signing_shared_key_get ----

Handler sharedKeyGetHandler(SigningServices services) {
  return [services](const ToolCall&) -> JSONValue {
    const SharedUploadKeyStore::Status status = services.sharedKeys->status();
    const std::optional<SharedUploadKey>& key = status.key;
    std::vector<PortfolioScanner::ScannedApp> apps = services.scanner->scannedApps();
    std::sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) { return a.appID < b.appID; });
    JSONValue::Array entries;
    for (const PortfolioScanner::ScannedApp& app : apps) {
      const SharedUploadKeyService::Usage usage = SharedUploadKeyService::usage(app.projectPath, key);
      if (usage.kind == SharedUploadKeyService::Usage::Kind::none) continue;
      JSONValue entry = JSONValue::object({{"appId", app.appID}, {"usage", usage.label()}});
      if (usage.kind == SharedUploadKeyService::Usage::Kind::own && !usage.keystorePath.empty())
        entry.set("keystorePath", usage.keystorePath);
      entries.push_back(std::move(entry));
    }
    if (!key)
      return JSONValue::object(
          {{"configured", false},
           {"apps", JSONValue(std::move(entries))},
           {"hint", "No shared upload key yet. Ask the person to create it in Settings → Android signing (they choose "
                    "the password); then wire apps with signing_wire_android useSharedKey: true."}});
    if (status.state == SharedUploadKeyStore::Status::State::keyringUnavailable)
      return JSONValue::object({{"configured", true},
                                {"keyringUnavailable", true},
                                {"keystorePath", key->keystoreURL().string()},
                                {"alias", key->alias},
                                {"exists", key->keystoreExists()},
                                {"apps", JSONValue(std::move(entries))},
                                {"hint", SharedUploadKeyStore::keyringUnavailableMessage(status.reason)}});
    // Never a password.
    return JSONValue::object({{"configured", true},
                              {"keystorePath", key->keystoreURL().string()},
                              {"alias", key->alias},
                              {"exists", key->keystoreExists()},
                              {"generated", key->generated},
                              {"savedAt", key->savedAt ? JSONValue(*key->savedAt) : JSONValue()},
                              {"apps", JSONValue(std::move(entries))}});
  };
}

// ---- signing_wire_android ----

JSONValue stepsJSON(const std::vector<SigningWirePipeline::Step>& steps) {
  JSONValue::Array array;
  for (const SigningWirePipeline::Step& step : steps) array.push_back(step.json());
  return JSONValue(std::move(array));
}

Handler wireAndroidHandler(SigningServices services) {
  return [services](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const ResolvedApp app = services.resolver.resolve(appId);

    SigningService::KeyPropertiesRequest request;
    if (detail::flag(args, "useSharedKey")) {
      const SharedUploadKeyStore::Status status = services.sharedKeys->status();
      if (status.state == SharedUploadKeyStore::Status::State::keyringUnavailable)
        throw AgentError::preconditionFailed(SharedUploadKeyStore::keyringUnavailableMessage(status.reason),
                                             "keyring_unavailable");
      const std::optional<SharedUploadKey>& key = status.key;
      if (!key)
        throw AgentError::notConfigured(
            "No shared upload key yet — the person creates it in Settings → Android signing (they choose the password).",
            "shared_upload_key");
      if (!key->keystoreExists())
        throw AgentError::preconditionFailed(
            "The shared keystore file is missing at " + key->displayPath() +
                " — the person restores it from their backup or points Settings → Android signing at its new location.",
            "shared_key_missing");
      request = key->keyPropertiesRequest(detail::flag(args, "forceKeyProps"));
    } else {
      const KeyPasswords passwords = keyPasswordsArgument(args);
      const std::string keystorePath = args.requireString("keystorePath");
      const std::string alias = args.requireString("alias");
      request = {TWConfig::expandingTilde(keystorePath), alias, passwords.storePassword, passwords.keyPassword,
                 detail::flag(args, "forceKeyProps")};
    }
    refuseInsidePortfolio(services, request.keystorePath, "keystorePath");
    if (request.force && !detail::flag(args, "confirm"))
      throw AgentError::confirmRequired(
          "signing_wire_android",
          JSONValue::object({{"overwrites", "android/key.properties"}, {"keystorePath", request.keystorePath}}));

    const SigningService::KeytoolRunner runner = SigningService::KeytoolRunner::live(services.loginShellPath());
    const std::optional<std::string> serviceAccount = services.serviceAccountPath();
    SigningWirePipeline::AndroidDeps deps;
    deps.writeKeyProperties = [&](const SigningService::KeyPropertiesRequest& wanted) {
      return SigningService::writeKeyProperties(appId, app.root, wanted, runner);
    };
    deps.scaffold = [&](bool force) { return SigningService::scaffoldAndroidFastlane(appId, app.root, serviceAccount, force); };
    deps.rescan = [&] { services.rescan(); };
    SigningWirePipeline::AndroidOutcome outcome;
    withProjectWriteGuard(app.summary.id, *services.lanes, *services.locks, projectWriteTimeout,
                          [&] { outcome = SigningWirePipeline::runAndroid(request, false, {}, deps, nullptr); },
                          call.cancellation);
    return JSONValue::object(
        {{"allOK", SigningWirePipeline::allOk(outcome.steps)},
         {"steps", stepsJSON(outcome.steps)},
         {"keyProperties", outcome.keyProperties ? outcome.keyProperties->toJSON() : JSONValue()},
         {"scaffold", outcome.scaffold ? outcome.scaffold->toJSON() : JSONValue()},
         {"keyPropsConflict", outcome.keyPropsConflict ? JSONValue(*outcome.keyPropsConflict) : JSONValue()}});
  };
}

// ---- signing_wire_ios ----

Handler wireIosHandler(SigningServices services) {
  return [services](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const ResolvedApp app = services.resolver.resolve(appId);
    const AppleIdentity identity = appleIdentityArgument(args);
    const bool confirmed = detail::flag(args, "confirm");
    const bool forceOverwrite = detail::flag(args, "forceOverwrite");
    if (forceOverwrite && !confirmed)
      throw AgentError::confirmRequired("signing_wire_ios",
                                        JSONValue::object({{"overwrites", "ios/fastlane/Appfile and conflicting fastlane files"},
                                                           {"bundleId", identity.bundleId}}));
    if (!confirmed) {
      const IosAppIdentity proposed{identity.bundleId, identity.appleId, identity.teamId, identity.itcTeamId};
      if (const auto differs = Appfile::conflict(app.root, proposed))
        throw AgentError::confirmRequired("signing_wire_ios",
                                          JSONValue::object({{"overwrites", "ios/fastlane/Appfile"},
                                                             {"current", differs->first},
                                                             {"new", differs->second}}));
    }
    const TWConfig config = services.configStore->ensureLoaded();
    std::optional<std::string> keyPath;
    if (const std::optional<std::string> given = args.string("ascKeyPath")) {
      keyPath = given;
    } else {
      keyPath = P8Keystore::resolveKeyPath(config.apple.ascApiKeyJsonGlob);
    }
    const std::optional<IosStoreState> cached = services.ascClient->cachedState(identity.bundleId);
    const bool alreadyRegistered = cached && cached->appId.has_value();
    const std::optional<JSONValue> registerArgument = args.value("registerBundleId");
    const bool registerBundle = registerArgument && registerArgument->boolValue() ? *registerArgument->boolValue()
                                                                                   : !alreadyRegistered;

    // The registration names the Xcode project's bundle id; registering one id while the Appfile
    // names another would leave deploys pointing at a record that does not exist.
    if (registerBundle) {
      const std::optional<std::string> xcodeBundleId = ProjectReader::pbxprojBundleId(app.root);
      if (xcodeBundleId && *xcodeBundleId != identity.bundleId)
        throw AgentError::badInput("bundleId " + identity.bundleId + " differs from the Xcode project's " +
                                       *xcodeBundleId + " — the registration would register " + *xcodeBundleId +
                                       "; pass the Xcode project's bundle id or change it in Xcode first",
                                   "bundleId");
    }

    SigningWirePipeline::IosInput input;
    input.request = {identity.bundleId, identity.appleId, identity.teamId, identity.itcTeamId, true};
    input.appName = app.summary.name;
    input.registerBundleId = registerBundle;
    input.ascKeyPath = keyPath;
    input.alreadyRegistered = alreadyRegistered;
    input.forceScaffold = forceOverwrite && confirmed;

    SigningWirePipeline::IosDeps deps;
    deps.writeAppfile = [&](const SigningService::IosSigningConfigRequest& request) {
      return SigningService::writeIosSigningConfig(appId, app.root, request);
    };
    deps.registerBundleId = [&](const std::optional<std::string>& name, const std::string& ascKey) {
      const SigningService::BundleIdRegistrar registrar = [&](const std::string& key, const std::string& bundleId,
                                                               const std::optional<std::string>& displayName) {
        return services.ascBundleIds->registerBundleId(key, bundleId, displayName, call.cancellation);
      };
      return SigningService::registerIosBundleId(appId, app.root, name, ascKey, registrar);
    };
    deps.scaffold = [&](bool force) { return SigningService::scaffoldIosFastlane(appId, app.root, force); };
    deps.savePrefs = [&](const std::string& teamId, const std::string& appleId) {
      try {
        services.prefsStore->update([&](TWPrefs& prefs) {
          prefs.appleTeamId = teamId;
          prefs.appleIdEmail = appleId;
        });
      } catch (const std::exception&) {
      }
    };
    deps.afterRegister = [&](const std::string& bundleId) {
      try {
        services.ascClient->sync(bundleId, true);
      } catch (const std::exception&) {
      }
      services.rescan();
    };
    deps.rescan = [&] { services.rescan(); };
    SigningWirePipeline::IosOutcome outcome;
    withProjectWriteGuard(app.summary.id, *services.lanes, *services.locks, projectWriteTimeout,
                          [&] { outcome = SigningWirePipeline::runIos(input, deps, nullptr); }, call.cancellation);
    return JSONValue::object(
        {{"allOK", SigningWirePipeline::allOk(outcome.steps)},
         {"steps", stepsJSON(outcome.steps)},
         {"appfile", outcome.appfile ? outcome.appfile->toJSON() : JSONValue()},
         {"register", outcome.registered ? SigningService::toJSON(*outcome.registered) : JSONValue()},
         {"scaffold", outcome.scaffold ? outcome.scaffold->toJSON() : JSONValue()},
         {"bundleSkipReason", outcome.bundleSkipReason ? JSONValue(*outcome.bundleSkipReason) : JSONValue()}});
  };
}

}  // namespace

// ---- Shared argument readers and the guard ----

void withProjectWriteGuard(const std::string& appId, ProjectLanes& lanes, const LockManager& locks,
                           std::chrono::milliseconds timeout, const std::function<void()>& body, std::stop_token stop) {
  for (const char* platform : {"android", "ios"}) {
    std::optional<LockManager::LockInfo> holder;
    try {
      holder = locks.holder(appId, platform);
      std::error_code error;
      // A lock file that exists but cannot be read still counts as held.
      if (!holder && fs::exists(fs::symlink_status(locks.lockURL(appId, platform), error)))
        holder = LockManager::LockInfo{};
    } catch (const std::exception&) {
      holder.reset();
    }
    if (holder)
      throw AgentError::conflict("a " + std::string(platform) + " deploy of " + appId +
                                     " is running — its project files can't be rewritten under it",
                                 "lock_held",
                                 {{"jobId", holder->jobId ? JSONValue(*holder->jobId) : JSONValue()},
                                  {"lane", holder->lane ? JSONValue(*holder->lane) : JSONValue()}});
  }
  lanes.withLane({appId, ProjectLanes::Lane::tree()}, timeout, body, std::move(stop));
}

KeyPasswords keyPasswordsArgument(const ToolArguments& args) {
  const std::optional<std::string> store = args.textOrFile("storePassword");
  if (!store) throw AgentError::badInput("storePassword or storePasswordFile is required", "storePassword");
  const std::string key = args.textOrFile("keyPassword").value_or(*store);
  std::vector<AgentError::Finding> findings;
  if (auto problem = KeyPropertiesPassword::problem(*store, "storePassword"))
    findings.push_back({"storePassword", *problem, "blocker"});
  if (auto problem = KeyPropertiesPassword::problem(key, "keyPassword"))
    findings.push_back({"keyPassword", *problem, "blocker"});
  if (!findings.empty()) throw AgentError::validationFailed(findings);
  return {*store, key};
}

SigningSetup::Dname dnameArgument(const JSONValue::Object& dname) {
  const auto field = [&](const char* key) {
    const auto found = dname.find(key);
    if (found == dname.end()) return std::string();
    const std::optional<std::string> text = found->second.stringValue();
    return text ? spacesAndTabsTrimmed(*text) : std::string();
  };
  SigningSetup::Dname result;
  result.cn = field("cn");
  const std::string o = field("o");
  const std::string c = asciiUpperCased(field("c"));
  if (result.cn.empty()) throw AgentError::badInput("required", "dname.cn");
  if (o.empty()) throw AgentError::badInput("required", "dname.o");
  if (c.size() != 2) throw AgentError::badInput("a 2-letter country code", "dname.c");
  result.o = o;
  result.c = c;
  for (auto [key, target] : {std::pair{"ou", &result.ou}, std::pair{"l", &result.l}, std::pair{"st", &result.st}}) {
    const std::string value = field(key);
    if (!value.empty()) *target = value;
  }
  // A line break would reach keytool's -dname argument.
  const std::pair<const char*, const std::optional<std::string>*> parts[] = {
      {"dname.o", &result.o}, {"dname.c", &result.c}, {"dname.ou", &result.ou}, {"dname.l", &result.l}, {"dname.st", &result.st}};
  if (SigningService::controlCharacterProblem(result.cn, "dname.cn"))
    throw AgentError::badInput("must not contain control characters", "dname.cn");
  for (const auto& [label, value] : parts)
    if (*value && SigningService::controlCharacterProblem(**value, label))
      throw AgentError::badInput("must not contain control characters", label);
  return result;
}

AppleIdentity appleIdentityArgument(const ToolArguments& args) {
  AppleIdentity identity;
  identity.bundleId = spacesAndTabsTrimmed(args.requireString("bundleId"));
  identity.appleId = spacesAndTabsTrimmed(args.requireString("appleId"));
  identity.teamId = asciiUpperCased(spacesAndTabsTrimmed(args.requireString("teamId")));
  if (const std::optional<std::string> itc = args.string("itcTeamId")) {
    std::string value = asciiUpperCased(spacesAndTabsTrimmed(*itc));
    if (!value.empty()) identity.itcTeamId = std::move(value);
  }
  std::vector<AgentError::Finding> findings;
  if (auto problem = SettingsValidation::teamIdProblem(identity.teamId)) findings.push_back({"teamId", *problem, "blocker"});
  static const Regex emailPattern(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)");
  if (identity.appleId.find('\n') != std::string::npos || !emailPattern.matches(identity.appleId))
    findings.push_back({"appleId", "expected an email address", "blocker"});
  if (identity.itcTeamId)
    if (auto problem = SettingsValidation::teamIdProblem(*identity.itcTeamId))
      findings.push_back({"itcTeamId", *problem, "blocker"});
  if (!findings.empty()) throw AgentError::validationFailed(findings);
  return identity;
}

// ---- Registration ----

const std::set<std::string>& signingToolNames() {
  static const std::set<std::string> names{
      "signing_android_setup", "signing_android_key_properties", "signing_scaffold_fastlane",
      "signing_ios_config",    "signing_ios_register_bundle",    "signing_asc_key_write",
      "signing_shared_key_get", "signing_wire_android",          "signing_wire_ios",
  };
  return names;
}

void registerSigning(ToolRegistry& registry, AppServices& services) {
  SigningServices signing;
  signing.resolver = {services.scanner, services.configStore};
  signing.configStore = services.configStore;
  signing.scanner = services.scanner;
  signing.lanes = services.projectLanes;
  signing.locks = services.locks;
  signing.prefsStore = services.prefsStore;
  signing.toolLocator = services.toolLocator;
  signing.rescanBox = services.rescanBox;
  signing.ascClient = services.ascClient;
  signing.ascRegister = services.ascRegister;
  signing.ascBundleIds = services.ascBundleIds;
  signing.sharedKeys = services.sharedUploadKeyStore;
  signing.container = services.weak_from_this();

  registry.registerHandler("signing_android_setup", androidSetupHandler(signing));
  registry.registerHandler("signing_android_key_properties", keyPropertiesHandler(signing));
  registry.registerHandler("signing_scaffold_fastlane", scaffoldHandler(signing));
  registry.registerHandler("signing_ios_config", iosConfigHandler(signing));
  registry.registerHandler("signing_ios_register_bundle", registerBundleHandler(signing));
  registry.registerHandler("signing_asc_key_write", ascKeyWriteHandler(signing));
  registry.registerHandler("signing_shared_key_get", sharedKeyGetHandler(signing));
  registry.registerHandler("signing_wire_android", wireAndroidHandler(signing));
  registry.registerHandler("signing_wire_ios", wireIosHandler(signing));
}

}  // namespace tw::AgentBindings
