#include "Tidewell/Window/Screens/StoreSetup/RegisterAscBundleModel.hpp"

#include <exception>

#include "TWCore/Localization.hpp"
#include "TWDomain/Appfile.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/TextGraphemes.hpp"
#include "Tidewell/Window/Screens/StoreSetup/AdUnitRow.hpp"

namespace tw {
namespace {

// Spaces and tabs at both ends, as the Appfile's value is compared.
std::string trimmedSpaces(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

std::string firstCharacters(const std::string& text, std::size_t count) {
  std::string kept;
  std::size_t taken = 0;
  for (const auto& grapheme : splitGraphemes(text, false)) {
    if (taken++ == count) break;
    kept += grapheme;
  }
  return kept;
}

}  // namespace

RegisterAscBundleModel::Backend RegisterAscBundleModel::Backend::over(const std::shared_ptr<AppServices>& services) {
  Backend backend;
  std::weak_ptr<AppServices> weak = services;
  backend.keyGlob = [weak]() -> std::optional<std::string> {
    const auto held = weak.lock();
    const auto config = held ? held->config() : std::nullopt;
    if (!config) return std::nullopt;
    return config->apple.ascApiKeyJsonGlob;
  };
  backend.resolveKey = [](const std::optional<std::string>& glob) { return P8Keystore::resolveKeyPath(glob); };
  backend.registerBundle = [registrar = services->ascRegister](const std::string& keyPath, const std::string& bundleId,
                                                               const std::string& label) {
    return registrar->registerApp(keyPath, bundleId, label);
  };
  backend.refreshAfter = [weak](const std::string& bundleId) {
    auto held = weak.lock();
    if (!held) return;
    try {
      (void)held->ascClient->sync(bundleId, true);
    } catch (const std::exception&) {
      // The client keeps its own error state in the cached state.
    }
    held->rescan(true);
  };
  backend.toast = [toasts = services->toasts](ToastTone tone, const std::string& title,
                                              const std::optional<std::string>& detail) {
    if (toasts) toasts->show(tone, title, detail);
  };
  return backend;
}

RegisterAscBundleModel::Facts RegisterAscBundleModel::Backend::readFacts(const Backend& backend,
                                                                          const AppSummary& app) {
  Facts facts;
  facts.ascKeyConfigured = backend.resolveKey(backend.keyGlob()).has_value();
  if (const auto status = ProjectReader::iosSigningStatus(app.path, facts.ascKeyConfigured, true))
    facts.bundleID = status->bundleId;
  if (const auto identity = Appfile::load(app.path)) {
    facts.appfilePresent = true;
    facts.appfileBundleID = identity->appIdentifier;
  }
  return facts;
}

RegisterAscBundleModel::RegisterAscBundleModel(Backend backend, AppSummary app, Facts facts)
    : backend_(std::move(backend)), app_(std::move(app)), facts_(std::move(facts)) {
  bundleIdName_ = firstCharacters(app_.name, labelLimit);
}

std::uint64_t RegisterAscBundleModel::addObserver(Observer observer) {
  const auto token = nextObserver_++;
  observers_.emplace(token, std::move(observer));
  return token;
}

void RegisterAscBundleModel::removeObserver(std::uint64_t token) { observers_.erase(token); }

void RegisterAscBundleModel::notify(Field field) {
  const auto observers = observers_;
  for (const auto& [token, observer] : observers) observer(field);
}

void RegisterAscBundleModel::setBundleIdName(std::string name) {
  assign(bundleIdName_, std::move(name), Field::bundleIdName);
}

std::size_t RegisterAscBundleModel::characterCount(const std::string& text) {
  return splitGraphemes(text, false).size();
}

std::string RegisterAscBundleModel::keySetupHint() {
  return localized("In App Store Connect → Users and Access → Integrations → App Store Connect API → Team Keys, create "
                   "a key (Admin role) and download its AuthKey_….p8 file, then add it in Settings → Keys & "
                   "credentials → Add App Store Connect key (.p8)…");
}

bool RegisterAscBundleModel::isNameValid() const {
  const auto label = AdmobAnswers::trimmed(bundleIdName_);
  return !label.empty() && characterCount(label) <= labelLimit;
}

std::optional<std::string> RegisterAscBundleModel::blocker() const {
  if (!facts_.bundleID) return localized("Wire iOS signing first — no Appfile / bundle id detected.");
  if (!facts_.appfilePresent) return localized("Appfile is missing — wire iOS signing first.");
  if (!facts_.appfileBundleID || trimmedSpaces(*facts_.appfileBundleID).empty())
    return localized("Appfile has no app_identifier — re-run iOS signing setup.");
  if (!facts_.ascKeyConfigured) return localized("No App Store Connect API key yet. ") + keySetupHint();
  return std::nullopt;
}

bool RegisterAscBundleModel::canRegister() const {
  return isNameValid() && !registering_ && !blocker() && !result_;
}

std::optional<std::string> RegisterAscBundleModel::displayBundleId() const {
  if (result_) return result_->bundleId;
  if (facts_.appfileBundleID) {
    auto trimmed = trimmedSpaces(*facts_.appfileBundleID);
    if (!trimmed.empty()) return trimmed;
  }
  return facts_.bundleID;
}

std::optional<std::pair<std::string, std::string>> RegisterAscBundleModel::bundleIdMismatch() const {
  const auto appfile = trimmedSpaces(facts_.appfileBundleID.value_or(""));
  if (appfile.empty() || !facts_.bundleID || facts_.bundleID->empty() || appfile == *facts_.bundleID)
    return std::nullopt;
  return std::make_pair(appfile, *facts_.bundleID);
}

void RegisterAscBundleModel::registerBundle() {
  if (!canRegister()) return;
  const auto bundleId = trimmedSpaces(*facts_.appfileBundleID);
  const auto glob = backend_.keyGlob();
  const auto key = backend_.resolveKey(glob);
  if (!key) {
    if (glob && !glob->empty())
      assign(errorDetail_,
             std::optional<std::string>(localized("No App Store Connect API key matches ") + *glob +
                                        localized(". Check it in Settings → Keys & credentials.")),
             Field::errorDetail);
    else
      assign(errorDetail_, std::optional<std::string>(localized("No App Store Connect API key yet. ") + keySetupHint()),
             Field::errorDetail);
    return;
  }
  assign(registering_, true, Field::registering);
  assign(errorDetail_, std::optional<std::string>(), Field::errorDetail);
  const auto label = AdmobAnswers::trimmed(bundleIdName_);
  backend_.background([self = shared_from_this(), key = *key, bundleId, label](std::stop_token) {
    std::optional<RegisterAscAppResult> answer;
    std::string failure;
    try {
      answer = self->backend_.registerBundle(key, bundleId, label);
    } catch (const std::exception& error) {
      failure = error.what();
    }
    if (answer && self->backend_.refreshAfter) {
      // Not tied to the sheet: the cache and the scan catch up whether it stays open or not.
      self->backend_.background([refresh = self->backend_.refreshAfter, id = answer->bundleId](std::stop_token) {
        refresh(id);
      });
    }
    self->backend_.toMain([self, answer, failure] {
      if (answer)
        self->assign(self->result_, answer, Field::result);
      else
        self->assign(self->errorDetail_, std::optional<std::string>(failure), Field::errorDetail);
      self->assign(self->registering_, false, Field::registering);
    });
  });
}

void RegisterAscBundleModel::announceResult() {
  if (!result_) return;
  const std::string detail = localized("bundle ") + result_->bundleId;
  if (result_->ascAppId) {
    backend_.toast(ToastTone::ok, localized("ASC ready — ") + app_.name,
                   detail + localized(" · asc app ") + *result_->ascAppId);
  } else if (result_->bundleIdAlreadyExisted) {
    backend_.toast(ToastTone::info, localized("Bundle id already registered — ") + app_.name,
                   detail + localized(" · finish the listing on App Store Connect"));
  } else {
    backend_.toast(ToastTone::ok, localized("Bundle id registered — ") + app_.name,
                   detail + localized(" · finish the listing on App Store Connect"));
  }
}

}  // namespace tw
