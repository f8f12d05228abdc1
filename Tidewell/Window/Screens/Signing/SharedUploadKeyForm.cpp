#include "Tidewell/Window/Screens/Signing/SharedUploadKeyForm.hpp"

#include <set>
#include <system_error>

#include "TWCore/Localization.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWDomain/Signing/SigningWirePipeline.hpp"
#include "TWDomain/TWPrefsStore.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "Tidewell/Container/AppServices.hpp"

#include "Tidewell/Window/Screens/Signing/SigningText.hpp"

namespace tw {

namespace fs = std::filesystem;
using namespace SigningText;

namespace {

}  // namespace

SharedUploadKeyForm::SharedUploadKeyForm(Deps deps, Mode mode) : deps_(std::move(deps)), mode_(mode) { inputsChanged(); }

std::uint64_t SharedUploadKeyForm::addObserver(Observer observer) {
  observers_[nextObserver_] = std::move(observer);
  return nextObserver_++;
}

void SharedUploadKeyForm::removeObserver(std::uint64_t token) { observers_.erase(token); }

void SharedUploadKeyForm::notify() {
  const auto observers = observers_;
  for (const auto& [token, observer] : observers) observer();
}

std::vector<std::string> SharedUploadKeyForm::rootPaths() const {
  std::set<std::string> roots;
  if (const auto config = deps_.services->config())
    for (const auto& root : config->portfolioRoots) roots.insert(TWConfig::canonicalPath(root.path));
  if (const auto scan = deps_.services->scan())
    for (const auto& app : scan->apps) roots.insert(TWConfig::canonicalPath(app.path));
  return {roots.begin(), roots.end()};
}

// ---- Inputs ----

void SharedUploadKeyForm::setMode(Mode mode) {
  if (!store(mode_, mode)) return;
  error_.reset();
  if (mode_ == Mode::adopt) keystorePath_.clear();
  inputsChanged();
  notify();
  if (mode_ == Mode::create && keystorePath_.empty()) hydrate(true);
}

void SharedUploadKeyForm::setKeystorePath(const std::string& value) {
  if (!store(keystorePath_, value)) return;
  inputsChanged();
  notify();
}

void SharedUploadKeyForm::setAlias(const std::string& value) {
  if (!store(alias_, value)) return;
  inputsChanged();
  notify();
}

void SharedUploadKeyForm::setHolderName(const std::string& value) {
  if (store(holderName_, value)) notify();
}

void SharedUploadKeyForm::setPassword(const std::string& value) {
  if (!store(password_, value)) return;
  inputsChanged();
  notify();
}

void SharedUploadKeyForm::setConfirm(const std::string& value) {
  if (!store(confirm_, value)) return;
  inputsChanged();
  notify();
}

void SharedUploadKeyForm::setKeyPassword(const std::string& value) {
  if (store(keyPassword_, value)) notify();
}

void SharedUploadKeyForm::setSavedPassword(bool value) {
  if (store(savedPassword_, value)) notify();
}

// The file checks of the inputs run off the GUI thread; a result for older inputs is dropped.
void SharedUploadKeyForm::inputsChanged() {
  Facts wanted{keystorePath_, alias_, password_, confirm_, false, std::nullopt};
  deps_.offGui([this, life = std::weak_ptr<int>(life_), wanted, roots = rootPaths()](std::stop_token) -> std::function<void()> {
    Facts facts = wanted;
    const std::string path = TWConfig::expandingTilde(trimmedSpacesAndTabs(facts.path));
    std::error_code error;
    facts.existingFile = !path.empty() && fs::exists(path, error) && !fs::is_directory(path, error);
    facts.problem = SharedUploadKeyService::formProblem(facts.path, facts.alias, facts.password, facts.confirm, roots);
    return [this, life, facts = std::move(facts)] {
      if (life.expired()) return;
      if (facts.path != keystorePath_ || facts.alias != alias_ || facts.password != password_ || facts.confirm != confirm_)
        return;
      facts_ = facts;
      notify();
    };
  });
}

bool SharedUploadKeyForm::showsProblem() const {
  return createProblem() && (!password_.empty() || !confirm_.empty() || existingFile().value_or(false));
}

std::optional<bool> SharedUploadKeyForm::existingFile() const {
  if (!facts_ || facts_->path != keystorePath_) return std::nullopt;
  return facts_->existingFile;
}

std::optional<std::string> SharedUploadKeyForm::createProblem() const {
  if (!facts_ || facts_->path != keystorePath_ || facts_->alias != alias_ || facts_->password != password_ ||
      facts_->confirm != confirm_)
    return std::nullopt;
  return facts_->problem;
}

bool SharedUploadKeyForm::canSubmit() const {
  if (working_) return false;
  const bool current = facts_ && facts_->path == keystorePath_ && facts_->alias == alias_ &&
                       facts_->password == password_ && facts_->confirm == confirm_;
  if (!current) return false;
  if (mode_ == Mode::adopt)
    return facts_->existingFile && !trimmedSpacesAndTabs(alias_).empty() && password_.size() >= 6;
  return !facts_->problem && savedPassword_;
}

std::string SharedUploadKeyForm::primaryTitle() const {
  if (working_) return mode_ == Mode::adopt ? localized("Checking…") : localized("Creating…");
  return mode_ == Mode::adopt ? localized("Use this keystore") : localized("Create upload key");
}

// ---- Hydration and submit ----

void SharedUploadKeyForm::hydrate(bool force) {
  if (hydrated_ && !force) return;
  hydrated_ = true;
  std::optional<std::string> holder;
  if (const auto config = deps_.services->config()) holder = config->apple.copyrightHolder;
  deps_.offGui([this, life = std::weak_ptr<int>(life_), prefsStore = deps_.services->prefsStore,
                holder](std::stop_token) -> std::function<void()> {
    TWPrefs prefs;
    try {
      if (prefsStore) prefs = prefsStore->load();
    } catch (const std::exception&) {
    }
    const std::string proposed = SharedUploadKeyService::defaultKeystorePath(prefs.defaultKeystoreDir);
    std::error_code error;
    const bool taken = fs::exists(proposed, error);
    return [this, life, proposed, taken, holder] {
      if (life.expired()) return;
      if (holderName_.empty()) holderName_ = holder.value_or("");
      if (mode_ == Mode::create && keystorePath_.empty()) {
        keystorePath_ = proposed;
        inputsChanged();
        notify();
        // A keystore already at the usual place is most likely the one to adopt.
        if (taken) setMode(Mode::adopt);
        return;
      }
      notify();
    };
  });
}

void SharedUploadKeyForm::submit(std::function<void(const SharedUploadKey&)> saved) {
  if (!canSubmit()) return;
  working_ = true;
  error_.reset();
  notify();
  struct Result {
    std::optional<SharedUploadKey> key;
    std::optional<std::string> error;
    bool unverified = false;
  };
  deps_.offGui([this, life = std::weak_ptr<int>(life_), services = deps_.services, keytool = deps_.keytool, mode = mode_,
                path = keystorePath_, alias = alias_, password = password_, confirm = confirm_, keyPassword = keyPassword_,
                holder = holderName_, roots = rootPaths(), saved = std::move(saved)](std::stop_token) -> std::function<void()> {
    Result result;
    try {
      // A key on record whose passwords the keyring can't give is never silently replaced.
      services->sharedUploadKeyStore->requireReplaceable();
      std::optional<std::string> searchPath;
      if (services->toolLocator) searchPath = services->toolLocator->loginShellPATH();
      SigningService::KeytoolRunner runner = keytool(searchPath);
      auto answered = std::make_shared<std::optional<bool>>();
      if (runner.verify) {
        runner.verify = [verify = runner.verify, answered](const fs::path& keystore, const std::string& keyAlias,
                                                           const std::string& storePassword) {
          *answered = verify(keystore, keyAlias, storePassword);
          return *answered;
        };
      }
      SharedUploadKey key =
          mode == Mode::adopt
              ? SharedUploadKeyService::adopt(path, alias, password,
                                              keyPassword.empty() ? std::nullopt : std::optional<std::string>(keyPassword),
                                              runner)
              : SharedUploadKeyService::generate(path, alias, password, confirm, holder, roots, runner);
      result.unverified = mode == Mode::adopt && !answered->has_value();
      services->sharedUploadKeyStore->save(key);
      result.key = key;
      try {
        if (services->prefsStore) {
          const TWPrefs prefs = services->prefsStore->load();
          if (!prefs.defaultKeystoreDir || trimmedSpacesAndTabs(*prefs.defaultKeystoreDir).empty())
            services->prefsStore->update(
                [&](TWPrefs& changed) { changed.defaultKeystoreDir = key.keystoreURL().parent_path().string(); });
        }
      } catch (const std::exception&) {
        // The key is saved all the same.
      }
    } catch (const std::exception& error) {
      result.error = SigningWirePipeline::errorDetail(error);
    }
    return [this, life, services, result = std::move(result), saved] {
      if (life.expired()) return;
      working_ = false;
      if (result.error) {
        error_ = result.error;
        notify();
        return;
      }
      std::string detail = result.key->displayPath();
      if (result.unverified)
        detail += localized(" — keytool wasn't found, so the password was not verified against the keystore");
      if (services->toasts) services->toasts->show(ToastTone::ok, localized("Shared upload key ready"), detail);
      notify();
      if (saved) saved(*result.key);
    };
  });
}

}  // namespace tw
