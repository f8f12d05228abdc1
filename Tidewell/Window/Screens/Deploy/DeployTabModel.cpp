#include "Tidewell/Window/Screens/Deploy/DeployTabModel.hpp"

#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <system_error>

#include "TWCore/Localization.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/StoreSync/ReleaseHistory.hpp"
#include "TWExecution/JobManager.hpp"
#include "Tidewell/Window/Kit/JobLogModel.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"

namespace tw {

namespace {

std::string describe(const std::exception& error) {
  const std::string text = error.what();
  return text.empty() ? std::string("unknown error") : text;
}

std::optional<std::int64_t> folderStamp(const std::filesystem::path& folder) {
  std::error_code error;
  const auto time = std::filesystem::last_write_time(folder, error);
  if (error) return std::nullopt;
  return static_cast<std::int64_t>(time.time_since_epoch().count());
}

// A lock record for the app and platform, or none; the lock manager reads regular files only,
// capped, so a FIFO planted at the lock path never blocks the reader.
std::optional<LockManager::LockInfo> readHolder(const std::shared_ptr<LockManager>& locks, const std::string& appId,
                                                Platform platform) {
  if (!locks) return std::nullopt;
  try {
    return locks->holder(appId, DeployTabModel::platformWord(platform));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool startsWithCancelled(const std::string& text) {
  static const std::string word = "cancelled";
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
  }
  return true;
}

}  // namespace

struct DeployTabModel::RefreshResult {
  Platform platform = Platform::android;
  std::optional<LockManager::LockInfo> lock;
  std::optional<std::int64_t> jobsStamp;
  std::vector<DeployRecord> records;
  std::optional<DsymUploader::Prereqs> dsymPrereqs;
  std::optional<SigningStatus> androidSigning;
  std::optional<IosSetupReadiness> iosReadiness;
  std::optional<IosVersionAdvice::Result> iosAdvice;
  std::vector<std::string> lanes;
};

DeployTabModel::DeployTabModel(DeployTabBackend backend, AppSummary app, std::optional<Platform> platform,
                               QObject* parent)
    : QObject(parent), backend_(std::move(backend)), initialApp_(std::move(app)) {
  if (!backend_.scheduler) {
    backend_.scheduler = [this](std::chrono::milliseconds delay, std::function<void()> task) {
      QTimer::singleShot(delay, this, std::move(task));
    };
  }
  const auto has = [this](Platform p) {
    return std::find(initialApp_.platforms.begin(), initialApp_.platforms.end(), p) != initialApp_.platforms.end();
  };
  // The scan's health flags stand in for the Fastfile test: no disk read on the GUI thread.
  if (platform) {
    platform_ = *platform;
  } else if (has(Platform::android) && initialApp_.health.android.fastlane) {
    platform_ = Platform::android;
  } else if (has(Platform::ios)) {
    platform_ = Platform::ios;
  }
  readLanes();
}

DeployTabModel::~DeployTabModel() { OffGuiRunner::shared().cancel(this); }

AppSummary DeployTabModel::app() const {
  if (backend_.scannedApp) {
    if (auto scanned = backend_.scannedApp(initialApp_.id)) return *scanned;
  }
  return initialApp_;
}

// ---- Stream ----

const std::vector<ConsoleLine>& DeployTabModel::streamLines() const {
  static const std::vector<ConsoleLine> none;
  return stream_ ? stream_->lines() : none;
}

bool DeployTabModel::streamDone() const { return stream_ && stream_->done(); }

std::optional<std::int32_t> DeployTabModel::streamExitCode() const {
  if (!stream_ || !stream_->outcome()) return std::nullopt;
  if (std::holds_alternative<JobLogModel::Succeeded>(*stream_->outcome())) return 0;
  if (const auto* stopped = std::get_if<JobLogModel::Stopped>(&*stream_->outcome())) return stopped->exitCode;
  return std::nullopt;
}

std::optional<std::string> DeployTabModel::streamErrorMessage() const {
  if (!stream_) return std::nullopt;
  if (stream_->outcome()) {
    if (const auto* failed = std::get_if<JobLogModel::Failed>(&*stream_->outcome())) return failed->message;
    return std::nullopt;
  }
  if (stream_->done()) return localized("job is no longer available");
  return std::nullopt;
}

// ---- Texts ----

std::string DeployTabModel::platformWord(Platform platform) { return platform == Platform::ios ? "ios" : "android"; }
std::string DeployTabModel::platformName(Platform platform) { return platform == Platform::ios ? "iOS" : "Android"; }
Platform DeployTabModel::lanePlatform(const std::string& laneId) {
  return laneId.starts_with("ios_") ? Platform::ios : Platform::android;
}

std::string DeployTabModel::lockHeldMessage() const {
  const std::string lane = lock_ && lock_->lane ? *lock_->lane : "?";
  return app().name + localized(" already has a ") + platformWord(platform_) + localized(" deploy in flight (") + lane +
         ")";
}

std::string DeployTabModel::dsymWaitMessage() const {
  const std::string name = activeDeployPlatform_ == Platform::android ? "Android" : "iOS";
  if (activeDeployLane_) {
    return localized("Wait for the active ") + name + localized(" deploy (") + *activeDeployLane_ +
           localized(") to finish before uploading dSYMs.");
  }
  return localized("Wait for the active ") + name + localized(" deploy to finish before uploading dSYMs.");
}

bool DeployTabModel::signingChecked() const {
  return platform_ == Platform::android ? androidSigning_.has_value() : iosReadiness_.has_value();
}

bool DeployTabModel::signingWired() const {
  if (platform_ == Platform::android) return androidSigning_ && androidSigning_->releaseSigningWired.value_or(false);
  return iosReadiness_ && iosReadiness_->signingOk();
}

std::string DeployTabModel::signingSummary() const {
  if (platform_ == Platform::ios) {
    return iosReadiness_ ? "ios: " + iosReadiness_->summaryLine() : localized("ios: checking…");
  }
  if (signingWired()) return localized("signing wired");
  if (androidSigning_ && androidSigning_->keyPropertiesPresent.value_or(false)) {
    return localized("key.properties present, gradle not wired");
  }
  return localized("no signing config");
}

bool DeployTabModel::scaffoldNeedsAttention() const {
  return platform_ == Platform::ios && iosReadiness_ && !iosReadiness_->fastlaneOk();
}

DeployTabModel::Outcome DeployTabModel::outcome(const std::optional<std::string>& errorMessage,
                                                std::optional<std::int32_t> exitCode) {
  if (errorMessage) return startsWithCancelled(*errorMessage) ? Outcome::cancelled : Outcome::failed;
  return exitCode == 0 ? Outcome::succeeded : Outcome::failed;
}

std::string DeployTabModel::jobKindTitle(const std::optional<std::string>& lane) {
  return lane == "dsym_upload" ? localized("dSYM upload") : localized("Deploy");
}

std::string DeployTabModel::successDetail(Platform platform, const std::optional<std::string>& lane) {
  if (platform == Platform::ios && lane == "ios_testflight") {
    return localized("Uploaded. TestFlight processing usually takes 10–30 min.");
  }
  return localized("exit 0");
}

std::vector<DeployRecord> DeployTabModel::recentRecords(const std::vector<DeployRecord>& records,
                                                        const std::string& appId, const std::string& platformWord) {
  std::vector<DeployRecord> kept;
  for (const auto& record : records) {
    if (record.appId != appId || record.platform != platformWord) continue;
    kept.push_back(record);
    if (kept.size() == recentLimit) break;
  }
  return kept;
}

namespace {

// Whether `word` (lower case) occurs in `text`, ignoring the case of ASCII letters.
bool containsFolded(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < word.size() && std::tolower(static_cast<unsigned char>(text[i + k])) == word[k]) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

}  // namespace

std::vector<DeployTabModel::LogLine> DeployTabModel::parseLogLines(const std::string& text) {
  std::vector<LogLine> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find('\n', start);
    const std::string_view piece(text.data() + start, (end == std::string::npos ? text.size() : end) - start);
    const bool error = containsFolded(piece, "error") || containsFolded(piece, "fatal") || piece.starts_with("!");
    lines.push_back({error ? ConsoleLine::Kind::error : ConsoleLine::Kind::stdOut, std::string(piece)});
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string DeployTabModel::byteCount(std::int64_t bytes) {
  if (bytes <= 0) return localized("Zero KB");
  static const char* units[] = {"bytes", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  while (value >= 1000 && unit < 4) {
    value /= 1000;
    ++unit;
  }
  char buffer[32];
  if (unit == 0) {
    std::snprintf(buffer, sizeof buffer, "%lld %s", static_cast<long long>(bytes), units[0]);
  } else if (value < 10) {
    std::snprintf(buffer, sizeof buffer, "%.1f %s", value, units[unit]);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.0f %s", value, units[unit]);
  }
  return buffer;
}

// ---- Toasts ----

void DeployTabModel::toast(ToastTone tone, const std::string& title, const std::optional<std::string>& detail) {
  if (backend_.toasts) backend_.toasts->post(tone, title, detail);
}

// ---- Platform and lanes ----

void DeployTabModel::readLanes() {
  const Platform platform = platform_;
  const std::filesystem::path project = app().path;
  OffGuiRunner::shared().run<std::vector<std::string>>(
      this, "lanes",
      [project, platform](std::stop_token) {
        return platform == Platform::ios ? ProjectReader::iosLanes(project) : ProjectReader::androidLanes(project);
      },
      [this, platform](std::vector<std::string> lanes) {
        if (platform != platform_) return;
        lanesLoaded_ = true;
        assign(platformLanes_, std::move(lanes));
        notify();
      });
}

void DeployTabModel::switchPlatform(Platform platform) {
  if (platform == platform_) return;
  if (pickedLane_ && lanePlatform(pickedLane_->id) != platform) pickedLane_.reset();
  platform_ = platform;
  preflight_.reset();
  inspectedJobId_.reset();
  inspectedLines_.clear();
  inspectedLoadedJobId_.reset();
  if (!activeJobId_) {
    stream_.reset();
    finishedJobId_.reset();
    finishedLane_.reset();
    activeDeployLane_.reset();
    activeDeployPlatform_.reset();
  }
  // The new platform's lock and lanes are read with the refresh, off the GUI thread; until then
  // nothing of the old platform's lock or lanes is shown.
  lock_.reset();
  platformLanes_.clear();
  lanesLoaded_ = false;
  recent_ = recentRecords(appRecords_, initialApp_.id, platformWord(platform));
  iosReadiness_.reset();
  iosAdvice_.reset();
  notify();
  refresh();
  if (poll_) runPreflight();
}

void DeployTabModel::setPickedLane(std::optional<DeployLane> lane) { assign(pickedLane_, std::move(lane)); }
void DeployTabModel::setFinishedBannerDismissed(bool dismissed) { assign(finishedBannerDismissed_, dismissed); }

void DeployTabModel::requestLane(const std::string& laneId) {
  const auto lane = DeployLane::lane(laneId);
  if (!lane) return;
  if (deployRunning()) {
    toast(ToastTone::warn, localized("A deploy is already running"),
          activeDeployLane_ ? localized("Wait for ") + *activeDeployLane_ + localized(" to finish, or cancel it first.")
                            : localized("Wait for the current deploy to finish, or cancel it first."));
    return;
  }
  const Platform target = lanePlatform(laneId);
  const AppSummary current = app();
  if (target != platform_) {
    if (std::find(current.platforms.begin(), current.platforms.end(), target) == current.platforms.end()) {
      toast(ToastTone::info, localized("No ") + platformName(target) + localized(" side"),
            current.name + localized(" has no ") + platformWord(target) + localized(" project, so ") + laneId +
                localized(" can't run."));
      return;
    }
    switchPlatform(target);
  }
  if (std::find(platformLanes_.begin(), platformLanes_.end(), laneId) != platformLanes_.end()) {
    if (isLocked()) {
      toast(ToastTone::warn, localized("Lock held"), lockHeldMessage());
      return;
    }
    setPickedLane(lane);
    return;
  }
  const std::string name = platformName(target);
  toast(ToastTone::info, localized("No ") + laneId + localized(" lane"),
        platformLanes_.empty()
            ? current.name + localized(" has no ") + name + localized(" fastlane setup yet — use Wire ") + name +
                  localized(" Signing + Fastlane… on the Deploy tab (or Overview).")
            : current.name + localized("'s ") + platformWord(target) + localized(" Fastfile has no ") + laneId +
                  localized(" lane — re-run Wire ") + name +
                  localized(" Signing + Fastlane… (Force overwrite) to restore it."));
}

void DeployTabModel::openLane(const std::string& laneId) {
  if (isLocked()) {
    toast(ToastTone::warn, localized("Lock held"), lockHeldMessage());
    return;
  }
  if (std::find(platformLanes_.begin(), platformLanes_.end(), laneId) != platformLanes_.end()) {
    setPickedLane(DeployLane::lane(laneId));
    return;
  }
  toast(ToastTone::err, localized("Lane not available"),
        laneId + localized(" not found in this app's ") + platformWord(platform_) + localized(" Fastfile"));
}

// ---- Refresh and poll ----

void DeployTabModel::onAppear() {
  refresh();
  runPreflight();
  adoptLockHolder();
  if (poll_) return;  // exactly one poll while on screen
  pollTicks_ = 0;
  poll_ = new QTimer(this);
  poll_->setInterval(pollSeconds * 1000);
  connect(poll_, &QTimer::timeout, this, [this] {
    // Linux has no wait-until-visible: a hidden window's beats are skipped, the next visible one runs.
    if (tickInFlight_ || (backend_.windowVisible && !backend_.windowVisible())) return;
    ++pollTicks_;
    tickInFlight_ = true;
    pollTick(pollTicks_ % fullRefreshEvery == 0, [this] { tickInFlight_ = false; });
  });
  poll_->start();
}

void DeployTabModel::onDisappear() {
  delete poll_;
  poll_ = nullptr;
  tickInFlight_ = false;
}

void DeployTabModel::refresh(std::function<void()> done) {
  const Platform platform = platform_;
  const AppSummary current = app();
  const auto locks = backend_.locks;
  const auto jobsFolder = backend_.jobsFolder;
  const auto ascCache = backend_.ascCacheFolder;
  const auto glob = backend_.ascKeyGlob ? backend_.ascKeyGlob() : std::nullopt;
  const auto prereqs = backend_.dsymPrereqs;
  // A newer refresh overtakes an older one, whose caller then hears of the newer one's end.
  if (done) refreshWaiters_.push_back(std::move(done));
  OffGuiRunner::shared().run<RefreshResult>(
      this, "refresh",
      [=](std::stop_token) {
        RefreshResult result;
        const std::filesystem::path project = current.path;
        result.platform = platform;
        result.lock = readHolder(locks, current.id, platform);
        result.jobsStamp = folderStamp(jobsFolder);
        result.records = ReleaseHistory::appRecords(jobsFolder, current.id);
        result.androidSigning = ProjectReader::androidSigningStatus(project);
        if (platform == Platform::ios) {
          if (prereqs) result.dsymPrereqs = prereqs(project);
          result.iosReadiness = IosSetupReadiness::evaluate(project, glob);
          result.iosAdvice = DeployService::iosVersionAdvice(current, ascCache);
          result.lanes = ProjectReader::iosLanes(project);
        } else {
          result.lanes = ProjectReader::androidLanes(project);
        }
        return result;
      },
      [this](RefreshResult result) {
        if (result.platform == platform_) applyRefresh(std::move(result));
        auto waiters = std::move(refreshWaiters_);
        refreshWaiters_.clear();
        for (auto& waiter : waiters) waiter();
      });
}

void DeployTabModel::applyRefresh(RefreshResult result) {
  lock_ = result.lock;
  adoptLockHolder();
  lastJobsStamp_ = result.jobsStamp;
  appRecords_ = std::move(result.records);
  recent_ = recentRecords(appRecords_, initialApp_.id, platformWord(platform_));
  releases_ = ReleaseHistory::recentRecords(appRecords_, initialApp_.id, releasesLimit);
  releasesLoaded_ = true;
  if (result.dsymPrereqs) dsymPrereqs_ = std::move(result.dsymPrereqs);
  androidSigning_ = std::move(result.androidSigning);
  iosReadiness_ = std::move(result.iosReadiness);
  iosAdvice_ = std::move(result.iosAdvice);
  platformLanes_ = std::move(result.lanes);
  lanesLoaded_ = true;
  notify();
}

void DeployTabModel::pollTick(bool full, std::function<void()> done) {
  const Platform platform = platform_;
  const auto locks = backend_.locks;
  const auto jobsFolder = backend_.jobsFolder;
  const std::string appId = initialApp_.id;
  using Seen = std::pair<std::optional<LockManager::LockInfo>, std::optional<std::int64_t>>;
  OffGuiRunner::shared().run<Seen>(
      this, "poll",
      [=](std::stop_token) { return Seen{readHolder(locks, appId, platform), folderStamp(jobsFolder)}; },
      [this, platform, full, done](Seen seen) {
        if (platform != platform_) {
          if (done) done();
          return;
        }
        if (full || seen.first != lock_ || seen.second != lastJobsStamp_) {
          refresh(done);
          return;
        }
        if (done) done();
      });
}

void DeployTabModel::adoptLockHolder() {
  if (activeJobId_) return;
  if (!lock_ || !lock_->jobId || lock_->jobId->empty()) return;
  if (finishedJobId_ == lock_->jobId) return;
  // Only a job this process runs can be followed to its end; a lock of another process, or of a
  // job the engine no longer runs, stays a lock chip and never turns into an outcome toast.
  if (!backend_.jobs || !backend_.jobs->summary(*lock_->jobId) || backend_.jobs->isDone(*lock_->jobId)) return;
  follow(*lock_->jobId, lock_->lane.value_or(""), platform_);
}

// ---- Preflight ----

void DeployTabModel::runPreflight() {
  const Platform platform = platform_;
  const AppSummary current = app();
  const auto run = backend_.runPreflight;
  const std::uint64_t ticket = ++preflightTicket_;
  assign(preflightRunning_, true);
  OffGuiRunner::shared().run<PreflightResult>(
      this, "preflight",
      [run, current, platform](std::stop_token) {
        try {
          if (!run) throw std::runtime_error("no preflight runner");
          return run(current.id, current.path, platform);
        } catch (const std::exception& error) {
          PreflightResult failed;
          failed.appId = current.id;
          failed.ok = false;
          failed.checks.push_back({localized("preflight runner failed"), false, describe(error), std::nullopt,
                                   std::nullopt});
          failed.cachedAt = std::chrono::system_clock::now();
          return failed;
        }
      },
      [this, platform, ticket](PreflightResult result) {
        if (platform != platform_ || ticket != preflightTicket_) return;
        preflight_ = std::move(result);
        preflightRunning_ = false;
        notify();
      });
}

void DeployTabModel::rerunPreflight() {
  if (backend_.invalidatePreflight) {
    OffGuiRunner::shared().run<bool>(
        this, "invalidate",
        [invalidate = backend_.invalidatePreflight, id = initialApp_.id](std::stop_token) {
          invalidate(id);
          return true;
        },
        [this](bool) { runPreflight(); });
    return;
  }
  runPreflight();
}

// ---- Start, follow, end ----

void DeployTabModel::start(const DeployRequest& request, std::function<void(std::optional<std::string>)> done) {
  const AppSummary current = app();
  const auto startDeploy = backend_.startDeploy;
  const auto announce = backend_.announceStarted;
  using Answer = std::pair<std::optional<DeployService::Started>, std::string>;
  OffGuiRunner::shared().run<Answer>(
      this, "start",
      [=](std::stop_token) -> Answer {
        try {
          if (!startDeploy) return {std::nullopt, localized("Deploys are not available.")};
          auto started = startDeploy(current.id, current.path, request);
          if (announce) announce(started);
          return {started, {}};
        } catch (const std::exception& error) {
          return {std::nullopt, describe(error)};
        }
      },
      [this, request, done](Answer answer) {
        if (!answer.first) {
          if (done) done(answer.second);
          return;
        }
        setPickedLane(std::nullopt);
        assign(inspectedJobId_, std::optional<std::string>());
        assign(finishedJobId_, std::optional<std::string>());
        follow(answer.first->jobId, request.lane, lanePlatform(request.lane));
        toast(ToastTone::info, localized("Deploy started — ") + app().name, localized("lane: ") + request.lane);
        if (done) done(std::nullopt);
      });
}

void DeployTabModel::follow(const std::string& jobId, const std::string& lane, Platform platform) {
  inspectedJobId_.reset();
  inspectedLines_.clear();
  inspectedLoadedJobId_.reset();
  activeJobId_ = jobId;
  activeDeployLane_ = lane.empty() ? std::nullopt : std::optional<std::string>(lane);
  activeDeployPlatform_ = platform;
  stream_ = std::make_unique<JobLogModel>(backend_.jobs, jobId, backend_.scheduler);
  stream_->onChange = [this](JobLogModel::Property property) {
    // Ended: leave the stream's own notification before the job turns into the finished one.
    if (property == JobLogModel::Property::done && stream_ && stream_->done()) {
      QTimer::singleShot(0, this, [this] { jobEnded(); });
    }
    notify();
  };
  notify();
}

void DeployTabModel::jobEnded() {
  if (!activeJobId_ || !stream_ || !stream_->done()) return;
  const auto lane = activeDeployLane_;
  const Platform platform = activeDeployPlatform_.value_or(platform_);
  const std::string kind = jobKindTitle(lane);
  const std::string name = app().name;
  const auto error = streamErrorMessage();
  const auto code = streamExitCode();
  switch (outcome(error, code)) {
    case Outcome::cancelled: toast(ToastTone::warn, kind + localized(" cancelled — ") + name, *error); break;
    case Outcome::succeeded:
      toast(ToastTone::ok, kind + localized(" succeeded — ") + name, successDetail(platform, lane));
      break;
    case Outcome::failed:
      toast(ToastTone::err, kind + localized(" failed — ") + name,
            error ? *error : localized("exit ") + (code ? std::to_string(*code) : std::string("?")));
      break;
  }
  if (lane == "dsym_upload") dsymUploading_ = false;
  finishedJobId_ = activeJobId_;
  finishedLane_ = activeDeployLane_;
  finishedBannerDismissed_ = false;
  activeJobId_.reset();
  activeDeployLane_.reset();
  activeDeployPlatform_.reset();
  notify();
  refresh();
}

void DeployTabModel::cancelActiveJob(const std::string& jobId, std::function<void()> done) {
  // The job named when the question was asked, and only while it still runs here.
  if (activeJobId_ != jobId || streamDone()) {
    toast(ToastTone::warn, localized("Nothing to cancel"), localized("The deploy is already finishing (or finished)."));
    if (done) done();
    return;
  }
  OffGuiRunner::shared().run<bool>(
      this, "cancel", [jobs = backend_.jobs, jobId](std::stop_token) { return jobs && jobs->cancel(jobId); },
      [this, done](bool cancelled) {
        if (!cancelled) {
          toast(ToastTone::warn, localized("Nothing to cancel"),
                localized("The deploy is already finishing (or finished)."));
        }
        if (done) done();
      });
}

// ---- Saved logs ----

void DeployTabModel::toggleInspect(const std::string& jobId) {
  finishedJobId_.reset();
  if (inspectedJobId_ == jobId) {
    inspectedJobId_.reset();
    inspectedLines_.clear();
    inspectedLoadedJobId_.reset();
    notify();
    return;
  }
  inspectedJobId_ = jobId;
  inspectedLines_.clear();
  inspectedLoadedJobId_.reset();
  notify();
  loadInspectedLog(jobId);
}

void DeployTabModel::loadInspectedLog(const std::string& jobId) {
  struct Read {
    std::optional<std::string> notice;
    std::vector<LogLine> lines;
  };
  OffGuiRunner::shared().run<Read>(
      this, "inspect",
      [tail = backend_.logTail, jobId](std::stop_token) {
        Read read;
        if (!tail || !FastlaneRunner::isSafeJobId(jobId)) return read;
        auto window = tail(jobId, 0, savedLogWindow);
        if (window.to < window.size) {
          window = tail(jobId, window.size - savedLogWindow, savedLogWindow);
          read.notice = localized("… log truncated — showing the last ") + byteCount(window.to - window.from) +
                        localized(" of ") + byteCount(window.size) + localized("; the beginning was skipped");
        }
        read.lines = parseLogLines(window.data);
        return read;
      },
      [this, jobId](Read read) {
        if (inspectedJobId_ != jobId) return;
        std::vector<ConsoleLine> lines;
        lines.reserve(read.lines.size() + 1);
        if (read.notice) lines.push_back({nextConsoleLineID++, ConsoleLine::Kind::meta, *read.notice, std::nullopt});
        for (auto& line : read.lines) {
          lines.push_back({nextConsoleLineID++, line.kind, std::move(line.text), std::nullopt});
        }
        inspectedLines_ = std::move(lines);
        inspectedLoadedJobId_ = jobId;
        notify();
      });
}

// ---- dSYM upload ----

void DeployTabModel::uploadDsyms() {
  if (dsymUploading_) return;
  if (isLocked() || activeJobId_) {
    toast(ToastTone::warn, localized("Lock held"), dsymWaitMessage());
    return;
  }
  if (!dsymPrereqs_ || !dsymPrereqs_->isReady()) return;
  assign(dsymUploading_, true);
  const AppSummary current = app();
  using Answer = std::pair<std::optional<std::string>, std::string>;
  OffGuiRunner::shared().run<Answer>(
      this, "dsym",
      [startUpload = backend_.startDsymUpload, current](std::stop_token) -> Answer {
        try {
          if (!startUpload) return {std::nullopt, localized("dSYM uploads are not available.")};
          return {startUpload(current.id, current.path), {}};
        } catch (const std::exception& error) {
          return {std::nullopt, describe(error)};
        }
      },
      [this](Answer answer) {
        if (!answer.first) {
          toast(ToastTone::err, localized("dSYM upload could not start"), answer.second);
          assign(dsymUploading_, false);
          return;
        }
        inspectedJobId_.reset();
        finishedJobId_.reset();
        follow(*answer.first, "dsym_upload", Platform::ios);
        toast(ToastTone::info, localized("Uploading dSYMs — ") + app().name, localized("Crashlytics symbol upload"));
      });
}

}  // namespace tw
