#include "Tidewell/Window/Screens/Signing/IosSigningModel.hpp"

#include <regex>

#include "TWCore/TWConfig.hpp"
#include "TWDomain/TWPrefsStore.hpp"
#include "Tidewell/Container/AppServices.hpp"

#include "Tidewell/Window/Screens/Signing/SigningText.hpp"

namespace tw {

namespace fs = std::filesystem;
using namespace SigningText;

namespace {

bool isTeamIdText(const std::string& text) {
  std::string upper = text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (upper.size() != 10) return false;
  for (char c : upper)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

}  // namespace

IosSigningModel::IosSigningModel(Deps deps, AppSummary app) : deps_(std::move(deps)), app_(std::move(app)) { load(); }

std::uint64_t IosSigningModel::addObserver(Observer observer) {
  observers_[nextObserver_] = std::move(observer);
  return nextObserver_++;
}

void IosSigningModel::removeObserver(std::uint64_t token) { observers_.erase(token); }

void IosSigningModel::notify() {
  const auto observers = observers_;
  for (const auto& [token, observer] : observers) observer();
}

void IosSigningModel::setBundleId(const std::string& value) {
  if (store(bundleId_, value)) notify();
}
void IosSigningModel::setTeamId(const std::string& value) {
  if (store(teamId_, value)) notify();
}
void IosSigningModel::setAppleId(const std::string& value) {
  if (store(appleId_, value)) notify();
}
void IosSigningModel::setItcTeamId(const std::string& value) {
  if (store(itcTeamId_, value)) notify();
}
void IosSigningModel::setSameItc(bool value) {
  if (store(sameItc_, value)) notify();
}
void IosSigningModel::setAllowOverwrite(bool value) {
  if (store(allowOverwrite_, value)) notify();
}

std::string IosSigningModel::agentName() const {
  const auto config = deps_.services->config();
  return config && config->effectiveCodingAgent() == "codex" ? "Codex" : "Claude";
}

std::string IosSigningModel::skillCommand() const {
  return agentName() == "Codex" ? "$kel-flutter-ios-signing" : "/tidewell:kel-flutter-ios-signing";
}

bool IosSigningModel::isBundleIdValid() const {
  const std::string trimmed = trimmedSpacesAndTabs(bundleId_);
  return trimmed.size() >= 3 && trimmed.find('.') != std::string::npos;
}

bool IosSigningModel::isTeamIdValid() const { return isTeamIdText(teamId_); }
bool IosSigningModel::isItcTeamIdValid() const { return sameItc_ || isTeamIdText(itcTeamId_); }

bool IosSigningModel::isAppleIdValid() const {
  static const std::regex pattern(R"([^@\s]+@[^@\s]+\.[^@\s]+)");
  return std::regex_match(appleId_, pattern);
}

bool IosSigningModel::canSubmit() const {
  return isBundleIdValid() && isTeamIdValid() && isItcTeamIdValid() && isAppleIdValid() && !submitting_ &&
         (!conflict_ || allowOverwrite_);
}

SigningService::IosSigningConfigRequest IosSigningModel::request() const {
  return {bundleId_, appleId_, teamId_, sameItc_ ? std::nullopt : std::optional<std::string>(itcTeamId_), allowOverwrite_};
}

void IosSigningModel::load() {
  struct Loaded {
    TWPrefs prefs;
    std::optional<SigningService::IosSigningStatusResponse> status;
    std::optional<std::string> error;
  };
  const auto config = deps_.services->config();
  deps_.offGui([this, life = std::weak_ptr<int>(life_), services = deps_.services, config, appId = app_.id,
                project = fs::path(app_.path)](std::stop_token) -> std::function<void()> {
    Loaded loaded;
    try {
      if (services->prefsStore) loaded.prefs = services->prefsStore->load();
    } catch (const std::exception&) {
    }
    try {
      loaded.status = SigningService::iosSigningStatus(
          appId, project, config ? std::optional<std::string>(config->apple.ascApiKeyJsonGlob) : std::nullopt,
          config ? config->apple.defaultTeamId : std::nullopt);
    } catch (const SigningService::SigningGateError& error) {
      loaded.error = error.message;
    } catch (const std::exception& error) {
      loaded.error = error.what();
    }
    return [this, life, loaded = std::move(loaded)] {
      if (life.expired()) return;
      if (loaded.error) {
        statusError_ = loaded.error;
        notify();
        return;
      }
      status_ = loaded.status;
      if (!prefilled_) {
        prefilled_ = true;
        const auto first = [](std::initializer_list<std::optional<std::string>> values) {
          for (const auto& value : values)
            if (value) return *value;
          return std::string();
        };
        bundleId_ = first({status_->bundleId});
        teamId_ = first({status_->teamId, status_->defaultTeamId, loaded.prefs.appleTeamId});
        appleId_ = first({status_->appleId, loaded.prefs.appleIdEmail});
        itcTeamId_ = first({status_->itcTeamId});
        sameItc_ = itcTeamId_.empty() || itcTeamId_ == teamId_;
      }
      notify();
    };
  });
}

void IosSigningModel::submit(std::function<void(const SigningService::IosSigningConfigResponse&)> onSuccess) {
  if (!canSubmit()) return;
  submitting_ = true;
  errorDetail_.reset();
  notify();
  struct Written {
    std::optional<SigningService::IosSigningConfigResponse> response;
    std::optional<Conflict> conflict;
    std::optional<std::string> error;
  };
  deps_.offGui([this, life = std::weak_ptr<int>(life_), services = deps_.services, appId = app_.id,
                project = fs::path(app_.path), request = request(),
                onSuccess = std::move(onSuccess)](std::stop_token) -> std::function<void()> {
    Written written;
    try {
      written.response = SigningService::writeIosSigningConfig(appId, project, request);
      try {
        if (services->prefsStore)
          services->prefsStore->update([&](TWPrefs& prefs) {
            prefs.appleTeamId = written.response->teamId;
            prefs.appleIdEmail = request.appleId;
          });
      } catch (const std::exception&) {
        // The write counts all the same.
      }
    } catch (const SigningService::SigningGateError& error) {
      if (error.kind == SigningService::SigningGateError::Kind::conflict) {
        written.conflict = Conflict{error.conflictPath.value_or((project / "ios" / "fastlane" / "Appfile").string())};
      } else {
        written.error = error.message;
      }
    } catch (const std::exception& error) {
      written.error = error.what();
    }
    return [this, life, written = std::move(written), onSuccess] {
      if (life.expired()) return;
      if (written.conflict) conflict_ = written.conflict;
      if (written.error) errorDetail_ = written.error;
      submitting_ = false;
      notify();
      // Last: the success handler closes the sheet, and the model may go with it.
      if (written.response && onSuccess) onSuccess(*written.response);
    };
  });
}

}  // namespace tw
