#include "Tidewell/Window/Screens/Signing/SigningIosSkillModel.hpp"

#include <algorithm>
#include <atomic>
#include <set>

#include "TWCore/ConfigStore.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/SettingsPatch.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWDomain/Handoffs/SkillPrefill.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/TWPrefsStore.hpp"
#include "TWIntegrations/AppStoreConnect/ASCBundleIDs.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Screens/Settings/AddAscKeyModel.hpp"

#include "Tidewell/Window/Screens/Signing/SigningText.hpp"

namespace tw {

namespace fs = std::filesystem;
using namespace SigningText;

namespace {

const SigningWirePipeline::IosStepLabels& labels() { return SigningWirePipeline::iosStepLabels; }

}  // namespace

SigningIosSkillBackend SigningIosSkillBackend::live(const std::shared_ptr<AppServices>& services) {
  SigningIosSkillBackend backend;
  backend.writeAppfile = [](const std::string& appId, const fs::path& root,
                            const SigningService::IosSigningConfigRequest& request) {
    return SigningService::writeIosSigningConfig(appId, root, request);
  };
  backend.registerBundleId = [bundleIds = services->ascBundleIds](const std::string& appId, const fs::path& root,
                                                                  const std::optional<std::string>& appName,
                                                                  const std::string& keyPath) {
    const SigningService::BundleIdRegistrar registrar = [bundleIds](const std::string& key, const std::string& bundleId,
                                                                    const std::optional<std::string>& name) {
      return bundleIds->registerBundleId(key, bundleId, name);
    };
    return SigningService::registerIosBundleId(appId, root, appName, keyPath, registrar);
  };
  backend.scaffold = [](const std::string& appId, const fs::path& root, bool force) {
    return SigningService::scaffoldIosFastlane(appId, root, force);
  };
  return backend;
}

SigningIosSkillModel::SigningIosSkillModel(Deps deps, AppSummary app)
    : deps_(std::move(deps)), app_(std::move(app)), id_(nextModelId("signing-ios")) {
  hydrate();
}

SigningIosSkillModel::~SigningIosSkillModel() = default;

std::uint64_t SigningIosSkillModel::addObserver(Observer observer) {
  observers_[nextObserver_] = std::move(observer);
  return nextObserver_++;
}

void SigningIosSkillModel::removeObserver(std::uint64_t token) { observers_.erase(token); }

void SigningIosSkillModel::notify() {
  const auto observers = observers_;
  for (const auto& [token, observer] : observers) observer();
}

// ---- Derived ----

bool SigningIosSkillModel::isTenCharacterId(const std::string& text) { return AddAscKey::keyIdValid(text); }

std::string SigningIosSkillModel::normalizedTenCharacterId(const std::string& text) {
  return AddAscKey::normalizedKeyId(text);
}

std::optional<std::string> SigningIosSkillModel::selectedKeyIssuerId() const {
  if (!status_ || !ascKeyPath_) return std::nullopt;
  for (const auto& key : status_->ascKeys)
    if (key.path == *ascKeyPath_) return key.issuerId;
  return std::nullopt;
}

bool SigningIosSkillModel::canApply() const {
  return teamIdValid() && itcTeamIdValid() && !trimmedSpacesAndTabs(bundleId_).empty() &&
         SkillPrefill::isValidEmail(appleId_) && !applying_;
}

bool SigningIosSkillModel::canSavePastedKey() const {
  return !savingKey_ && pasteKeyIdValid() && !pasteIssuerId_.empty() && !pastePem_.empty();
}

bool SigningIosSkillModel::hasFailedSteps() const {
  return !applying_ && (appfileStep_ == SkillStepStatus::err || bundleIdStep_ == SkillStepStatus::err ||
                        scaffoldStep_ == SkillStepStatus::err);
}

int SigningIosSkillModel::scaffoldConflictCount() const {
  if (!scaffoldResult_) return 0;
  int count = 0;
  for (const auto& file : scaffoldResult_->files) count += file.status == ScaffoldFileStatus::conflict ? 1 : 0;
  return count;
}

std::string SigningIosSkillModel::teamIdHint() { return localized("10 uppercase letters/digits"); }
std::string SigningIosSkillModel::appleIdHint() { return localized("doesn't look like an email (you@example.com)"); }

// ---- Inputs ----

void SigningIosSkillModel::resetOutcome() {
  if (applying_) return;
  const bool any = appfileStep_ != SkillStepStatus::idle || bundleIdStep_ != SkillStepStatus::idle ||
                   scaffoldStep_ != SkillStepStatus::idle || summary_.has_value();
  if (!any) return;
  appfileStep_ = bundleIdStep_ = scaffoldStep_ = SkillStepStatus::idle;
  summary_.reset();
  bundleSkipReason_.reset();
}

void SigningIosSkillModel::setText(std::string& field, const std::string& value, bool resets) {
  if (!store(field, value)) return;
  if (resets) resetOutcome();
  notify();
}

void SigningIosSkillModel::setTeamId(const std::string& value) { setText(teamId_, value, true); }
void SigningIosSkillModel::setItcTeamId(const std::string& value) { setText(itcTeamId_, value, true); }
void SigningIosSkillModel::setBundleId(const std::string& value) { setText(bundleId_, value, true); }
void SigningIosSkillModel::setAppleId(const std::string& value) { setText(appleId_, value, true); }
void SigningIosSkillModel::setPasteKeyId(const std::string& value) { setText(pasteKeyId_, value, false); }
void SigningIosSkillModel::setPasteIssuerId(const std::string& value) { setText(pasteIssuerId_, value, false); }
void SigningIosSkillModel::setPastePem(const std::string& value) { setText(pastePem_, value, false); }

void SigningIosSkillModel::setAscKeyPath(const std::optional<std::string>& value) {
  if (!store(ascKeyPath_, value)) return;
  resetOutcome();
  notify();
}

void SigningIosSkillModel::setRegisterBundleNow(bool value) {
  if (!store(registerBundleNow_, value)) return;
  resetOutcome();
  notify();
}

void SigningIosSkillModel::setForceScaffold(bool value) {
  if (store(forceScaffold_, value)) notify();
}

void SigningIosSkillModel::setAllowOverwrite(bool value) {
  if (store(allowOverwrite_, value)) notify();
}

void SigningIosSkillModel::setShowPasteKey(bool value) {
  if (store(showPasteKey_, value)) notify();
}

// ---- Load ----

void SigningIosSkillModel::hydrate() {
  if (loading_) {
    reloadWanted_ = true;
    return;
  }
  loading_ = true;
  struct Loaded {
    std::optional<SkillPrefill::SigningIosPrefill> prefill;
    std::optional<SigningService::IosSigningStatusResponse> status;
    std::optional<std::string> xcodeBundleId;
    std::optional<std::string> cachedAppId;
  };
  const auto config = deps_.services->config();
  std::vector<fs::path> siblings;
  if (const auto scan = deps_.services->scan())
    for (const auto& other : scan->apps)
      if (other.path != app_.path && std::find(other.platforms.begin(), other.platforms.end(), Platform::ios) != other.platforms.end()) siblings.emplace_back(other.path);
  deps_.offGui([this, life = std::weak_ptr<int>(life_), services = deps_.services, config, siblings,
                firstLoad = !hydrated_, decideRegister = !registerDefaultApplied_, typedBundle = bundleId_,
                project = fs::path(app_.path), appId = app_.id](std::stop_token) -> std::function<void()> {
    Loaded loaded;
    const std::optional<std::string> glob = config ? std::optional<std::string>(config->apple.ascApiKeyJsonGlob) : std::nullopt;
    const std::optional<std::string> team = config ? config->apple.defaultTeamId : std::nullopt;
    if (firstLoad) {
      TWPrefs prefs;
      try {
        if (services->prefsStore) prefs = services->prefsStore->load();
      } catch (const std::exception&) {
      }
      loaded.prefill = SkillPrefill::signingIos(project, glob, team, config ? config->apple.appleIdEmail : std::nullopt,
                                                prefs, siblings);
    }
    try {
      loaded.status = SigningService::iosSigningStatus(appId, project, glob, team);
    } catch (const std::exception&) {
      // No status: the key section shows what it has.
    }
    if (decideRegister) {
      loaded.xcodeBundleId = ProjectReader::pbxprojBundleId(project);
      const std::string bundle = loaded.xcodeBundleId.value_or(trimmedSpacesAndTabs(typedBundle));
      if (!bundle.empty() && services->ascClient) {
        if (const auto state = services->ascClient->cachedState(bundle)) loaded.cachedAppId = state->appId;
      }
    }
    return [this, life, loaded = std::move(loaded), decideRegister] {
      if (life.expired()) return;
      if (loaded.prefill && !hydrated_) {
        if (teamId_.empty()) teamId_ = loaded.prefill->appleTeamId;
        if (bundleId_.empty()) bundleId_ = loaded.prefill->bundleId;
        if (appleId_.empty()) appleId_ = loaded.prefill->appleIdEmail;
        if (!ascKeyPath_ && !loaded.prefill->ascApiKeys.empty()) ascKeyPath_ = loaded.prefill->ascApiKeys.front().path;
        hydrated_ = true;
      }
      if (loaded.status) {
        status_ = loaded.status;
        const auto fill = [](std::string& field, const std::optional<std::string>& value) {
          if (field.empty() && value) field = *value;
        };
        fill(bundleId_, status_->bundleId);
        fill(teamId_, status_->teamId);
        fill(appleId_, status_->appleId);
        fill(itcTeamId_, status_->itcTeamId);
        if (!ascKeyPath_ && !status_->ascKeys.empty()) ascKeyPath_ = status_->ascKeys.front().path;
      }
      statusLoaded_ = true;
      if (decideRegister && !registerDefaultApplied_) {
        registerDefaultApplied_ = true;
        if (loaded.cachedAppId && !loaded.cachedAppId->empty()) {
          registeredAscAppId_ = loaded.cachedAppId;
          registerBundleNow_ = false;
        }
      }
      loading_ = false;
      notify();
      if (reloadWanted_) {
        reloadWanted_ = false;
        hydrate();
      }
    };
  });
}

// ---- The key file and the pasted key ----

void SigningIosSkillModel::loadKeyFile(const std::string& path) {
  deps_.offGui([this, life = std::weak_ptr<int>(life_), path](std::stop_token) -> std::function<void()> {
    // A regular file only, not through a final link, its size checked before any byte is read.
    AddAscKey::P8Text read = AddAscKey::readP8(path);
    const std::optional<std::string> keyId = P8Keystore::keyIdFromFileName(path);
    return [this, life, read = std::move(read), keyId] {
      if (life.expired()) return;
      if (!read.text) {
        keyError_ = read.error;
      } else {
        keyError_.reset();
        pastePem_ = trimmedWhitespace(*read.text);
        if (keyId) pasteKeyId_ = *keyId;
      }
      notify();
    };
  });
}

void SigningIosSkillModel::savePastedKey() {
  if (!canSavePastedKey()) return;
  savingKey_ = true;
  keyError_.reset();
  notify();
  struct Saved {
    std::optional<std::string> path;
    std::optional<std::string> error;
  };
  deps_.offGui([this, life = std::weak_ptr<int>(life_), services = deps_.services, keyId = asciiUpper(pasteKeyId_),
                issuer = trimmedSpacesAndTabs(pasteIssuerId_), pem = pastePem_](std::stop_token) -> std::function<void()> {
    Saved saved;
    const std::optional<fs::path> folder = services->ascKeysFolder();
    if (!folder) {
      saved.error = localized("Couldn't prepare a folder for the key — choose one in Settings → Keys & credentials.");
    } else {
      try {
        saved.path = P8Keystore::writeKey(keyId, issuer, pem, *folder).path;
        const auto config = services->config();
        const auto listed = P8Keystore::listKeyFiles(config ? std::optional<std::string>(config->apple.ascApiKeyJsonGlob)
                                                            : std::nullopt);
        if (std::find(listed.begin(), listed.end(), *saved.path) == listed.end()) {
          CredentialsPatch patch;
          patch.ascApiKeyJson = CredentialPath::directoryGlob(folder->string());
          services->saveCredentials(patch);
        }
      } catch (const std::filesystem::filesystem_error& error) {
        // Its own text names the operation and the paths, never the key.
        saved.error = error.code().message() + ": " + error.path1().string();
      } catch (const std::exception& error) {
        saved.error = std::string(error.what());
      }
    }
    return [this, life, saved = std::move(saved)] {
      if (life.expired()) return;
      if (saved.error) {
        keyError_ = saved.error;
        savingKey_ = false;
        notify();
        return;
      }
      setAscKeyPath(saved.path);
      showPasteKey_ = false;
      pasteKeyId_.clear();
      pasteIssuerId_.clear();
      pastePem_.clear();
      savingKey_ = false;
      notify();
      hydrate();
    };
  });
}

// ---- Apply ----

void SigningIosSkillModel::apply() {
  if (!canApply()) return;
  const bool retry = hasFailedSteps();
  applying_ = true;
  summary_.reset();
  bundleSkipReason_.reset();
  if (!retry) appfileStep_ = bundleIdStep_ = scaffoldStep_ = SkillStepStatus::idle;
  if (appfileStep_ != SkillStepStatus::ok) writeError_.reset();
  if (bundleIdStep_ != SkillStepStatus::ok) bundleError_.reset();
  if (scaffoldStep_ != SkillStepStatus::ok) scaffoldError_.reset();

  SigningWirePipeline::IosInput input;
  const std::string itc = asciiUpper(trimmedSpacesAndTabs(itcTeamId_));
  // An Appfile that differs is replaced only once the person ticked "overwrite it".
  input.request = {bundleId_, appleId_, asciiUpper(teamId_), itc.empty() ? std::nullopt : std::optional<std::string>(itc),
                   allowOverwrite_};
  input.appName = app_.name;
  input.registerBundleId = registerBundleNow_;
  input.ascKeyPath = ascKeyPath_;
  input.alreadyRegistered = registeredAscAppId_.has_value();
  input.forceScaffold = forceScaffold_;
  if (appfileStep_ == SkillStepStatus::ok) {
    input.alreadyDone.insert(labels().appfile);
  } else {
    appfileStep_ = SkillStepStatus::running;
  }
  if (bundleIdStep_ == SkillStepStatus::ok) input.alreadyDone.insert(labels().bundleId);
  if (scaffoldStep_ == SkillStepStatus::ok) input.alreadyDone.insert(labels().scaffold);
  const std::uint64_t run = ++run_;
  notify();

  deps_.offGui([this, life = std::weak_ptr<int>(life_), run, input, deps = deps_, appId = app_.id,
                project = fs::path(app_.path)](std::stop_token) -> std::function<void()> {
    auto conflictPath = std::make_shared<std::optional<std::string>>();
    SigningWirePipeline::IosDeps pipeline;
    pipeline.writeAppfile = [&](const SigningService::IosSigningConfigRequest& request) {
      try {
        return deps.backend.writeAppfile(appId, project, request);
      } catch (const SigningService::SigningGateError& error) {
        if (error.kind == SigningService::SigningGateError::Kind::conflict)
          *conflictPath = error.conflictPath.value_or((project / "ios" / "fastlane" / "Appfile").string());
        throw;
      }
    };
    pipeline.registerBundleId = [&](const std::optional<std::string>& appName, const std::string& keyPath) {
      // The service registers the Xcode project's id; one that the Appfile does not hold is
      // never registered.
      const std::optional<std::string> xcode = ProjectReader::pbxprojBundleId(project);
      const std::string wanted = trimmedSpacesAndTabs(input.request.bundleId);
      if (xcode && *xcode != wanted)
        throw SigningService::SigningGateError(
            SigningService::SigningGateError::Kind::badRequest,
            localized("The bundle ID ") + wanted + localized(" differs from the Xcode project's ") + *xcode +
                localized(" — nothing was registered."),
            localized("Use the Xcode project's bundle ID here, or change it in Xcode first."));
      return deps.backend.registerBundleId(appId, project, appName, keyPath);
    };
    pipeline.scaffold = [&](bool force) { return deps.backend.scaffold(appId, project, force); };
    pipeline.savePrefs = [&](const std::string& teamId, const std::string& appleId) {
      try {
        if (deps.services->prefsStore)
          deps.services->prefsStore->update([&](TWPrefs& prefs) {
            prefs.appleTeamId = teamId;
            prefs.appleIdEmail = appleId;
          });
      } catch (const std::exception&) {
      }
    };
    const auto rescan = [deps] {
      if (deps.rescan) {
        deps.rescan();
      } else {
        deps.services->rescan(true);
      }
    };
    pipeline.afterRegister = [&](const std::string& bundleId) {
      if (!deps.background) return;
      deps.background([services = deps.services, bundleId, rescan] {
        try {
          if (services->ascClient) services->ascClient->sync(bundleId, true);
        } catch (const std::exception&) {
        }
        rescan();
      });
    };
    pipeline.rescan = rescan;
    const auto report = [this, life, run, toGui = deps.toGui](const SigningWirePipeline::Step& step) {
      toGui([this, life, run, step] {
        if (life.expired() || run != run_) return;
        applyStep(step);
        notify();
      });
    };
    SigningWirePipeline::IosOutcome outcome = SigningWirePipeline::runIos(input, pipeline, report);
    return [this, life, run, outcome = std::move(outcome), conflict = *conflictPath] {
      if (!life.expired()) finish(run, outcome, conflict);
    };
  });
}

void SigningIosSkillModel::applyStep(const SigningWirePipeline::Step& step) {
  const SkillStepStatus status = skillStepStatus(step.status);
  const std::optional<std::string> detail = status == SkillStepStatus::err ? step.detail : std::nullopt;
  if (step.label == labels().appfile) {
    appfileStep_ = status;
    writeError_ = detail;
  } else if (step.label == labels().bundleId) {
    bundleIdStep_ = status;
    bundleError_ = detail;
  } else if (step.label == labels().scaffold) {
    scaffoldStep_ = status;
    scaffoldError_ = detail;
  }
}

void SigningIosSkillModel::finish(std::uint64_t run, const SigningWirePipeline::IosOutcome& outcome,
                                  const std::optional<std::string>& conflictPath) {
  if (run != run_) return;
  for (const auto& step : outcome.steps) applyStep(step);
  if (outcome.registered) registerResult_ = outcome.registered;
  if (outcome.scaffold) scaffoldResult_ = outcome.scaffold;
  bundleSkipReason_ = outcome.bundleSkipReason;
  if (conflictPath) {
    appfileConflict_ = conflictPath;
  } else if (appfileStep_ == SkillStepStatus::ok) {
    appfileConflict_.reset();
    allowOverwrite_ = false;
  }
  summary_ = SkillRunSummary::summarize({{labels().appfile, appfileStep_, writeError_},
                                         {TW_L("bundle id", "Signing step name"), bundleIdStep_, bundleError_},
                                         {TW_L("scaffold", "Signing step name"), scaffoldStep_, scaffoldError_}});
  applying_ = false;
  notify();
}

}  // namespace tw
