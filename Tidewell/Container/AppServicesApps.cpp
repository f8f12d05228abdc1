// Creating and deleting apps with the checks only the container can make.
#include "Platform/Trash.hpp"
#include <thread>

#include "TWCore/BlockingIO.hpp"
#include "TWCore/EventBus.hpp"
#include "TWCore/ISODate.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWDomain/Firebase/FirebaseWirer.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/Publishing/LandingPage.hpp"
#include "TWDomain/StoreSync/AscPullService.hpp"
#include "TWDomain/StoreSync/PlayPullService.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/TerminalPanels.hpp"
#include "Tidewell/Container/FlutterCreateHook.hpp"
#include "TWDomain/Release/ShipIosPipeline.hpp"
#include "Tidewell/Container/LegacyTovrik.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

std::string creationKey(const std::string& name, const std::optional<std::string>& rootId) {
  return rootId.value_or("") + "/" + unicodeLowercased(trimmingWhitespaceAndNewlines(name));
}

[[noreturn]] void refuse(const std::string& detail) { throw PortfolioDelete::DeleteError(409, detail); }

}  // namespace

PortfolioCreate::Deps AppServices::creationDeps() const {
  PortfolioCreate::Deps deps;
  deps.runFlutterCreate = [locator = toolLocator](const std::string& org, const std::string& name,
                                                  const fs::path& folder) {
    return FlutterCreateHook::run(*locator, org, name, folder);
  };
  // The report and any error are discarded: a new app builds either way.
  deps.healReleaseMinify = [](const fs::path& folder) {
    try {
      FirebaseWirer::healReleaseMinify(folder);
    } catch (const std::exception&) {
    }
  };
  deps.readApplicationId = [](const fs::path& folder) { return ProjectReader::androidApplicationId(folder); };
  return deps;
}

PortfolioCreate::Created AppServices::createApp(const std::string& name, const std::optional<std::string>& rootId) {
  const std::string key = creationKey(name, rootId);
  struct Context {
    std::vector<TWConfig::PortfolioRoot> roots;
    std::string org;
    std::set<std::string> appIds;
  };
  const Context context = main->sync([&] {
    if (!creatingAppNames_.insert(key).second) {
      throw PortfolioCreate::CreateError(409, name + " is already being created — wait for that to finish");
    }
    Context gathered;
    if (config_) {
      gathered.roots = config_->portfolioRoots;
      gathered.org = config_->flutter.org;
    }
    if (scan_)
      for (const auto& app : scan_->apps) gathered.appIds.insert(app.id);
    return gathered;
  });
  auto forget = [&] { main->sync([&] { creatingAppNames_.erase(key); }); };
  try {
    // Off the main queue: flutter create may take minutes.
    PortfolioCreate::Created created = PortfolioCreate::create(name, rootId, context.roots, context.org,
                                                               context.appIds, creationDeps());
    main->sync([&] { rescanOnMain(true); });
    forget();
    return created;
  } catch (...) {
    forget();
    throw;
  }
}

PortfolioDelete::Deleted AppServices::deleteApp(const std::string& appId, const std::string& projectPath,
                                                const std::string& confirmation) {
  const std::vector<TWConfig::PortfolioRoot> roots = main->sync([&] {
    for (const char* platform : {"android", "ios"}) {
      auto holder = locks->holder(appId, platform);
      if (holder && holder->pid && LockManager::isProcessAlive(*holder->pid))
        refuse("a " + std::string(platform) +
               " deploy is in progress — cancel it or wait for it to finish before deleting this app");
    }
    if (flutterRunner->activeRun(appId)) refuse("a Flutter run is active — stop it before deleting this app");
    if (shipIosRuns->isRunning(appId))
      refuse("a Ship to iOS run is in progress — abort it or wait for it to finish before deleting this app");
    for (const auto& job : jobs->summaries()) {
      auto owner = job.meta.find("appId");
      if (owner != job.meta.end() && owner->second == appId)
        refuse("a " + job.kind + " job is running for this app — cancel it in Queue or wait for it to finish before deleting");
    }
    for (const ProjectLanes::Lane& lane : {ProjectLanes::Lane::tree(), ProjectLanes::Lane::content()}) {
      if (projectLanes->isHeld(appId, lane))
        refuse("this app's files are being written right now (" + lane.description() +
               ") — wait for it to finish, then delete");
    }
    const auto playPulls = playPullService->queueState(appId);
    const auto ascPulls = ascPullService->queueState(appId);
    if (playPulls.inFlight || !playPulls.queued.empty() || ascPulls.inFlight || !ascPulls.queued.empty())
      refuse("a store pull is running or queued for this app — wait for it to finish before deleting");
    const TWPrefs prefs = prefsStore->load();
    for (const char* platform : {"android", "ios"}) {
      auto legacy = LegacyTovrik::scan(prefs.tovrikRepoPath, appId, platform, TWConfig::homeDirectory(),
                                       [](std::int32_t pid) { return LockManager::isProcessAlive(pid); });
      if (!legacy) continue;
      if (legacy->lane)
        refuse("a legacy " + std::string(platform) + " deploy is in progress (" + *legacy->lane +
               ") — wait for it to finish before deleting this app");
      refuse("a legacy " + std::string(platform) +
             " deploy is in progress — wait for it to finish before deleting this app");
    }
    return config_ ? config_->portfolioRoots : std::vector<TWConfig::PortfolioRoot>{};
  });

  PortfolioDelete::Deps deps;
  deps.trash = [](const fs::path& folder) { return Trash::moveToTrash(folder); };
  PortfolioDelete::Deleted deleted =
      BlockingIO::run([&] { return PortfolioDelete::deleteProject(appId, projectPath, confirmation, roots, deps); });

  main->sync([&] {
    TerminalPanels::of(*this)->forgetApp(appId);
    detailMemory_.erase(appId);
    rescanOnMain(true);
  });
  return deleted;
}

}  // namespace tw

namespace tw {

std::vector<std::pair<std::filesystem::path, LegacyRuntimeImporter::Report>> AppServices::importLegacyRuntime() {
  std::vector<std::pair<std::filesystem::path, LegacyRuntimeImporter::Report>> runs;
  LegacyRuntimeImporter::Deps deps;
  deps.mergeQuota = [counter = apiCounter](const APICounter::QuotaFilePayload& payload) {
    return counter && counter->merge(payload);
  };
  for (const std::filesystem::path& folder : legacyRuntimeSource()) {
    LegacyRuntimeImporter::Report report = LegacyRuntimeImporter::importAll(folder, paths.root(), deps);
    for (const std::string& type : report.updatedAggregators)
      bus->publish(TWEvent::AggregatorSnapshotUpdated{type, ISODate::string(std::chrono::system_clock::now())});
    runs.emplace_back(folder, std::move(report));
  }
  return runs;
}

LandingPageStatus AppServices::landingPageStatus(const AppSummary& app) {
  std::optional<TWConfig::GithubPages> pages;
  try {
    pages = configStore->ensureLoaded().githubPages;
  } catch (const std::exception&) {
  }
  return LandingPage::status(app.id, app.privacyPolicyUrl, pages ? std::optional(pages->repo) : std::nullopt,
                             pages ? pages->baseUrl : std::string());
}


void AppServices::openInEditor(const std::string& path) {
  main->sync([&] {
    const TWConfig::Editor editor = config_.value_or(TWConfig::defaults()).editor.value_or(TWConfig::Editor{});
    // The editor may take its time to open; the main queue does not wait for it.
    std::thread([weak = weak_from_this(), path, editor] {
      auto self = weak.lock();
      if (!self) return;
      try {
        if (!self->environment_.openEditor) throw ServiceUnavailable(TW_L("Opening an editor", "Name of a feature"));
        self->environment_.openEditor(path, editor.preset, editor.customAppName);
      } catch (const std::exception& error) {
        self->toasts->show(ToastTone::warn,
                           TW_L("Could not open editor — revealing in Finder", "Toast title"),
                           std::string(error.what()) + " " +
                               TW_L("Pick your editor in Settings → Editor.", "Toast detail after the reason"));
        self->revealAfterEditorFailure(path);
      }
    }).detach();
  });
}

void AppServices::revealAfterEditorFailure(const std::string& path) const {
  // A file is shown selected in the file manager, never handed to the desktop opener, which
  // would run a script or a .desktop file.
  std::error_code error;
  const bool isFile = !std::filesystem::is_directory(path, error) && std::filesystem::exists(path, error);
  try {
    if (isFile && environment_.selectInFileManager) environment_.selectInFileManager(path);
    if (!isFile && environment_.revealFolder) environment_.revealFolder(path);
  } catch (const std::exception&) {
  }
}

}  // namespace tw
