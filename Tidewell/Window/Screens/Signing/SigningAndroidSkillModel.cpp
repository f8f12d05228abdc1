#include "Tidewell/Window/Screens/Signing/SigningAndroidSkillModel.hpp"

#include <atomic>
#include <set>
#include <system_error>

#include "TWCore/ConfigStore.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWDomain/TWPrefsStore.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "Tidewell/Container/AppServices.hpp"

#include "Tidewell/Window/Screens/Signing/SigningText.hpp"

namespace tw {

namespace fs = std::filesystem;
using namespace SigningText;

namespace {

// The path as the signing service will use it: trimmed, "~" expanded.
std::string usablePath(const std::string& typed) { return TWConfig::expandingTilde(trimmedSpacesAndTabs(typed)); }

const std::string& keyPropertiesLabel() { return SigningWirePipeline::androidStepLabels.keyProperties; }
const std::string& scaffoldLabel() { return SigningWirePipeline::androidStepLabels.scaffold; }

}  // namespace

SigningAndroidSkillBackend SigningAndroidSkillBackend::live() {
  SigningAndroidSkillBackend backend;
  backend.writeKeyProperties = [](const std::string& appId, const fs::path& root,
                                  const SigningService::KeyPropertiesRequest& request,
                                  const std::optional<std::string>& searchPath) {
    return SigningService::writeKeyProperties(appId, root, request, SigningService::KeytoolRunner::live(searchPath));
  };
  backend.scaffold = [](const std::string& appId, const fs::path& root, const std::optional<std::string>& jsonKeyFile,
                        bool force) { return SigningService::scaffoldAndroidFastlane(appId, root, jsonKeyFile, force); };
  return backend;
}

SigningAndroidSkillModel::SigningAndroidSkillModel(Deps deps, AppSummary app)
    : deps_(std::move(deps)), app_(std::move(app)), id_(nextModelId("signing-android")) {
  load();
}

SigningAndroidSkillModel::~SigningAndroidSkillModel() = default;

std::uint64_t SigningAndroidSkillModel::addObserver(Observer observer) {
  observers_[nextObserver_] = std::move(observer);
  return nextObserver_++;
}

void SigningAndroidSkillModel::removeObserver(std::uint64_t token) { observers_.erase(token); }

void SigningAndroidSkillModel::notify() {
  const auto observers = observers_;
  for (const auto& [token, observer] : observers) observer();
}

// ---- Loading ----

SigningAndroidSkillModel::SharedKeyFacts SigningAndroidSkillModel::readSharedKeyFacts(const SharedUploadKeyStore& store,
                                                                                     const fs::path& project) {
  SharedKeyFacts facts;
  SharedUploadKeyStore::Status status = store.status();
  if (status.state == SharedUploadKeyStore::Status::State::ready) {
    facts.key = std::move(status.key);
    facts.keystoreExists = facts.key->keystoreExists();
  } else if (status.state == SharedUploadKeyStore::Status::State::keyringUnavailable) {
    facts.keyringProblem = SharedUploadKeyStore::keyringUnavailableMessage(status.reason);
  }
  facts.usage = SharedUploadKeyService::usage(project, facts.key);
  return facts;
}

SigningAndroidSkillModel::PathFacts SigningAndroidSkillModel::readPathFacts(const std::string& typed,
                                                                           const std::vector<std::string>& roots) {
  PathFacts facts{typed, false, std::nullopt};
  const std::string path = usablePath(typed);
  if (path.empty()) return facts;
  std::error_code error;
  facts.existingFile = fs::is_regular_file(path, error);
  facts.problem = SigningService::keystoreLocationProblem(path, roots);
  return facts;
}

// The stored shared key, how the project uses it, its key alias and the prefilled path: all read
// off the GUI thread, then applied; a value the person typed meanwhile is kept.
void SigningAndroidSkillModel::load() {
  struct Loaded {
    SharedKeyFacts shared;
    std::optional<std::string> keyAlias;
    std::string prefillPath;
  };
  const fs::path project = app_.path;
  deps_.offGui([this, life = std::weak_ptr<int>(life_), services = deps_.services, project,
                appId = app_.id](std::stop_token) -> std::function<void()> {
    Loaded loaded;
    if (services->sharedUploadKeyStore) loaded.shared = readSharedKeyFacts(*services->sharedUploadKeyStore, project);
    loaded.keyAlias = SharedUploadKeyService::keyPropertiesValue("keyAlias", project);
    if (services->prefsStore) {
      TWPrefs prefs;
      try {
        prefs = services->prefsStore->load();
      } catch (const std::exception&) {
      }
      std::string folder = prefs.defaultKeystoreDir.value_or("");
      while (!folder.empty() && folder.back() == '/') folder.pop_back();
      if (!folder.empty()) loaded.prefillPath = folder + "/" + appId + ".jks";
    }
    return [this, life, loaded = std::move(loaded)] {
      if (life.expired()) return;
      shared_ = loaded.shared;
      if (shared_.usage.kind == SharedUploadKeyService::Usage::Kind::own) {
        keySource_ = KeySource::own;
        if (keystorePath_.empty() && !shared_.usage.keystorePath.empty()) keystorePath_ = shared_.usage.keystorePath;
        if (loaded.keyAlias && alias_ == "upload") alias_ = *loaded.keyAlias;
      }
      if (keystorePath_.empty()) keystorePath_ = loaded.prefillPath;
      if (alias_.empty()) alias_ = "upload";
      hydrated_ = true;
      checkPath();
      notify();
    };
  });
}

void SigningAndroidSkillModel::reloadSharedKey(std::function<void()> then) {
  deps_.offGui([this, life = std::weak_ptr<int>(life_), services = deps_.services, project = fs::path(app_.path),
                then = std::move(then)](std::stop_token) -> std::function<void()> {
    SharedKeyFacts facts;
    if (services->sharedUploadKeyStore) facts = readSharedKeyFacts(*services->sharedUploadKeyStore, project);
    return [this, life, facts = std::move(facts), then] {
      if (life.expired()) return;
      if (store(shared_, facts)) notify();
      if (then) then();
    };
  });
}

std::vector<std::string> SigningAndroidSkillModel::rootPaths() const {
  // Without a loaded configuration the scanned apps and this app still count: a keystore is
  // never generated inside a repository.
  std::set<std::string> roots;
  if (const auto config = deps_.services->config())
    for (const auto& root : config->portfolioRoots) roots.insert(TWConfig::canonicalPath(root.path));
  if (const auto scan = deps_.services->scan())
    for (const auto& app : scan->apps) roots.insert(TWConfig::canonicalPath(app.path));
  if (!app_.path.empty()) roots.insert(TWConfig::canonicalPath(app_.path));
  return {roots.begin(), roots.end()};
}

void SigningAndroidSkillModel::checkPath() {
  const std::string typed = keystorePath_;
  deps_.offGui([this, life = std::weak_ptr<int>(life_), typed, roots = rootPaths()](std::stop_token) -> std::function<void()> {
    PathFacts facts = readPathFacts(typed, roots);
    return [this, life, facts = std::move(facts)] {
      if (life.expired() || facts.path != keystorePath_) return;
      if (store(pathFacts_, std::optional<PathFacts>(facts))) notify();
    };
  });
}

// ---- Inputs ----

void SigningAndroidSkillModel::resetRunState() {
  if (applying_) return;
  keyPropsStep_ = SkillStepStatus::idle;
  scaffoldStep_ = SkillStepStatus::idle;
  summary_.reset();
}

void SigningAndroidSkillModel::editedKeyInput() {
  keyPropsConflict_.reset();
  forceKeyProps_ = false;
  resetRunState();
}

void SigningAndroidSkillModel::setKeystorePath(const std::string& value) {
  if (!store(keystorePath_, value)) return;
  editedKeyInput();
  checkPath();
  notify();
}

void SigningAndroidSkillModel::setAlias(const std::string& value) {
  if (!store(alias_, value)) return;
  editedKeyInput();
  notify();
}

void SigningAndroidSkillModel::setKeySource(KeySource value) {
  if (!store(keySource_, value)) return;
  editedKeyInput();
  notify();
}

void SigningAndroidSkillModel::setStorePassword(const std::string& value) {
  if (!store(storePassword_, value)) return;
  resetRunState();
  notify();
}

void SigningAndroidSkillModel::setKeyPassword(const std::string& value) {
  if (!store(keyPassword_, value)) return;
  resetRunState();
  notify();
}

void SigningAndroidSkillModel::setConfirmPassword(const std::string& value) {
  if (!store(confirmPassword_, value)) return;
  resetRunState();
  notify();
}

void SigningAndroidSkillModel::setSameKeyPassword(bool value) {
  if (!store(sameKeyPassword_, value)) return;
  resetRunState();
  notify();
}

void SigningAndroidSkillModel::setForceScaffold(bool value) {
  if (store(forceScaffold_, value)) notify();
}

void SigningAndroidSkillModel::setForceKeyProps(bool value) {
  if (store(forceKeyProps_, value)) notify();
}

// ---- Derived ----

std::optional<bool> SigningAndroidSkillModel::keystoreFileExists() const {
  if (!pathFacts_ || pathFacts_->path != keystorePath_) return std::nullopt;
  return pathFacts_->existingFile;
}

std::optional<std::string> SigningAndroidSkillModel::keystorePathProblem() const {
  if (trimmedSpacesAndTabs(keystorePath_).empty()) return std::nullopt;
  if (!pathFacts_ || pathFacts_->path != keystorePath_) return std::nullopt;
  return pathFacts_->problem;
}

bool SigningAndroidSkillModel::passwordMismatch() const {
  return keystoreFileExists() == false && !confirmPassword_.empty() && confirmPassword_ != storePassword_;
}

bool SigningAndroidSkillModel::canApply() const {
  if (applying_) return false;
  if (keySource_ == KeySource::shared) return shared_.key && shared_.keystoreExists;
  if (trimmedSpacesAndTabs(keystorePath_).empty() || trimmedSpacesAndTabs(alias_).empty()) return false;
  if (storePassword_.size() < 6 || effectiveKeyPassword().size() < 6) return false;
  // Until the path has been looked at, nothing is known to be safe.
  if (!pathFacts_ || pathFacts_->path != keystorePath_ || pathFacts_->problem) return false;
  return pathFacts_->existingFile || confirmPassword_ == storePassword_;
}

bool SigningAndroidSkillModel::canRetry() const {
  return !applying_ && (keyPropsStep_ == SkillStepStatus::err || scaffoldStep_ == SkillStepStatus::err);
}

int SigningAndroidSkillModel::scaffoldConflictCount() const {
  if (!scaffoldResult_) return 0;
  int count = 0;
  for (const auto& file : scaffoldResult_->files) count += file.status == ScaffoldFileStatus::conflict ? 1 : 0;
  return count;
}

SigningService::KeyPropertiesRequest SigningAndroidSkillModel::request() const {
  if (keySource_ == KeySource::shared && shared_.key) return shared_.key->keyPropertiesRequest(forceKeyProps_);
  // The path that was checked is the path that is sent.
  return {usablePath(keystorePath_), alias_, storePassword_, effectiveKeyPassword(), forceKeyProps_};
}

// ---- Apply ----

void SigningAndroidSkillModel::apply() {
  if (!canApply()) return;
  const bool retry = canRetry();
  applying_ = true;
  summary_.reset();
  if (!retry) {
    keyPropsStep_ = SkillStepStatus::idle;
    scaffoldStep_ = SkillStepStatus::idle;
  }
  if (keyPropsStep_ != SkillStepStatus::ok) keyPropsError_.reset();
  if (scaffoldStep_ != SkillStepStatus::ok) scaffoldError_.reset();
  std::set<std::string> done;
  if (keyPropsStep_ == SkillStepStatus::ok) {
    done.insert(keyPropertiesLabel());
  } else {
    keyPropsStep_ = SkillStepStatus::running;
  }
  if (scaffoldStep_ == SkillStepStatus::ok) done.insert(scaffoldLabel());
  const std::uint64_t run = ++run_;
  notify();

  deps_.offGui([this, life = std::weak_ptr<int>(life_), run, services = deps_.services, backend = deps_.backend,
                toGui = deps_.toGui, rescan = deps_.rescan, appId = app_.id, project = fs::path(app_.path), request = request(),
                force = forceScaffold_, done](std::stop_token) -> std::function<void()> {
    std::optional<std::string> searchPath;
    if (services->toolLocator) searchPath = services->toolLocator->loginShellPATH();
    std::optional<std::string> jsonKeyFile;
    try {
      if (services->configStore) jsonKeyFile = services->configStore->ensureLoaded().resolvedServiceAccountJson();
    } catch (const std::exception&) {
      // Without a configuration the scaffold runs without a service-account key.
    }
    SigningWirePipeline::AndroidDeps pipeline;
    pipeline.writeKeyProperties = [&](const SigningService::KeyPropertiesRequest& wanted) {
      return backend.writeKeyProperties(appId, project, wanted, searchPath);
    };
    pipeline.scaffold = [&](bool wantedForce) { return backend.scaffold(appId, project, jsonKeyFile, wantedForce); };
    pipeline.rescan = [&] {
      if (rescan) {
        rescan();
      } else {
        services->rescan(true);
      }
    };
    const auto report = [this, life, run, toGui](const SigningWirePipeline::Step& step) {
      toGui([this, life, run, step] {
        if (life.expired() || run != run_) return;
        recordStep(step);
        notify();
      });
    };
    SigningWirePipeline::AndroidOutcome outcome = SigningWirePipeline::runAndroid(request, force, done, pipeline, report);
    return [this, life, run, outcome = std::move(outcome)] {
      if (!life.expired()) finish(run, outcome);
    };
  });
}

void SigningAndroidSkillModel::recordStep(const SigningWirePipeline::Step& step) {
  const SkillStepStatus status = skillStepStatus(step.status);
  const std::optional<std::string> detail = status == SkillStepStatus::err ? step.detail : std::nullopt;
  if (step.label == keyPropertiesLabel()) {
    keyPropsStep_ = status;
    keyPropsError_ = detail;
  } else if (step.label == scaffoldLabel()) {
    scaffoldStep_ = status;
    scaffoldError_ = detail;
  }
}

void SigningAndroidSkillModel::finish(std::uint64_t run, const SigningWirePipeline::AndroidOutcome& outcome) {
  if (run != run_) return;
  // The outcome holds every step; a report still on its way would say the same.
  for (const auto& step : outcome.steps) recordStep(step);
  if (outcome.keyProperties) keyPropsResult_ = outcome.keyProperties;
  if (outcome.scaffold) scaffoldResult_ = outcome.scaffold;
  if (outcome.keyPropsConflict) {
    keyPropsConflict_ = outcome.keyPropsConflict;
    keyPropsError_.reset();
  } else if (keyPropsStep_ == SkillStepStatus::ok) {
    keyPropsConflict_.reset();
  }
  summary_ = SkillRunSummary::summarize(
      {{keyPropertiesLabel(), keyPropsStep_, keyPropsConflict_ ? keyPropsConflict_ : keyPropsError_},
       {TW_L("scaffold", "Signing step name"), scaffoldStep_, scaffoldError_}});
  applying_ = false;
  notify();
}

}  // namespace tw
