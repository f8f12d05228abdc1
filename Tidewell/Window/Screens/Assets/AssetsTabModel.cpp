#include "Tidewell/Window/Screens/Assets/AssetsTabModel.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <set>

#include "TWCore/EventBus.hpp"
#include "TWCore/Localization.hpp"
#include "TWDomain/Assets/AssetsFlow.hpp"
#include "TWDomain/DeployChecks/ScreenshotOrderService.hpp"
#include "TWDomain/ProjectLanes.hpp"
#include "TWExecution/LockManager.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/Toasts.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Screens/Assets/AssetSlotLabels.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds laneTimeout{20};

std::string platformWordOf(Platform platform) { return platform == Platform::ios ? "ios" : "android"; }

std::int64_t sumOf(const AssetStore::Counts& counts) {
  std::int64_t total = 0;
  for (const auto& [slot, count] : counts) total += count;
  return total;
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : separator) + part;
  return text;
}

void showToast(const std::shared_ptr<AppServices>& services, ToastTone tone, const std::string& title,
               const std::optional<std::string>& detail) {
  if (services && services->toasts) services->toasts->show(tone, title, detail);
}

// Operations report through the application, which outlives the tab: each gets its own key.
std::string nextOperationKey() {
  static std::atomic<std::uint64_t> counter{0};
  return "assets-operation-" + std::to_string(++counter);
}

}  // namespace

AssetsTabModel::AssetsTabModel(std::shared_ptr<AppServices> services, AppSummary app, std::optional<Platform> platform,
                               QObject* parent)
    : QObject(parent), services_(std::move(services)), initialApp_(std::move(app)) {
  const auto& platforms = initialApp_.platforms;
  const bool hasAndroid = std::find(platforms.begin(), platforms.end(), Platform::android) != platforms.end();
  platform_ = platform.value_or(hasAndroid ? Platform::android : Platform::ios);
  reloadTimer_ = new QTimer(this);
  reloadTimer_->setSingleShot(true);
  reloadTimer_->setInterval(reloadDelayMs);
  connect(reloadTimer_, &QTimer::timeout, this, [this] { reload(); });
}

AssetsTabModel::~AssetsTabModel() { stopWatchingFileEvents(); }

// ---- Derived values ----

AppSummary AssetsTabModel::app() const {
  if (const auto scan = services_->scan()) {
    for (const auto& entry : scan->apps) {
      if (entry.id == initialApp_.id) return entry;
    }
  }
  return initialApp_;
}

std::vector<std::string> AssetsTabModel::locales() const {
  std::vector<std::string> codes;
  for (const auto& [locale, slots] : publishedByLocale_) codes.push_back(locale);  // std::map: sorted
  if (!codes.empty()) return codes;
  const AppSummary current = app();
  codes = platform_ == Platform::ios ? current.iosLocales : current.androidLocales;
  if (codes.empty()) codes.push_back("en-US");
  return codes;
}

AssetStore AssetsTabModel::store() const { return AssetStore(fs::path(app().path)); }

std::vector<AssetFile> AssetsTabModel::sourceFiles(const std::string& slot) const {
  const auto it = source_.find(slot);
  if (it == source_.end()) return {};
  return AssetsFlow::filesForLocale(it->second, activeLocale_);
}

std::vector<AssetFile> AssetsTabModel::publishedFiles(const std::string& slot) const {
  const auto locale = publishedByLocale_.find(activeLocale_);
  if (locale == publishedByLocale_.end()) return {};
  const auto it = locale->second.find(slot);
  return it == locale->second.end() ? std::vector<AssetFile>{} : it->second;
}

std::string AssetsTabModel::seatID(const std::string& slot, std::int64_t index) const {
  if (const auto it = seatIDs_.find(slot); it != seatIDs_.end()) {
    if (const auto seat = it->second.find(index); seat != it->second.end()) return seat->second;
  }
  return slot + "#" + std::to_string(index);
}

// Path arithmetic only; refusals are cached as empty entries until the next listing.
std::optional<std::string> AssetsTabModel::sourceURL(const std::string& slot, const std::string& filename) const {
  const auto spec = AssetSlots::spec(platform_, slot);
  if (!spec) return std::nullopt;
  const std::string key = "s|" + platformWordOf(platform_) + "|" + slot;
  auto it = resolvedPaths_.find(key);
  if (it == resolvedPaths_.end()) {
    std::optional<std::string> folder;
    try {
      folder = store().storeAssetsURL(*spec).string();
    } catch (const std::exception&) {
    }
    it = resolvedPaths_.emplace(key, folder).first;
  }
  if (!it->second) return std::nullopt;
  return (fs::path(*it->second) / filename).string();
}

std::optional<std::string> AssetsTabModel::publishedURL(const std::string& slot, const std::string& filename) const {
  const auto spec = AssetSlots::spec(platform_, slot);
  if (!spec) return std::nullopt;
  const std::string suffix = platformWordOf(platform_) + "|" + activeLocale_ + "|" + slot;
  const std::string key = (spec->singleFile ? "f|" : "p|") + suffix;
  auto it = resolvedPaths_.find(key);
  if (it == resolvedPaths_.end()) {
    std::optional<std::string> resolved;
    try {
      resolved = spec->singleFile ? store().publishedSingleFile(platform_, activeLocale_, *spec).string()
                                  : store().publishDirectory(platform_, activeLocale_, *spec).string();
    } catch (const std::exception&) {
    }
    it = resolvedPaths_.emplace(key, resolved).first;
  }
  if (!it->second) return std::nullopt;
  if (spec->singleFile) return it->second;
  return (fs::path(*it->second) / filename).string();
}

// ---- Setters ----

void AssetsTabModel::setActiveLocale(const std::string& locale) {
  if (locale == activeLocale_) return;
  activeLocale_ = locale;
  notify();
}

void AssetsTabModel::setMirrorConfirm(std::optional<MirrorConfirm> confirm) {
  mirrorConfirm_ = std::move(confirm);
  notify();
}

void AssetsTabModel::selectPlatform(Platform platform) {
  if (platform == platform_) return;
  platform_ = platform;
  slotErrors_.clear();
  source_.clear();
  publishedByLocale_.clear();
  listingLoaded_ = false;
  resolvedPaths_.clear();
  keepLocaleValid();
  notify();
}

void AssetsTabModel::keepLocaleValid() {
  const auto codes = locales();
  if (std::find(codes.begin(), codes.end(), activeLocale_) == codes.end()) activeLocale_ = codes.front();
}

// ---- Listing ----

void AssetsTabModel::reload(std::function<void()> done) {
  const Platform platform = platform_;
  const std::uint64_t generation = ++reloadGeneration_;
  notify();
  // Each reload has its own key: an overtaken listing still finishes and is dropped here.
  OffGuiRunner::shared().run<Listing>(
      this, "reload-" + std::to_string(generation),
      [store = store(), platform](std::stop_token) { return store.listPublished(platform); },
      [this, platform, generation, done = std::move(done)](Listing listing) {
        if (platform == platform_ && generation == reloadGeneration_) applyListing(std::move(listing));
        if (done) done();
      });
}

void AssetsTabModel::applyListing(Listing listing) {
  source_ = std::move(listing.first);
  publishedByLocale_ = std::move(listing.second);
  listingLoaded_ = true;
  resolvedPaths_.clear();
  keepLocaleValid();
  notify();
}

void AssetsTabModel::startWatchingFileEvents() {
  if (watcher_.joinable() || !services_->bus) return;
  std::string prefix = app().path;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  auto stream = std::make_shared<EventBus::Stream>(services_->bus->subscribe());
  QPointer<AssetsTabModel> self(this);
  watcher_ = std::jthread([stream, prefix, self](std::stop_token stop) {
    while (auto event = stream->receive(stop)) {
      const auto* file = std::get_if<TWEvent::File>(&event->value);
      if (!file || !file->path.starts_with(prefix)) continue;
      if (file->kind != FileEventKind::assets && file->kind != FileEventKind::sourceAssets) continue;
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self] {
            if (self) self->fileEventArrived();
          },
          Qt::QueuedConnection);
    }
  });
}

void AssetsTabModel::stopWatchingFileEvents() {
  if (watcher_.joinable()) {
    watcher_.request_stop();
    watcher_.join();
  }
  reloadTimer_->stop();
}

void AssetsTabModel::fileEventArrived() {
  if (watcher_.joinable()) reloadTimer_->start();  // restarts: one reload after a burst
}

// ---- Busy count ----

void AssetsTabModel::raiseBusy() {
  ++busyCount_;
  notify();
}

void AssetsTabModel::lowerBusy() {
  busyCount_ = std::max(0, busyCount_ - 1);
  notify();
}

// ---- Operations ----

void AssetsTabModel::refuseUnderDeployLock(const AppServices& services, const std::string& appId) {
  if (!services.locks) return;
  for (const char* platform : {"android", "ios"}) {
    if (services.locks->holder(appId, platform)) {
      throw AgentError::conflict(std::string("a ") + platform + " deploy of " + appId +
                                     " is running — its project files can't be rewritten under it",
                                 "lock_held");
    }
  }
}

void AssetsTabModel::runFileOperation(const std::string& failureTitle, const std::optional<std::string>& slot,
                                      Work work) {
  struct Result {
    std::optional<Outcome> outcome;
    std::optional<std::string> failure;
  };
  raiseBusy();
  auto body = [services = services_, appId = app().id, work = std::move(work)](std::stop_token) {
    Result result;
    try {
      result.outcome = services->projectLanes->run(appId, ProjectLanes::Lane::content(), laneTimeout, work);
    } catch (const std::exception& error) {
      result.failure = error.what();
    }
    return result;
  };
  QPointer<AssetsTabModel> self(this);
  OffGuiRunner::shared().run<Result>(
      QCoreApplication::instance(), nextOperationKey(), std::move(body),
      [self, services = services_, failureTitle, slot](Result result) {
        if (result.failure) {
          showToast(services, ToastTone::err, failureTitle, *result.failure);
          if (self) self->lowerBusy();
          return;
        }
        if (result.outcome) showToast(services, result.outcome->tone, result.outcome->title, result.outcome->detail);
        if (!self) return;
        if (slot) self->slotErrors_.erase(*slot);
        self->lowerBusy();
        self->reload();
      });
}

void AssetsTabModel::upload(const std::vector<std::string>& paths, const std::string& slot,
                            std::optional<std::int64_t> seat) {
  slotErrors_.erase(slot);
  raiseBusy();
  auto body = [services = services_, appId = app().id, store = store(), platform = platform_,
               locale = activeLocale_, slot, seat, paths](std::stop_token) {
    std::vector<fs::path> files(paths.begin(), paths.end());
    try {
      return services->projectLanes->run(appId, ProjectLanes::Lane::content(), laneTimeout, [&] {
        return AssetsFlow::upload(store, platform, slot, files, locale, seat);
      });
    } catch (const std::exception& error) {
      AssetsFlow::UploadReport refused;
      const std::string text = *error.what() ? error.what() : localized("the app's files are busy");
      refused.errors.push_back(localized("not uploaded — ") + text + localized("; try again"));
      return refused;
    }
  };
  QPointer<AssetsTabModel> self(this);
  OffGuiRunner::shared().run<AssetsFlow::UploadReport>(
      QCoreApplication::instance(), nextOperationKey(), std::move(body),
      [self, services = services_, slot](AssetsFlow::UploadReport report) {
        for (const auto& saved : report.saved) showToast(services, ToastTone::ok, localized("Uploaded"), saved.filename);
        if (!self) return;
        if (const auto summary = AssetsFlow::uploadErrorSummary(report)) {
          auto& line = self->slotErrors_[slot];
          line = line.empty() ? *summary : line + "; " + *summary;
        }
        self->lowerBusy();
        self->reload();
      });
}

void AssetsTabModel::deleteSource(const std::string& slot, const std::string& filename) {
  runFileOperation(localized("Delete failed"), slot,
                   [store = store(), platform = platform_, slot, filename]() -> std::optional<Outcome> {
                     store.deleteSource(slot, filename, platform);
                     return std::nullopt;
                   });
}

void AssetsTabModel::deleteEach(const std::string& failureTitle, const std::string& slot,
                                std::vector<std::string> filenames, bool published) {
  runFileOperation(failureTitle, slot,
                   [store = store(), platform = platform_, locale = activeLocale_, slot, filenames = std::move(filenames),
                    published]() -> std::optional<Outcome> {
                     std::vector<std::string> failed;
                     for (const auto& filename : filenames) {
                       try {
                         if (published) {
                           store.deletePublished(locale, slot, filename, platform);
                         } else {
                           store.deleteSource(slot, filename, platform);
                         }
                       } catch (const std::exception&) {
                         failed.push_back(filename);
                       }
                     }
                     if (failed.empty()) return std::nullopt;
                     return Outcome{ToastTone::err, localized("Delete incomplete"),
                                    localized("Could not delete: ") + joined(failed, ", ")};
                   });
}

void AssetsTabModel::deleteAllSources(const std::string& slot) {
  std::vector<std::string> filenames;
  for (const auto& file : sourceFiles(slot)) filenames.push_back(file.filename);
  deleteEach(localized("Delete failed"), slot, std::move(filenames), false);
}

void AssetsTabModel::deletePublished(const std::string& slot, const std::vector<std::string>& filenames) {
  deleteEach(localized("Delete failed"), slot, filenames, true);
}

bool AssetsTabModel::swapSeats(const std::string& slot, std::int64_t from, std::int64_t to) {
  if (busyCount_ > 0) return false;
  bool animate = false;
  const auto files = sourceFiles(slot);
  for (const std::int64_t seat : {from, to}) {
    animate = animate || std::any_of(files.begin(), files.end(), [seat](const AssetFile& file) {
                return AssetStore::leadingIndex(file.filename) == seat;
              });
  }
  const Platform platform = platform_;
  raiseBusy();
  const std::uint64_t generation = ++reloadGeneration_;
  struct Result {
    std::optional<Listing> listing;
    std::string failure;
  };
  auto body = [services = services_, appId = app().id, store = store(), platform, locale = activeLocale_, slot, from,
               to](std::stop_token) {
    Result result;
    try {
      result.listing = services->projectLanes->run(appId, ProjectLanes::Lane::content(), laneTimeout, [&] {
        store.swapSources(slot, locale, from, to, platform);
        return store.listPublished(platform);
      });
    } catch (const std::exception& error) {
      result.failure = error.what();
    }
    return result;
  };
  QPointer<AssetsTabModel> self(this);
  OffGuiRunner::shared().run<Result>(
      QCoreApplication::instance(), nextOperationKey(), std::move(body),
      [self, services = services_, platform, generation, animate, slot, from, to](Result result) {
        if (!result.listing) {
          showToast(services, ToastTone::err, localized("Swap failed"), result.failure);
          if (self) self->lowerBusy();
          return;
        }
        if (!self) return;
        if (self->platform_ == platform && self->reloadGeneration_ == generation) {
          self->slotErrors_.clear();
          if (animate) {
            auto& ids = self->seatIDs_[slot];
            const std::string first = self->seatID(slot, from);
            const std::string second = self->seatID(slot, to);
            ids[from] = second;
            ids[to] = first;
          }
          self->applyListing(std::move(*result.listing));
        }
        self->lowerBusy();
      });
  return true;
}

void AssetsTabModel::publish(const std::vector<std::string>& slots) {
  runFileOperation(localized("Publish failed"), std::nullopt,
                   [store = store(), platform = platform_, locale = activeLocale_, slots]() -> std::optional<Outcome> {
                     AssetStore::Counts skipped;
                     const auto copied = sumOf(store.publish(locale, slots, platform, skipped));
                     const auto skips = sumOf(skipped);
                     if (skips == 0) {
                       return Outcome{ToastTone::ok, localized("Published to ") + locale,
                                      fileCountLabel(copied) + localized(" copied")};
                     }
                     return Outcome{ToastTone::warn,
                                    localized("Published to ") + locale + localized(" — with skips"),
                                    fileCountLabel(copied) + localized(" copied, ") + fileCountLabel(skips) +
                                        localized(" skipped (wrong size/unreadable)")};
                   });
}

void AssetsTabModel::pullToSource(const std::vector<std::string>& slots) {
  runFileOperation(localized("Pull failed"), std::nullopt,
                   [store = store(), platform = platform_, locale = activeLocale_, slots]() -> std::optional<Outcome> {
                     const auto copied = sumOf(store.pullAllToSource(locale, slots, platform));
                     return Outcome{ToastTone::ok, localized("Pulled from ") + locale,
                                    fileCountLabel(copied) + localized(" copied to source")};
                   });
}

void AssetsTabModel::pullToSource(const std::string& slot, const std::string& filename) {
  runFileOperation(localized("Pull failed"), slot,
                   [store = store(), platform = platform_, locale = activeLocale_, slot,
                    filename]() -> std::optional<Outcome> {
                     const AssetFile written = store.pullToSource(locale, slot, filename, platform);
                     return Outcome{ToastTone::ok, localized("Pulled to source"), written.filename};
                   });
}

void AssetsTabModel::pushToPublished(const std::string& slot, const std::string& filename) {
  runFileOperation(localized("Push failed"), slot,
                   [store = store(), platform = platform_, locale = activeLocale_, slot,
                    filename]() -> std::optional<Outcome> {
                     const AssetFile written = store.pushToPublished(locale, slot, filename, platform);
                     return Outcome{ToastTone::ok, localized("Pushed to published"), written.filename};
                   });
}

void AssetsTabModel::mirror(const std::string& slot, const std::optional<std::string>& filename) {
  const Platform from = platform_;
  const Platform to = from == Platform::ios ? Platform::android : Platform::ios;
  raiseBusy();
  OffGuiRunner::shared().run<std::int64_t>(
      this, nextOperationKey(),
      [store = store(), from, to, slot, filename](std::stop_token) {
        return store.mirrorTargetFileCount(from, to, slot, filename);
      },
      [this, slot, filename, from, to](std::int64_t count) {
        lowerBusy();
        if (count < 1) {
          runMirror(slot, filename, from, to);
        } else {
          setMirrorConfirm(MirrorConfirm{slot, filename, count, from, to});
        }
      });
}

void AssetsTabModel::confirmMirror() {
  if (!mirrorConfirm_) return;
  const MirrorConfirm taken = *mirrorConfirm_;
  setMirrorConfirm(std::nullopt);
  runMirror(taken.slot, taken.filename, taken.from, taken.to);
}

void AssetsTabModel::runMirror(const std::string& slot, const std::optional<std::string>& filename, Platform from,
                               Platform to) {
  runFileOperation(localized("Mirror failed"), std::nullopt,
                   [services = services_, appId = app().id, store = store(), slot, filename, from,
                    to]() -> std::optional<Outcome> {
                     refuseUnderDeployLock(*services, appId);
                     const auto written = sumOf(store.mirror(from, to, slot, filename));
                     return Outcome{ToastTone::ok,
                                    localized("Mirrored to ") + (to == Platform::ios ? "iOS" : "Android"),
                                    fileCountLabel(written) + localized(" written — resize + pad, no skill run")};
                   });
}

// ---- Screenshot order on App Store Connect ----

AssetsTabModel::Outcome AssetsTabModel::orderOutcome(const ScreenshotOrderReport& report, bool fix) {
  std::vector<std::string> lines;
  for (std::string line : report.lines) {
    for (auto at = line.find("screenshots: "); at != std::string::npos; at = line.find("screenshots: ", at)) {
      line.erase(at, 13);
    }
    lines.push_back(line);
  }
  const std::string detail = lines.empty() ? localized("no screenshot sets on the version") : joined(lines, "\n");
  const bool clean = report.outOfOrder == 0 && report.pending == 0;
  std::string title;
  if (fix) {
    title = report.repaired >= 1 ? localized("Screenshot order repaired on ASC") : localized("Screenshot order on ASC");
  } else {
    title = clean ? localized("Screenshot order matches on ASC") : localized("Screenshot order differs on ASC");
  }
  return {clean ? ToastTone::ok : ToastTone::warn, title, detail};
}

void AssetsTabModel::checkScreenshotOrder(bool fix) {
  if (orderChecking_) return;
  const auto bundleId = app().iosBundleId;
  if (!bundleId || bundleId->empty()) return;
  orderChecking_ = true;
  notify();
  struct Result {
    bool keyConfigured = true;
    std::optional<ScreenshotOrderReport> report;
    std::string failure;
  };
  auto body = [services = services_, bundle = *bundleId, fix](std::stop_token) {
    Result result;
    try {
      result.keyConfigured = services->ascClient && services->ascClient->isKeyConfigured();
      if (!result.keyConfigured) return result;
      if (!services->screenshotOrder) throw std::runtime_error("screenshot order service unavailable");
      result.report = fix ? services->screenshotOrder->applyOrder(bundle) : services->screenshotOrder->checkOrder(bundle);
    } catch (const std::exception& error) {
      result.failure = error.what();
    }
    return result;
  };
  OffGuiRunner::shared().run<Result>(this, "screenshot-order", std::move(body), [this, fix](Result result) {
    if (!result.keyConfigured) {
      showToast(services_, ToastTone::warn, localized("No App Store Connect API key"),
                localized("Add an App Store Connect API key in Settings → Keys & credentials first."));
    } else if (!result.report) {
      showToast(services_, ToastTone::err, localized("Screenshot order check failed"), result.failure);
    } else {
      const Outcome outcome = orderOutcome(*result.report, fix);
      showToast(services_, outcome.tone, outcome.title, outcome.detail);
    }
    orderChecking_ = false;
    notify();
  });
}

}  // namespace tw
