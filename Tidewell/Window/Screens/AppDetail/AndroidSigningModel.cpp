#include "Tidewell/Window/Screens/AppDetail/AndroidSigningModel.hpp"

#include <algorithm>
#include <atomic>

#include "TWCore/Localization.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWDomain/TWPrefsStore.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw {

namespace {

std::string signingTrimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::optional<std::string> signingUnlessEmpty(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

std::string signingNextId() {
  static std::atomic<std::uint64_t> counter{0};
  return "android-signing-" + std::to_string(++counter);
}

}  // namespace

AndroidSigningModel::AndroidSigningModel(Deps deps, AppSummary app)
    : deps_(std::move(deps)), app_(std::move(app)), id_(signingNextId()) {
  alias = app_.name;
  std::transform(alias.begin(), alias.end(), alias.begin(), [](unsigned char ch) {
    return ch == '_' ? '-' : static_cast<char>(std::tolower(ch));
  });
  keystoreFilename_ = app_.name + "-release.jks";
  loadPrefs();
}

std::uint64_t AndroidSigningModel::addObserver(Observer observer) {
  const auto token = nextObserver_++;
  observers_.emplace(token, std::move(observer));
  return token;
}

void AndroidSigningModel::removeObserver(std::uint64_t token) { observers_.erase(token); }

void AndroidSigningModel::notify() {
  const auto observers = observers_;
  for (const auto& [token, observer] : observers) observer();
}

void AndroidSigningModel::changed() { notify(); }

void AndroidSigningModel::setKeystoreFilename(std::string name) {
  if (name == keystoreFilename_) return;
  keystoreFilename_ = std::move(name);
  conflict_.reset();
  allowOverwrite = false;
  notify();
}

void AndroidSigningModel::loadPrefs() {
  deps_.offGui([this, life = std::weak_ptr<int>(life_), store = deps_.services->prefsStore]() -> std::function<void()> {
    TWPrefs prefs;
    try {
      prefs = store->load();
    } catch (const std::exception&) {
      // An unreadable file reads as the defaults: no folder, no identity.
    }
    return [this, life, prefs] {
      if (life.expired()) return;
      keystoreDir_ = prefs.defaultKeystoreDir;
      if (cn.empty() && prefs.defaultDname) {
        const auto& name = *prefs.defaultDname;
        cn = name.cn.value_or("");
        o = name.o.value_or("");
        c = name.c.value_or("");
        ou = name.ou.value_or("");
        l = name.l.value_or("");
        st = name.st.value_or("");
      }
      prefsLoaded_ = true;
      notify();
    };
  });
}

std::vector<std::string> AndroidSigningModel::roots() const {
  std::vector<std::string> result;
  if (const auto config = deps_.services->config()) {
    for (const auto& root : config->portfolioRoots) result.push_back(TWConfig::canonicalPath(root.path));
  }
  return result;
}

std::optional<std::string> AndroidSigningModel::keystoreDirProblem() const {
  if (!prefsLoaded_) return std::nullopt;
  if (!keystoreDir_) {
    return localized("No default keystore directory configured yet. Keystores live outside the project so they can't "
                     "be committed — choose a folder to keep them in.");
  }
  return SigningService::keystoreLocationProblem(TWConfig::expandingTilde(*keystoreDir_), roots());
}

std::optional<std::string> AndroidSigningModel::storePasswordProblem() const {
  if (storePassword.empty()) return std::nullopt;
  return KeyPropertiesPassword::problem(storePassword, localized("store password"));
}

std::optional<std::string> AndroidSigningModel::keyPasswordProblem() const {
  if (samePassword || keyPassword.empty()) return std::nullopt;
  if (auto problem = KeyPropertiesPassword::problem(keyPassword, localized("key password"))) return problem;
  if (keyPassword != storePassword) {
    return localized("PKCS12 keystores use the keystore password for the key — keep them the same");
  }
  return std::nullopt;
}

bool AndroidSigningModel::canSubmit() const {
  return !signingTrimmed(cn).empty() && !signingTrimmed(o).empty() && signingTrimmed(c).size() == 2 &&
         !KeyPropertiesPassword::problem(storePassword, "store password") &&
         !KeyPropertiesPassword::problem(effectiveKeyPassword(), "key password") &&
         effectiveKeyPassword() == storePassword && !submitting_ && !keystoreDirProblem() &&
         (!conflict_ || allowOverwrite);
}

void AndroidSigningModel::useKeystoreDir(const std::string& folder) {
  if (auto problem = SigningService::keystoreLocationProblem(folder, roots())) {
    errorDetail_ = *problem;
    notify();
    return;
  }
  errorDetail_.reset();
  keystoreDir_ = folder;
  notify();
  deps_.offGui([store = deps_.services->prefsStore, toasts = deps_.services->toasts, folder]() -> std::function<void()> {
    try {
      store->update([&](TWPrefs& prefs) { prefs.defaultKeystoreDir = folder; });
    } catch (const std::exception& failure) {
      toasts->show(ToastTone::err, localized("Could not save the keystore folder"), std::string(failure.what()));
    }
    return [] {};
  });
}

SigningService::SigningSetupRequest AndroidSigningModel::request() const {
  SigningService::SigningSetupRequest request;
  request.storePassword = storePassword;
  request.keyPassword = effectiveKeyPassword();
  request.dname.cn = signingTrimmed(cn);
  request.dname.o = signingTrimmed(o);
  std::string country = signingTrimmed(c);
  std::transform(country.begin(), country.end(), country.begin(), [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
  request.dname.c = country;
  request.dname.ou = signingUnlessEmpty(ou);
  request.dname.l = signingUnlessEmpty(l);
  request.dname.st = signingUnlessEmpty(st);
  request.alias = signingUnlessEmpty(alias);
  request.keystoreFilename = signingUnlessEmpty(keystoreFilename_);
  request.validityDays = validityDays;
  request.allowOverwrite = allowOverwrite;
  return request;
}

void AndroidSigningModel::submit(std::function<void(const SigningService::SigningSetupResponse&)> onDone) {
  if (!canSubmit() || !keystoreDir_) return;
  submitting_ = true;
  errorDetail_.reset();
  notify();
  const auto sent = request();
  const std::filesystem::path project = app_.path;
  const std::filesystem::path folder = TWConfig::expandingTilde(*keystoreDir_);
  deps_.offGui([this, life = std::weak_ptr<int>(life_), services = deps_.services, keytool = deps_.keytool, sent,
                project, folder, appId = app_.id, onDone = std::move(onDone)]() -> std::function<void()> {
    std::optional<SigningService::SigningSetupResponse> response;
    std::optional<Conflict> conflict;
    std::optional<std::string> error;
    try {
      const auto path = services->toolLocator ? services->toolLocator->loginShellPATH() : std::nullopt;
      response = SigningService::setupAndroidSigning(appId, project, folder, sent, keytool(path));
      TWPrefs::Dname remembered{sent.dname.cn, sent.dname.o, sent.dname.ou, sent.dname.l, sent.dname.st, sent.dname.c};
      try {
        services->prefsStore->update([&](TWPrefs& prefs) { prefs.defaultDname = remembered; });
      } catch (const std::exception&) {
        // The keystore exists; only the remembered identity is lost.
      }
    } catch (const SigningService::SigningGateError& failure) {
      if (failure.kind == SigningService::SigningGateError::Kind::conflict && failure.conflictPath) {
        conflict = Conflict{*failure.conflictPath, failure.hint.value_or(failure.message)};
      } else if (failure.kind == SigningService::SigningGateError::Kind::conflict) {
        error = failure.message + (failure.hint ? " " + *failure.hint : std::string());
      } else {
        error = failure.message;
      }
    } catch (const std::exception& failure) {
      error = failure.what();
    }
    return [this, life, response, conflict, error, onDone] {
      if (life.expired()) return;
      if (response && onDone) onDone(*response);
      if (conflict) conflict_ = conflict;
      if (error) errorDetail_ = error;
      submitting_ = false;
      notify();
    };
  });
}

}  // namespace tw
