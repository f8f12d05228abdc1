// Saving and re-reading the settings, the agent-access guardrails, the keys folder check and the
// text of a configuration that does not load.
#include <sys/stat.h>

#include <charconv>
#include <chrono>
#include <mutex>
#include <system_error>

#include "TWCore/BlockingIO.hpp"
#include "TWCore/Localization.hpp"
#include "TWDomain/Analytics/CrashesService.hpp"
#include "TWDomain/Analytics/DauService.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/ServiceWiring.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

// The system's reason for a failed file operation ("No space left on device"), else the text.
std::string settingsFailureText(const std::exception& error) {
  if (const auto* systemError = dynamic_cast<const std::system_error*>(&error)) return systemError->code().message();
  return error.what();
}

// The modification time of a file in seconds since 1970 as the text of a double; "0.0" when it
// cannot be read.
std::string modificationSecondsText(const fs::path& file) {
  struct stat info{};
  if (::stat(file.c_str(), &info) != 0) return "0.0";
  const double seconds = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds);
  if (ec != std::errc()) return "0.0";
  std::string text(buffer, end);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// Settings saves made off the main queue write config.json one at a time, in arrival order. The
// main queue never takes it, so a save that waits for the main queue cannot block it.
std::mutex& settingsWriteMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

// ---- Configuration load error text ----

std::string AppServices::configLoadFailureText(const std::exception& failure, const std::string& path) {
  return TW_L("config.json failed to load: ", "Configuration load error; the problem and the file's path follow") +
         settingsFailureText(failure) + "\n" + path;
}

// ---- Saves ----

bool AppServices::saveGeneral(const GeneralPatch& patch, std::string* failureReason) {
  // Off the main queue the file is written on the calling thread, so a window that saves from a
  // worker never waits on the disk; only the in-memory change and the outcome run on the queue.
  std::unique_lock<std::mutex> writing;
  if (!main->isCurrent()) writing = std::unique_lock(settingsWriteMutex());
  const std::optional<TWConfig> before = main->sync([&] {
    const std::optional<TWConfig> held = config_;
    if (config_) {
      TWConfig early = *config_;
      patch.applyTo(early);
      setConfigOnMain(early.normalized());
    }
    return held;
  });
  try {
    TWConfig saved = configStore->applyGeneral(patch);
    main->sync([&] { setConfigOnMain(std::move(saved)); });
    return true;
  } catch (const std::exception& error) {
    std::optional<TWConfig> restored = before;
    try {
      restored = configStore->ensureLoaded();
    } catch (const std::exception&) {
    }
    const std::string reason = settingsFailureText(error);
    main->sync([&] {
      setConfigOnMain(std::move(restored));
      toasts->show(ToastTone::err, TW_L("Save failed", "Toast title"), reason);
    });
    if (failureReason) *failureReason = reason;
    return false;
  }
}

bool AppServices::saveCredentials(const CredentialsPatch& patch) {
  std::unique_lock<std::mutex> writing;
  if (!main->isCurrent()) writing = std::unique_lock(settingsWriteMutex());
  try {
    TWConfig saved = configStore->updateCredentials(patch);
    main->sync([&] { setConfigOnMain(std::move(saved)); });
    return true;
  } catch (const std::exception& error) {
    std::optional<TWConfig> restored;
    try {
      restored = configStore->ensureLoaded();
    } catch (const std::exception&) {
    }
    const std::string reason = settingsFailureText(error);
    main->sync([&] {
      if (restored) setConfigOnMain(std::move(restored));
      toasts->show(ToastTone::err, TW_L("Save failed", "Toast title"), reason);
    });
    return false;
  }
}

bool AppServices::saveAgentAccess(const TWConfig::Agent& agent) {
  std::unique_lock<std::mutex> writing;
  if (!main->isCurrent()) writing = std::unique_lock(settingsWriteMutex());
  try {
    TWConfig saved = configStore->updateAgent(agent);
    main->sync([&] { setConfigOnMain(std::move(saved)); });
  } catch (const std::exception& error) {
    const std::string reason = settingsFailureText(error);
    main->sync([&] { toasts->show(ToastTone::err, TW_L("Save failed", "Toast title"), reason); });
    return false;
  }
  // Agents list the tools again under the new settings.
  main->sync([&] {
    if (auto gateway = gatewayBox->get().gateway) gateway->sendToolsListChanged();
  });
  return true;
}

void AppServices::reloadConfig(bool quiet) {
  main->sync([&] {
    try {
      configStore->ensureLoaded();
      lastConfigReloadFailure_.reset();
      // A changed service-account key takes effect at the next request.
      crashesService->clearCache();
      dauService->clearCache();
      bus->publish(TWEvent::ConfigRootsChanged{});
      if (!quiet)
        toasts->show(ToastTone::ok, TW_L("Reloaded config.json", "Toast title"), paths.configFile().string());
    } catch (const std::exception& error) {
      const std::string message = configLoadFailureText(error, paths.configFile().string());
      const std::string key = modificationSecondsText(paths.configFile()) + "|" + message;
      if (quiet && lastConfigReloadFailure_ == key) return;
      lastConfigReloadFailure_ = key;
      toasts->show(ToastTone::err, TW_L("config.json could not be reloaded", "Toast title"), message);
    }
  });
}

void AppServices::savePrefs(const std::string& tovrikRepoPath) {
  main->sync([&] {
    try {
      prefsStore->update([&](TWPrefs& prefs) {
        if (tovrikRepoPath.empty()) {
          prefs.tovrikRepoPath.reset();
        } else {
          prefs.tovrikRepoPath = tovrikRepoPath;
        }
      });
    } catch (const std::exception& error) {
      toasts->show(ToastTone::err, TW_L("Couldn't save prefs", "Toast title"), settingsFailureText(error));
    }
  });
}

// ---- Guardrails ----

TWConfig::Agent AppServices::disabledAgentAccess() {
  return TWConfig::Agent(false, "full", true, false, {}, std::nullopt);
}

TWConfig::Agent AppServices::guardrailsFrom(ConfigStore& store, const ConfigSnapshotBox& snapshot) {
  try {
    // Read on every tool call: the kept snapshot, not a fresh copy of the whole configuration.
    return store.current()->effectiveAgent();
  } catch (const std::exception&) {
  }
  if (auto held = snapshot.get()) return held->effectiveAgent();
  // Nothing was ever read: an unreadable file must not open access it might have closed.
  return disabledAgentAccess();
}

TWConfig::Agent AppServices::currentGuardrails() const { return guardrailsFrom(*configStore, *configSnapshot); }

std::string AppServices::googleAccessToken() { return ServiceWiring::googleAccessToken(*configStore, *googleCreds); }

// ---- Keys folder ----

std::optional<fs::path> AppServices::ascKeysFolder() {
  return main->sync([&]() -> std::optional<fs::path> {
    std::optional<TWConfig> config;
    try {
      config = configStore->ensureLoaded();
    } catch (const std::exception&) {
    }
    std::string pattern = config ? config->apple.ascApiKeyJsonGlob : std::string();
    const auto first = pattern.find_first_not_of(" \t");
    const auto last = pattern.find_last_not_of(" \t");
    pattern = first == std::string::npos ? std::string() : pattern.substr(first, last - first + 1);

    if (pattern.ends_with("/*.json")) {
      if (auto folder = P8Keystore::keyDirectory(pattern)) {
        const std::vector<TWConfig::PortfolioRoot> roots = config ? config->portfolioRoots : std::vector<TWConfig::PortfolioRoot>{};
        if (isInsidePortfolioRoots(*folder, roots)) {
          toasts->show(ToastTone::err,
                       TW_L("Your App Store Connect keys folder is inside your apps folder", "Toast title"),
                       folder->string() + TW_L(" — a commit could publish the key. Choose a keys folder outside it in "
                                               "Settings → Keys & credentials.",
                                               "Toast detail after the folder's path"));
          return std::nullopt;
        }
        return *folder;
      }
    }

    const fs::path folder = paths.appStoreConnectKeysDirectory();
    try {
      paths.ensurePrivateDirectory(folder);
    } catch (const std::exception& error) {
      toasts->show(ToastTone::err, TW_L("Couldn't create the keys folder", "Toast title"), settingsFailureText(error));
      return std::nullopt;
    }
    if (pattern.empty()) {
      CredentialsPatch patch;
      patch.ascApiKeyJson = CredentialPath::directoryGlob(folder.string());
      // saveCredentials runs inline: this is the main queue already.
      if (!saveCredentials(patch)) return std::nullopt;
    }
    return folder;
  });
}

}  // namespace tw
