#include "TWDomain/Analytics/CrashAggregator.hpp"

#include <atomic>
#include <thread>
#include <typeinfo>

#include "TWCore/Brand.hpp"
#include "TWCore/TWLog.hpp"

namespace tw {

namespace {

TWLog::Logger crashAggregatorLog() { return TWLog::logger(Brand::appName, "crash-aggregator"); }

// "BqError: <description>": the failure's type without its namespaces, then its text.
std::string typedFailureDescription(const std::exception& failure) {
  std::string name = detail::typeDescription(typeid(failure));
  if (auto colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
  return name + ": " + failure.what();
}

}  // namespace

CrashAggregatorError CrashAggregatorError::serviceAccountUnavailable(const std::string& reason) {
  return CrashAggregatorError("crash aggregator: service account unavailable — " + reason, reason);
}

struct CrashAggregator::SweepSlot {
  std::promise<CrashAggregatorResult> promise;
  std::shared_future<CrashAggregatorResult> result = promise.get_future().share();
};

CrashAggregator::CrashAggregator(Deps deps) : deps_(std::move(deps)) {}

CrashAggregator::~CrashAggregator() {
  std::lock_guard lock(handlesMutex_);
  for (auto& handle : startedSweeps_) handle.wait();
}

CrashAggregatorResult CrashAggregator::sweep(const std::filesystem::path& runtimeDir) {
  std::unique_lock lock(sweepMutex_);
  if (waitingSweep_) {
    auto shared = waitingSweep_->result;
    lock.unlock();
    return shared.get();
  }
  auto mine = std::make_shared<SweepSlot>();
  if (sweepRunning_) {
    waitingSweep_ = mine;
    sweepTurn_.wait(lock, [this] { return !sweepRunning_; });
    waitingSweep_.reset();
  }
  sweepRunning_ = true;
  lock.unlock();

  try {
    mine->promise.set_value(runSweep(runtimeDir));
  } catch (...) {
    mine->promise.set_exception(std::current_exception());
  }

  lock.lock();
  sweepRunning_ = false;
  sweepTurn_.notify_all();
  lock.unlock();
  return mine->result.get();
}

bool CrashAggregator::hasWaitingSweep() {
  std::lock_guard lock(sweepMutex_);
  return waitingSweep_ != nullptr;
}

std::shared_future<std::optional<CrashAggregatorResult>> CrashAggregator::startSweep(
    const std::filesystem::path& runtimeDir) {
  auto handle = std::async(std::launch::async, [this, runtimeDir]() -> std::optional<CrashAggregatorResult> {
                  try {
                    return sweep(runtimeDir);
                  } catch (const std::exception&) {
                    return std::nullopt;
                  }
                }).share();
  std::lock_guard lock(handlesMutex_);
  std::erase_if(startedSweeps_, [](const auto& started) {
    return started.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  startedSweeps_.push_back(handle);
  return handle;
}

CrashAggregatorResult CrashAggregator::runSweep(const std::filesystem::path& runtimeDir) {
  const std::vector<ScannedApp> apps = deps_.scanApps();
  const std::optional<std::string> keyPath = deps_.serviceAccountPath();
  if (!keyPath) {
    // Crash reports are an optional extra: not having set them up is no error.
    crashAggregatorLog()->info("crash_aggregator: no google.service_account_json configured; writing empty snapshot");
    return writeEmptySnapshot(runtimeDir);
  }
  std::string email;
  std::string token;
  try {
    email = deps_.saEmailFromJson(*keyPath);
    token = deps_.loadCrashlyticsSA(*keyPath);
  } catch (const std::exception& failure) {
    crashAggregatorLog()->error("crash_aggregator: SA load failed: {}", failure.what());
    throw CrashAggregatorError::serviceAccountUnavailable(failure.what());
  }

  std::vector<AggregatedCrashItem> allCrashes;
  std::vector<AppCrashError> appErrors;
  for (AppOutcome& outcome : fetchApps(apps, runtimeDir, email, token)) {
    allCrashes.insert(allCrashes.end(), outcome.crashes.begin(), outcome.crashes.end());
    if (outcome.error) appErrors.push_back(std::move(*outcome.error));
  }
  Ranking ranking = rankCrashes(allCrashes);

  PortfolioCrashSnapshot snapshot;
  snapshot.fetchedAt = deps_.now();
  snapshot.status = AggregatorStatus::fresh;
  snapshot.totalUrgent = ranking.totalUrgent;
  snapshot.totalUrgentAll = ranking.totalUrgentAll;
  snapshot.topCrashes = std::move(ranking.topCrashes);
  snapshot.appErrors = appErrors;
  saveAndAnnounce(runtimeDir, snapshot);

  const auto errorCount = static_cast<std::int64_t>(appErrors.size());
  crashAggregatorLog()->info("crash_aggregator: sweep done top={} apps_with_crashes={} errors={}", ranking.totalUrgent,
                             ranking.appsWithCrashes, errorCount);
  return {ranking.totalUrgent, ranking.appsWithCrashes, errorCount};
}

CrashAggregatorResult CrashAggregator::writeEmptySnapshot(const std::filesystem::path& runtimeDir) {
  PortfolioCrashSnapshot snapshot;
  snapshot.fetchedAt = deps_.now();
  snapshot.status = AggregatorStatus::fresh;
  saveAndAnnounce(runtimeDir, snapshot);
  return {};
}

void CrashAggregator::saveAndAnnounce(const std::filesystem::path& runtimeDir, const PortfolioCrashSnapshot& snapshot) {
  CrashAggregatorState::save(runtimeDir, snapshot);
  deps_.publishEvent(snapshotUpdatedEvent, ISODate::string(deps_.now()));
}

// At most three apps at a time; outcomes kept by app position so the order never depends on
// which fetch ends first.
std::vector<CrashAggregator::AppOutcome> CrashAggregator::fetchApps(const std::vector<ScannedApp>& apps,
                                                                    const std::filesystem::path& runtimeDir,
                                                                    const std::string& email,
                                                                    const std::string& token) {
  std::vector<AppOutcome> outcomes(apps.size());
  std::atomic<std::size_t> nextApp{0};
  auto fetchUntilDone = [&] {
    for (std::size_t index = nextApp++; index < apps.size(); index = nextApp++)
      outcomes[index] = fetchApp(apps[index], runtimeDir, email, token);
  };
  {
    std::vector<std::jthread> fetchers;
    for (std::size_t count = 0; count < std::min(appsAtOnce, apps.size()); ++count) fetchers.emplace_back(fetchUntilDone);
  }
  return outcomes;
}

CrashAggregator::AppOutcome CrashAggregator::fetchApp(const ScannedApp& app, const std::filesystem::path& runtimeDir,
                                                      const std::string& email, const std::string& token) {
  auto appError = [&](AppCrashError::Status status, std::optional<std::string> detail) {
    return AppOutcome{{}, AppCrashError{app.appId, app.appId, status, std::move(detail)}};
  };
  CrashProvisionResult result;
  try {
    result = deps_.ensureProvisioned(app.appId, app.projectPath, runtimeDir, email, token);
  } catch (const std::exception& failure) {
    crashAggregatorLog()->error("crash_aggregator: provisioning raised for {}: {}", app.appId, failure.what());
    return appError(AppCrashError::Status::error, typedFailureDescription(failure));
  }
  if (result.status != CrashProvisionResult::Status::ok) {
    auto status = appCrashErrorStatusFromString(toString(result.status)).value_or(AppCrashError::Status::error);
    return appError(status, result.detail);
  }

  std::optional<std::string> version = deps_.parsePubspecVersion(app.projectPath);
  if (version && version->empty()) version.reset();

  std::vector<FetchArgs> platforms;
  const bool hasProject = result.firebaseProjectId && !result.firebaseProjectId->empty();
  auto addPlatform = [&](bool hasDataset, const std::optional<std::string>& bundleId, const char* platform) {
    if (hasProject && hasDataset && bundleId && !bundleId->empty())
      platforms.push_back({*result.firebaseProjectId, *bundleId, platform, token, 7, version.value_or("")});
  };
  addPlatform(result.hasAndroidDataset, result.androidBundleId, "ANDROID");
  addPlatform(result.hasIosDataset, result.iosBundleId, "IOS");
  if (platforms.empty()) return {};

  std::vector<std::future<PlatformOutcome>> queries;
  for (const FetchArgs& args : platforms)
    queries.push_back(std::async(std::launch::async, [this, &args] { return fetchPlatform(args); }));
  std::vector<CrashItem> rows;
  std::vector<std::string> errors;
  for (auto& query : queries) {
    PlatformOutcome outcome = query.get();
    rows.insert(rows.end(), outcome.rows.begin(), outcome.rows.end());
    if (outcome.error) errors.push_back(std::move(*outcome.error));
  }

  AppOutcome outcome{aggregateCrashes(rows, app.appId, app.appId, version), std::nullopt};
  if (!errors.empty()) outcome.error = AppCrashError{app.appId, app.appId, AppCrashError::Status::error, errors.front()};
  return outcome;
}

CrashAggregator::PlatformOutcome CrashAggregator::fetchPlatform(const FetchArgs& args) {
  try {
    return {deps_.fetchTopCrashes(args), std::nullopt};
  } catch (const std::exception& failure) {
    return {{}, args.platform + " query: " + typedFailureDescription(failure)};
  }
}

PortfolioCrashSnapshot CrashAggregator::loadSnapshot(const std::filesystem::path& runtimeDir, Instant now) {
  std::optional<PortfolioCrashSnapshot> saved = CrashAggregatorState::read(runtimeDir);
  if (!saved) return PortfolioCrashSnapshot{};
  if (saved->fetchedAt) {
    const std::chrono::duration<double> age = now - *saved->fetchedAt;
    if (age.count() > staleAfterSeconds) saved->status = AggregatorStatus::stale;
  }
  return *saved;
}

}  // namespace tw
