// The self-updater's place in the container: the feed, the record's store, the installer over the
// installation this process runs from, and the quit-and-reopen that puts a staged copy in place.
#include <signal.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "TWDomain/Deploy/Notifier.hpp"
#include "TWCore/BlockingIO.hpp"
#include "TWCore/Brand.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWCore/TWLog.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/LegacyTovrik.hpp"
#include "Tidewell/Container/TerminationCenter.hpp"

extern char** environ;

namespace tw {

namespace {

// The running kernel's release as major, minor, patch ("6.1.0-18-amd64" gives 6, 1, 0).
std::array<long long, 3> runningSystemVersion() {
  std::array<long long, 3> version{0, 0, 0};
  utsname name{};
  if (::uname(&name) != 0) return version;
  std::size_t part = 0;
  for (const char* c = name.release; *c && part < 3; ++c) {
    if (*c >= '0' && *c <= '9') {
      version[part] = version[part] * 10 + (*c - '0');
    } else if (*c == '.') {
      ++part;
    } else {
      break;
    }
  }
  return version;
}

void askRelaunch(AppServices::RelaunchRequest& relaunch) {
  relaunch.asked = true;
  std::function<void()> quit;
  {
    std::lock_guard lock(relaunch.mutex);
    quit = relaunch.quit;
  }
  if (quit) return quit();
  // Headless: the termination center's thread takes the stop signal and shuts the container down.
  ::kill(::getpid(), SIGTERM);
}

// Starts the installation's bin/tidewell in a new session once this process has exited.
void relaunchWhenGone(const std::filesystem::path& installRoot) {
  const std::string script =
      "i=0; while kill -0 \"$1\" 2>/dev/null && [ $i -lt 300 ]; do sleep 0.2; i=$((i+1)); done; exec \"$2\"";
  const std::string pid = std::to_string(::getpid());
  const std::string program = (installRoot / "bin" / "tidewell").string();
  std::vector<char*> argv{const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(script.c_str()),
                          const_cast<char*>("tidewell-relaunch"), const_cast<char*>(pid.c_str()),
                          const_cast<char*>(program.c_str()), nullptr};
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t child = 0;
  if (::posix_spawn(&child, "/bin/sh", &actions, &attributes, argv.data(), environ) != 0)
    TWLog::logger("update")->error("could not start {} again", program);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
}

}  // namespace

void AppServices::makeUpdater() {
  auto installer = std::make_shared<AppUpdateInstaller>(paths);
  UpdateFeed::Options feedOptions;
  feedOptions.baseURL = endpoints.updateFeed;
  feedOptions.trustedCertificatesPEM = endpoints.transportOptions().trustedCertificatesPEM;
  // The feed's answers arrive in the installer's folder, which only this user can enter.
  feedOptions.downloadFolder = installer->root();
  updateFeed = std::make_shared<UpdateFeed>(std::move(feedOptions));
  AppUpdater::Deps deps;
  deps.installed = InstalledVersion::fromTexts(environment_.shortVersion, environment_.buildNumber);
  deps.feed = updateFeed;
  deps.store = std::make_shared<AppUpdateStore>(paths);
  deps.installer = installer;
  // The executable lies in the installation's bin/.
  deps.installRoot = environment_.executableDirectory.parent_path();
  // The router opens the update sheet on a click of this kind.
  deps.notify = [router = notificationRouter](const std::string& title, const std::string& body) {
    router->post(title, body, {{Notifier::UserInfoKey::kind, Notifier::NotificationKind::appUpdate}});
  };
  deps.requestRelaunch = [relaunch = relaunch_] { askRelaunch(*relaunch); };
  deps.identity = [] { return AppUpdateInstaller::Identity::current(std::string(Brand::bundleIdentifier)); };
  deps.systemVersion = runningSystemVersion();
  updater = std::make_shared<AppUpdater>(std::move(deps));
  updateFeed->setOnRelease([weak = std::weak_ptr<AppUpdater>(updater)](const std::optional<UpdateRelease>& release) {
    if (auto model = weak.lock()) model->postUpdateNotice(release);
  });
}

void AppServices::startUpdater(bool periodicChecks) {
  updater->start([toasts = toasts](const std::string& title) { toasts->show(ToastTone::ok, title, std::nullopt); });
  if (environment_.termination) {
    environment_.termination->addObserver([weak = weak_from_this()] {
      auto self = weak.lock();
      if (!self) return;
      self->updater->installStagedUpdate();
      if (self->relaunch_->asked) relaunchWhenGone(self->environment_.executableDirectory.parent_path());
    });
  }
  if (periodicChecks) updateFeed->start();
}

void AppServices::setRelaunchQuit(std::function<void()> quit) {
  std::lock_guard lock(relaunch_->mutex);
  relaunch_->quit = std::move(quit);
}

void AppServices::cancelRelaunch() { relaunch_->asked = false; }

void AppServices::requestRelaunch() { askRelaunch(*relaunch_); }

bool AppServices::relaunchRequested() const { return relaunch_->asked; }

ParityReport::Document AppServices::iosParityReport(const AppSummary& app) {
  const TWPrefs prefs = prefsStore->load();
  ParityReport::Inputs inputs{app.id,
                              app.androidApplicationId,
                              app.iosBundleId,
                              paths.root(),
                              paths.cachesDirectory(),
                              LegacyTovrik::supportDirectories(prefs.tovrikRepoPath, TWConfig::homeDirectory())};
  return BlockingIO::run([inputs = std::move(inputs)] { return ParityReport::build(inputs, std::chrono::system_clock::now()); });
}

}  // namespace tw
