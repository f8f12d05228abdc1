// The boot sequence, the first-run offer of the earlier tool's configuration, and the retries.
#include <unistd.h>

#include <chrono>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/BlockingIO.hpp"
#include "TWCore/ErrorJournal.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/SmallFileReader.hpp"
#include "TWCore/TWError.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/LegacyTovrik.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

// The earlier tool's config.json, mapped into this application's settings. Only a regular file
// of at most a megabyte is read: a FIFO chosen or planted there must not hang the boot.
TWConfig mappedLegacyConfig(const fs::path& file) {
  return TovrikImporter::importConfig(SmallFileReader::read(file), TovrikImporter::ImportOrigin::user);
}

// A write cut short by a crash leaves its temporary file behind; one a minute old is no write in
// progress, and the data root is ours alone once the instance lock is held.
void removeOrphanTemporaries(std::initializer_list<fs::path> folders) {
  const auto now = std::chrono::system_clock::now();
  for (const auto& folder : folders) AtomicFile::removeOrphanTemporaries(folder, now, std::chrono::minutes(1));
}

std::string describe(const std::exception& error) {
  if (const auto* fsError = dynamic_cast<const fs::filesystem_error*>(&error)) return fsError->code().message();
  return error.what();
}

}  // namespace

GatewayPhase AppServices::gatewayPhaseFor(const Phase& phase, const std::optional<ImportOffer>& offer) {
  const bool offerPending = offer && offer->isFirstRun;
  switch (phase.kind) {
    case Phase::Kind::idle:
    case Phase::Kind::booting:
      return offerPending ? GatewayPhase::firstRunImportPending() : GatewayPhase::booting();
    case Phase::Kind::ready:
      return offerPending ? GatewayPhase::firstRunImportPending() : GatewayPhase::ready();
    case Phase::Kind::blocked:
      return GatewayPhase::blocked();
    case Phase::Kind::failed:
      return GatewayPhase::failed(phase.reason);
  }
  return GatewayPhase::booting();
}

void AppServices::publishGatewayPhase() { gatewayPhase->set(gatewayPhaseFor(phase_, importOffer_)); }

void AppServices::setPhase(Phase phase) {
  store(phase_, std::move(phase), Property::phase);
  publishGatewayPhase();
}

void AppServices::setImportOffer(std::optional<ImportOffer> offer) {
  store(importOffer_, std::move(offer), Property::importOffer);
  publishGatewayPhase();
}

// ---- Boot ----

void AppServices::boot() {
  main->sync([&] { bootOnMain(); });
}

void AppServices::bootOnMain() {
  if (phase_.kind != Phase::Kind::idle) return;
  setPhase(Phase::booting());

  rescanBox->set([weak = weak_from_this(), queue = main] {
    try {
      queue->sync([&] {
        if (auto self = weak.lock()) self->rescanOnMain(true);
      });
    } catch (const MainQueue::Stopped&) {
    }
  });

  try {
    paths.ensureDirectories();
  } catch (const std::exception& error) {
    setPhase(Phase::failed(TW_L("Could not create the state directory: ", "Boot failure; the reason follows") +
                           describe(error)));
    return;
  }

  try {
    instanceGuard.acquire(static_cast<int>(::getpid()));
  } catch (const TWError& error) {
    if (error.kind() == TWError::Kind::alreadyRunning) {
      setPhase(Phase::blocked(error.pid()));
    } else {
      setPhase(Phase::failed(TW_L("Instance lock failed: ", "Boot failure; the reason follows") + describe(error)));
    }
    return;
  } catch (const std::exception& error) {
    setPhase(Phase::failed(TW_L("Instance lock failed: ", "Boot failure; the reason follows") + describe(error)));
    return;
  }
  // The data root holds credentials and private records: nothing under it is for other users.
  AtomicFile::keepPrivateUnder(paths.root());
  removeOrphanTemporaries({paths.root(), userDefaults_.file().parent_path()});

  installErrorJournalOnMain();
  installTerminationHookOnMain();

  prefsStore->changeHook().setHandler([weak = weak_from_this(), queue = main] {
    queue->post([weak] {
      if (auto self = weak.lock()) {
        self->refreshSessionEnvironmentOnMain();
        self->refreshLegacyToolDetected();
      }
    });
  });

  startAgentGatewayOnMain();
  startSkillSync();

  TWConfig loaded;
  try {
    loaded = configStore->ensureLoaded();
  } catch (const std::exception& error) {
    const std::string message = configLoadFailureText(error, paths.configFile().string());
    ErrorJournal::report(ErrorJournal::Level::error, "boot", "config_load", message);
    setPhase(Phase::failed(message));
    return;
  }
  setConfigOnMain(loaded);
  busConfigBaseline_ = loaded;
  refreshLegacyToolDetected();
  store(storeTargets_, storeTargetsStore.loadAll(), Property::storeTargets);

  if (configStore->isFirstRun()) {
    if (auto offer = firstRunOffer(phase_.kind != Phase::Kind::ready)) {
      bootPausedForImport_ = true;
      setImportOffer(std::move(offer));
      return;
    }
  }
  startServicesOnMain();
  setPhase(Phase::ready());
}

void AppServices::retryBoot() {
  main->sync([&] {
    if (phase_.kind != Phase::Kind::failed) return;
    setPhase(Phase::idle());
    bootOnMain();
  });
}

bool AppServices::removeStaleLockAndRetry() {
  return main->sync([&] {
    if (phase_.kind != Phase::Kind::blocked) return false;
    // The holder may have been slow rather than gone: its lock goes only once it is not alive.
    if (SingleInstanceGuard::isRunningInstance(phase_.pid)) return false;
    instanceGuard.removeLock(phase_.pid);
    setPhase(Phase::idle());
    bootOnMain();
    return true;
  });
}

// ---- The earlier tool's configuration ----

std::vector<fs::path> AppServices::legacyConfigCandidates() const {
  std::vector<fs::path> candidates;
  if (auto file = TovrikImporter::defaultConfigURL()) candidates.push_back(*file);
  const TWPrefs prefs = prefsStore->load();
  if (prefs.tovrikRepoPath && !prefs.tovrikRepoPath->empty()) {
    fs::path file = fs::path(*prefs.tovrikRepoPath) / "config.json";
    std::error_code ec;
    if (fs::exists(file, ec)) candidates.push_back(file);
  }
  return candidates;
}

std::optional<AppServices::ImportOffer> AppServices::firstRunOffer(bool isFirstRun) const {
  for (const auto& candidate : legacyConfigCandidates()) {
    try {
      return ImportOffer{candidate, mappedLegacyConfig(candidate), isFirstRun};
    } catch (const std::exception&) {
      continue;  // the next candidate may do
    }
  }
  return std::nullopt;
}

bool AppServices::acceptImportOffer(TovrikImporter::ImportOrigin origin) {
  return main->sync([&] {
    if (!importOffer_) return false;
    const ImportOffer offer = *importOffer_;
    setImportOffer(std::nullopt);

    bool imported = false;
    try {
      // The file is read again: it may have changed since the offer was made. The import keeps
      // the agent-access section as the user set it.
      TWConfig stored = BlockingIO::run(
          [&] { return TovrikImporter::importIntoStore(offer.sourceURL, *configStore, origin); });
      setConfigOnMain(stored);
      toasts->show(ToastTone::ok, TW_L("Imported tovrik config", "Toast after importing the earlier tool's settings"),
                   offer.sourceURL.string());
      imported = true;
    } catch (const std::exception& error) {
      toasts->show(ToastTone::err, TW_L("Import failed", "Toast when importing the earlier tool's settings failed"),
                   describe(error));
    }
    resumePausedBootOnMain();
    return imported;
  });
}

void AppServices::dismissImportOffer() {
  main->sync([&] {
    setImportOffer(std::nullopt);
    if (bootPausedForImport_) {
      try {
        configStore->normalizeAndSave();
      } catch (const std::exception& error) {
        log->warn("could not write the default config.json: {}", error.what());
      }
    }
    resumePausedBootOnMain();
  });
}

void AppServices::resumePausedBoot() {
  main->sync([&] { resumePausedBootOnMain(); });
}

void AppServices::resumePausedBootOnMain() {
  if (!bootPausedForImport_ || phase_.kind == Phase::Kind::ready) return;
  bootPausedForImport_ = false;
  startServicesOnMain();
  setPhase(Phase::ready());
}

void AppServices::refreshLegacyToolDetected() {
  main->sync([&] {
    std::error_code ec;
    bool detected = fs::exists(TWPaths::legacyToolDirectory(), ec);
    if (!detected) {
      const TWPrefs prefs = prefsStore->load();
      detected = prefs.tovrikRepoPath && !prefs.tovrikRepoPath->empty();
    }
    store(legacyToolDetected_, detected, Property::legacyToolDetected);
  });
}

void AppServices::offerLegacyImport() {
  // Without a window there is no file to pick: the offer ends as a cancelled panel does.
  rerunLegacyImport(nullptr);
}

void AppServices::rerunLegacyImport(const ChooseLegacyConfig& chooseFile) {
  const bool booting = main->sync([&] { return phase_.kind != Phase::Kind::ready; });
  if (auto offer = firstRunOffer(booting)) {
    main->sync([&] { setImportOffer(std::move(offer)); });
    return;
  }
  const std::optional<fs::path> chosen = chooseFile ? chooseFile() : std::nullopt;
  if (!chosen) {
    log->info("no earlier-tool config.json found to offer");
    return;
  }
  try {
    ImportOffer offer{*chosen, mappedLegacyConfig(*chosen), false};
    main->sync([&] { setImportOffer(std::move(offer)); });
  } catch (const std::exception& error) {
    toasts->show(ToastTone::err, TW_L("Not a tovrik config", "Toast when a chosen file is not the earlier tool's config"),
                 describe(error));
  }
}

std::vector<fs::path> AppServices::legacyRuntimeSource() const {
  const TWPrefs prefs = prefsStore->load();
  return LegacyTovrik::supportDirectories(prefs.tovrikRepoPath, TWConfig::homeDirectory());
}

void AppServices::showConfigNotWrittenNotice() {
  main->sync([&] {
    std::error_code ec;
    if (fs::exists(paths.configFile(), ec)) {
      // Headless there is no file manager window to select it in; the log says where it is.
      log->info("config.json is at {}", paths.configFile().string());
      return;
    }
    toasts->show(ToastTone::warn, TW_L("config.json not written yet", "Toast title"),
                 TW_L("It is created on the first save or import.", "Toast detail"));
  });
}

}  // namespace tw
