#include "Tidewell/Window/Screens/Metadata/MetadataTabModel.hpp"

#include "Tidewell/Window/Screens/Metadata/AscPullUIModel.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataGeneration.hpp"
#include "Tidewell/Window/Screens/Metadata/PlayPullUIModel.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <regex>
#include <system_error>
#include <utility>

#include "Platform/Trash.hpp"
#include "TWCore/EventBus.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWDomain/LocaleMap.hpp"
#include "TWDomain/Metadata/MetadataEditFlow.hpp"
#include "TWDomain/Metadata/MetadataFieldTables.hpp"
#include "TWDomain/Metadata/MetadataPushFlow.hpp"
#include "TWDomain/Metadata/MetadataPushService.hpp"
#include "TWDomain/ProjectLanes.hpp"
#include "TWDomain/Questionnaires/OrderedJSON.hpp"
#include "TWDomain/Questionnaires/QuestionnaireAnswerWrite.hpp"
#include "TWDomain/Questionnaires/QuestionnairesService.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

bool isMetadataLocaleFolder(const std::string& name) {
  static const std::regex pattern("^[a-zA-Z]{2,3}(-[A-Za-z0-9]{2,8})?$");
  return std::regex_match(name, pattern);
}

std::string removedLocaleKey(Platform platform, const std::string& code) { return platformWord(platform) + ":" + code; }

template <class T>
bool storeIfChanged(T& field, T value) {
  if (field == value) return false;
  field = std::move(value);
  return true;
}

MetadataError asMetadataWriteError(const std::exception& error) {
  if (const auto* metadata = dynamic_cast<const MetadataError*>(&error)) return *metadata;
  return MetadataError::badRequest(error.what());
}

std::string fieldCountText(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + localized(count == 1 ? one : many);
}

}  // namespace

MetadataTabModel::MetadataTabModel(std::shared_ptr<AppServices> services, AppSummary app,
                                   std::optional<Platform> platform, QObject* parent)
    : QObject(parent), services_(std::move(services)), initialApp_(std::move(app)) {
  const bool hasAndroid =
      std::find(initialApp_.platforms.begin(), initialApp_.platforms.end(), Platform::android) !=
      initialApp_.platforms.end();
  platform_ = platform.value_or(hasAndroid ? Platform::android : Platform::ios);
  locale_ = appLocales(platform_, initialApp_).front();
  reload_ = new QTimer(this);
  reload_->setSingleShot(true);
  reload_->setInterval(reloadDelayMs);
  connect(reload_, &QTimer::timeout, this, [this] { load(); });

  playPull_ = new PlayPullUIModel(services_, initialApp_, this);
  ascPull_ = new AscPullUIModel(services_, initialApp_, this);
  playPull_->setOnFilesChanged([this](std::function<void()> done) { load(std::move(done)); });
  ascPull_->setOnFilesChanged([this](std::function<void()> done) {
    backfilledByLocale_.clear();
    notify();
    load(std::move(done));
  });
  // The pull model is the tab model's child: it never asks once the tab model is gone.
  ascPull_->setBackfilledFields([this] { return backfilledFieldsForShownLocale(); });
  generation_ = new MetadataGeneration(
      MetadataGeneration::forServices(services_),
      [this] { return MetadataGeneration::Target{platform_, locale_, this->app()}; },
      [this](std::function<void()> done) { load(std::move(done)); }, this);
  connect(generation_, &MetadataGeneration::changed, this, [this] { notify(); });
  // Only the availability matters to the tab; the pull widgets follow the pull models themselves.
  connect(playPull_, &PlayPullUIModel::changed, this, [this] {
    if (playPull_->available() == playAvailable_) return;
    playAvailable_ = playPull_->available();
    notify();
  });
  connect(ascPull_, &AscPullUIModel::changed, this, [this] {
    if (ascPull_->available() == ascAvailable_) return;
    ascAvailable_ = ascPull_->available();
    notify();
  });
}

MetadataTabModel::~MetadataTabModel() { stopWatchingFileEvents(); }

// ---- Derived values ----

AppSummary MetadataTabModel::app() const {
  if (const auto scan = services_->scan()) {
    for (const auto& entry : scan->apps) {
      if (entry.id == initialApp_.id) return entry;
    }
  }
  return initialApp_;
}

std::vector<std::string> MetadataTabModel::appLocales(Platform platform, const AppSummary& app) const {
  std::vector<std::string> locales = platform == Platform::ios ? app.iosLocales : app.androidLocales;
  if (locales.empty()) locales.push_back("en-US");
  return locales;
}

bool MetadataTabModel::isStale() const {
  return !(loadedPlatform_ == platform_ && loadedLocale_ == locale_);
}

MetadataStore MetadataTabModel::makeStore() const {
  const auto config = services_->config();
  const TWConfig::Apple apple = config ? config->apple : TWConfig::Apple{};
  return MetadataStore(fs::path(app().path), [apple] { return IosMetadataDefaults::fromApple(apple); });
}

std::set<std::string> MetadataTabModel::scaffoldedLocales() const {
  std::set<std::string> codes;
  for (const auto& code : appLocales(platform_, app())) {
    if (!removedLocales_.contains(removedLocaleKey(platform_, code))) codes.insert(code);
  }
  return codes;
}

std::string MetadataTabModel::metadataFolder(const std::string& locale, std::optional<Platform> platform) const {
  return platform.value_or(platform_) == Platform::ios ? "ios/fastlane/metadata/" + locale + "/"
                                                        : "android/fastlane/metadata/android/" + locale + "/";
}

bool MetadataTabModel::pullAvailable() const {
  return platform_ == Platform::ios ? ascPull_->available() : playPull_->available();
}

std::vector<std::string> MetadataTabModel::backfilledFieldsForShownLocale() const {
  const auto it = backfilledByLocale_.find(displayedLocale());
  if (it == backfilledByLocale_.end()) return {};
  return {it->second.begin(), it->second.end()};
}

std::optional<std::string> MetadataTabModel::appPrivacyPolicyUrl() const { return app().privacyPolicyUrl; }

std::optional<MetadataTabModel::Divergence> MetadataTabModel::divergence(const std::string& field) const {
  for (const auto& divergence : divergences_) {
    if (divergence.field == field) return divergence;
  }
  return std::nullopt;
}

// ---- Loading ----

void MetadataTabModel::load(std::function<void()> done) {
  const std::uint64_t generation = ++loadGeneration_;
  const AppSummary current = app();
  std::optional<std::string> bundleId;
  if (platform_ == Platform::ios && current.iosBundleId && !current.iosBundleId->empty()) bundleId = current.iosBundleId;
  auto work = [store = makeStore(), platform = platform_, locale = locale_, scaffolded = scaffoldedLocales(),
               projectRoot = fs::path(current.path), stateRoot = services_->paths.root(), bundleId,
               cached = pullLastEntry_](std::stop_token) {
    return readSnapshot(store, platform, locale, scaffolded, projectRoot, stateRoot, bundleId, cached);
  };
  // Each load has its own key: an overtaken read still finishes and is dropped here.
  OffGuiRunner::shared().run<Snapshot>(this, "load-" + std::to_string(generation), std::move(work),
                                       [this, generation, done = std::move(done)](Snapshot snapshot) {
                                         if (generation == loadGeneration_) applySnapshot(std::move(snapshot));
                                         if (done) done();
                                       });
}

MetadataTabModel::Snapshot MetadataTabModel::readSnapshot(const MetadataStore& store, Platform platform,
                                                          const std::string& locale,
                                                          const std::set<std::string>& scaffolded,
                                                          const fs::path& projectRoot, const fs::path& stateRoot,
                                                          const std::optional<std::string>& bundleId,
                                                          const std::optional<PullLastEntry>& cached) {
  Snapshot snapshot;
  snapshot.platform = platform;
  snapshot.locale = locale;
  std::set<std::string> locales = scaffolded;
  const fs::path folder = projectRoot / (platform == Platform::ios ? "ios/fastlane/metadata" : "android/fastlane/metadata/android");
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code typeError;
    if (isMetadataLocaleFolder(name) && it->is_directory(typeError)) locales.insert(name);
  }
  snapshot.availableLocales.assign(locales.begin(), locales.end());  // std::set orders by code unit

  try {
    snapshot.metadata = store.readLocale(locale, platform);
  } catch (const MetadataError& failure) {
    if (failure.kind() == MetadataError::Kind::notFound) {
      snapshot.missingLocale = true;
    } else {
      snapshot.loadError = failure.description();
    }
  } catch (const std::exception& failure) {
    snapshot.loadError = failure.what();
  }
  if (platform == Platform::ios) {
    try {
      snapshot.iosGlobal = store.readIosGlobal();
    } catch (const std::exception&) {
    }
    try {
      snapshot.reviewInfo = store.readIosReviewInformation();
    } catch (const std::exception&) {
    }
  }
  if (bundleId) snapshot.pullLast = loadPullLast(stateRoot, *bundleId, cached);
  return snapshot;
}

MetadataTabModel::PullLastEntry MetadataTabModel::loadPullLast(const fs::path& root, const std::string& bundleId,
                                                               const std::optional<PullLastEntry>& previous) {
  const fs::path file = AscPullLastStore::fileURL(root, bundleId);
  std::optional<PullLastEntry::Stamp> stamp;
  std::error_code error;
  const auto status = fs::status(file, error);
  if (!error && fs::exists(status)) {
    PullLastEntry::Stamp fresh;
    std::error_code timeError;
    const auto time = fs::last_write_time(file, timeError);
    if (!timeError) fresh.mtime = static_cast<std::int64_t>(time.time_since_epoch().count());
    std::error_code sizeError;
    const auto size = fs::file_size(file, sizeError);
    if (!sizeError) fresh.size = static_cast<std::int64_t>(size);
    stamp = fresh;
  }
  if (previous && previous->bundle == bundleId && previous->stamp == stamp) return *previous;
  PullLastEntry entry{bundleId, stamp, std::nullopt};
  if (stamp) entry.value = AscPullLastStore::read(root, bundleId);
  return entry;
}

void MetadataTabModel::applySnapshot(Snapshot snapshot) {
  bool changedAny = false;
  changedAny |= storeIfChanged(availableLocales_, std::move(snapshot.availableLocales));
  changedAny |= storeIfChanged(metadata_, std::move(snapshot.metadata));
  changedAny |= storeIfChanged(missingLocale_, snapshot.missingLocale);
  changedAny |= storeIfChanged(loadError_, std::move(snapshot.loadError));
  changedAny |= storeIfChanged(iosGlobal_, std::move(snapshot.iosGlobal));
  changedAny |= storeIfChanged(reviewInfo_, std::move(snapshot.reviewInfo));
  changedAny |= storeIfChanged(loadedPlatform_, std::optional<Platform>(snapshot.platform));
  changedAny |= storeIfChanged(loadedLocale_, std::optional<std::string>(snapshot.locale));
  pullLastEntry_ = snapshot.pullLast;
  changedAny |= storeIfChanged(lastPulled_, snapshot.pullLast ? snapshot.pullLast->value : std::nullopt);
  if (metadata_ && metadata_->ios() && !metadata_->ios()->backfilledFields.empty()) {
    auto& keys = backfilledByLocale_[snapshot.locale];
    for (const auto& key : metadata_->ios()->backfilledFields) keys.insert(key);
    changedAny = true;
  }
  // Editors of the loaded listing take the new files over (a dirty one keeps its text).
  if (metadata_) {
    for (const auto& config : MetadataFieldConfig::fields(snapshot.platform)) {
      if (session(metadataEditKey(snapshot.platform, snapshot.locale, config.key))) listingSession(config);
    }
  }
  for (const auto& [key, field] : sessions_) {
    if (key.starts_with("ios-global-") || key.starts_with("ios-review-")) syncAppWide(key, field);
  }
  refreshDivergences();
  if (changedAny) notify();
}

void MetadataTabModel::setPlatform(Platform platform) {
  if (platform == platform_) return;
  lastLocaleByPlatform_[platform_] = locale_;
  platform_ = platform;
  const auto remembered = lastLocaleByPlatform_.find(platform);
  if (remembered != lastLocaleByPlatform_.end() && !removedLocales_.contains(removedLocaleKey(platform, remembered->second))) {
    locale_ = remembered->second;
  } else {
    locale_ = appLocales(platform, app()).front();
  }
  const auto scaffolded = scaffoldedLocales();
  availableLocales_.assign(scaffolded.begin(), scaffolded.end());
  notify();
}

void MetadataTabModel::setLocale(const std::string& locale) {
  if (locale == locale_) return;
  locale_ = locale;
  notify();
}

// ---- File events ----

void MetadataTabModel::startWatchingFileEvents() {
  if (watcher_.joinable() || !services_->bus) return;
  std::string prefix = app().path;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  auto stream = std::make_shared<EventBus::Stream>(services_->bus->subscribe());
  QPointer<MetadataTabModel> self(this);
  watcher_ = std::jthread([stream, prefix, self](std::stop_token stop) {
    while (auto event = stream->receive(stop)) {
      const auto* file = std::get_if<TWEvent::File>(&event->value);
      if (!file || file->kind != FileEventKind::metadata || !file->path.starts_with(prefix)) continue;
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self] {
            if (self) self->fileEventArrived();
          },
          Qt::QueuedConnection);
    }
  });
}

void MetadataTabModel::stopWatchingFileEvents() {
  if (watcher_.joinable()) {
    watcher_.request_stop();
    watcher_.join();
  }
  reload_->stop();
}

void MetadataTabModel::fileEventArrived() {
  if (watcher_.joinable()) reload_->start();
}

// ---- Divergences ----

void MetadataTabModel::refreshDivergences() {
  std::vector<Divergence> fresh;
  const AppSummary current = app();
  if (displayedPlatform() == Platform::ios && current.iosBundleId && !current.iosBundleId->empty()) {
    fresh = MetadataDivergence::compute(displayedLocale(), metadata_, current.privacyPolicyUrl, lastPulled_,
                                        acknowledged_);
  }
  if (storeIfChanged(divergences_, std::move(fresh))) notify();
}

void MetadataTabModel::keepLocal(const Divergence& divergence) {
  acknowledged_.insert(divergence.ackKey());
  refreshDivergences();
}

void MetadataTabModel::clearBackfilled(const std::optional<std::string>& field, const std::optional<std::string>& locale) {
  const std::string code = locale.value_or(locale_);
  if (field) {
    auto it = backfilledByLocale_.find(code);
    if (it == backfilledByLocale_.end() || !it->second.erase(*field)) return;
  } else {
    auto& keys = backfilledByLocale_[code];
    keys.clear();
  }
  notify();
}

void MetadataTabModel::useAscValue(const Divergence& divergence) {
  if (const auto problem = divergence.adoptionProblem()) {
    toast(static_cast<int>(ToastTone::warn), localized("Could not apply the ASC value"), *problem);
    return;
  }
  if (divergence.field == "privacy_url") {
    savePrivacyUrl(divergence.pulled, [this](std::optional<std::string> failure) {
      if (failure) toast(static_cast<int>(ToastTone::err), localized("Could not apply the ASC value"), *failure);
    });
    return;
  }
  MetadataEditFlow::Request request;
  request.appId = app().id;
  request.platform = Platform::ios;
  request.scope = MetadataEditFlow::Scope::locale;
  request.locale = divergence.locale;
  request.field = divergence.field;
  request.content = divergence.pulled;
  request.force = true;
  request.allowOverLimit = true;  // the store already holds this text
  auto work = [services = services_, request, store = makeStore()](std::stop_token) -> std::optional<std::string> {
    try {
      services->projectLanes->run(request.appId, ProjectLanes::Lane::content(), MetadataEditFlow::laneTimeout,
                                  [&] { return MetadataEditFlow::run(request, store); });
      return std::nullopt;
    } catch (const std::exception& error) {
      return std::string(error.what());
    }
  };
  OffGuiRunner::shared().run<std::optional<std::string>>(
      this, "adopt-" + divergence.id(), std::move(work),
      [this, field = divergence.field, locale = divergence.locale](std::optional<std::string> failure) {
        if (failure) {
          toast(static_cast<int>(ToastTone::err), localized("Could not apply the ASC value"), *failure);
          return;
        }
        clearBackfilled(field, locale);
        load();
      });
}

// ---- Fields ----

MetadataFieldSession* MetadataTabModel::session(const std::string& editKey) const {
  const auto it = sessions_.find(editKey);
  return it == sessions_.end() ? nullptr : it->second;
}

MetadataFieldSession* MetadataTabModel::listingSession(const MetadataFieldConfig& config) {
  const Platform platform = displayedPlatform();
  const std::string locale = displayedLocale();
  const std::string key = metadataEditKey(platform, locale, config.key);
  MetadataFieldSession* found = session(key);
  if (!found) {
    auto writer = [this, platform, locale, field = config.key](const std::string& value,
                                                                const std::optional<std::string>& previous,
                                                                SaveDone done) {
      writeListingField(platform, locale, field, value, previous, std::move(done));
    };
    found = new MetadataFieldSession(key, config.limit, std::move(writer), this);
    sessions_[key] = found;
    if (platform == Platform::ios) {
      connect(found, &MetadataFieldSession::saved, this, [this, field = config.key, locale] {
        clearBackfilled(field, locale);
      });
    }
  }
  if (metadata_ && metadata_->platform() == platform && loadedLocale_ == locale) {
    const MetadataField* source = nullptr;
    if (const auto* android = metadata_->android()) {
      static const MetadataField empty{};
      if (config.key == "title") source = &android->title;
      if (config.key == "short") source = &android->shortDescription;
      if (config.key == "full") source = &android->full;
      if (config.key == "video") source = &android->video;
      if (config.key == "changelog") {
        const auto it = android->changelogs.find("default");
        source = it == android->changelogs.end() ? &empty : &it->second;
      }
    } else if (const auto* ios = metadata_->ios()) {
      const std::map<std::string, const MetadataField*> fields = {
          {"name", &ios->name},
          {"subtitle", &ios->subtitle},
          {"description", &ios->description},
          {"keywords", &ios->keywords},
          {"promotional_text", &ios->promotionalText},
          {"release_notes", &ios->releaseNotes},
          {"support_url", &ios->supportUrl},
          {"marketing_url", &ios->marketingUrl}};
      if (const auto it = fields.find(config.key); it != fields.end()) source = it->second;
    }
    if (source) found->syncFromSource(*source);
  }
  return found;
}

MetadataFieldSession* MetadataTabModel::appWideSession(const MetadataFieldConfig& config, bool reviewInformation) {
  const std::string key = (reviewInformation ? "ios-review-" : "ios-global-") + config.key;
  MetadataFieldSession* found = session(key);
  if (!found) {
    auto writer = [this, reviewInformation, field = config.key](const std::string& value,
                                                                const std::optional<std::string>& previous,
                                                                SaveDone done) {
      if (reviewInformation) {
        writeReviewInformationField(field, value, previous, std::move(done));
      } else {
        writeIosGlobalField(field, value, previous, std::move(done));
      }
    };
    found = new MetadataFieldSession(key, config.limit, std::move(writer), this);
    sessions_[key] = found;
  }
  syncAppWide(key, found);
  return found;
}

void MetadataTabModel::syncAppWide(const std::string& editKey, MetadataFieldSession* field) {
  if (editKey == "ios-global-copyright") {
    if (iosGlobal_) field->syncFromSource(iosGlobal_->copyright);
    return;
  }
  if (!reviewInfo_) return;
  const std::map<std::string, const MetadataField*> fields = {
      {"ios-review-first_name", &reviewInfo_->firstName},
      {"ios-review-last_name", &reviewInfo_->lastName},
      {"ios-review-phone_number", &reviewInfo_->phoneNumber},
      {"ios-review-email_address", &reviewInfo_->emailAddress},
      {"ios-review-demo_account_required", &reviewInfo_->demoAccountRequired},
      {"ios-review-demo_user", &reviewInfo_->demoUser},
      {"ios-review-demo_password", &reviewInfo_->demoPassword},
      {"ios-review-notes", &reviewInfo_->notes}};
  if (const auto it = fields.find(editKey); it != fields.end()) field->syncFromSource(*it->second);
}

std::map<std::string, MetadataTabModel::PendingEdit> MetadataTabModel::pendingEdits() const {
  std::map<std::string, PendingEdit> edits;
  for (const auto& [key, field] : sessions_) {
    if (const auto pending = field->pendingEdit()) edits.emplace(key, *pending);
  }
  return edits;
}

void MetadataTabModel::runEdit(std::string key, std::function<MetadataField()> work, SaveDone done) {
  OffGuiRunner::shared().run<MetadataFieldSession::SaveResult>(
      this, "write-" + key + "-" + std::to_string(++writeCounter_),
      [work = std::move(work)](std::stop_token) -> MetadataFieldSession::SaveResult {
        try {
          return work();
        } catch (const std::exception& error) {
          return asMetadataWriteError(error);
        }
      },
      std::move(done));
}

void MetadataTabModel::writeListingField(Platform platform, const std::string& locale, const std::string& field,
                                         const std::string& content, const std::optional<std::string>& prevHash,
                                         SaveDone done) {
  MetadataEditFlow::Request request;
  request.appId = app().id;
  request.platform = platform;
  request.scope = MetadataEditFlow::Scope::locale;
  request.locale = locale;
  request.field = field;
  request.content = content;
  request.prevHash = prevHash;
  runEdit(metadataEditKey(platform, locale, field),
          [request, store = makeStore()] { return MetadataEditFlow::run(request, store); }, std::move(done));
}

void MetadataTabModel::writeIosGlobalField(const std::string& field, const std::string& content,
                                           const std::optional<std::string>& prevHash, SaveDone done) {
  MetadataEditFlow::Request request;
  request.appId = app().id;
  request.platform = Platform::ios;
  request.scope = MetadataEditFlow::Scope::iosGlobal;
  request.field = field;
  request.content = content;
  request.prevHash = prevHash;
  runEdit("ios-global-" + field, [request, store = makeStore()] { return MetadataEditFlow::run(request, store); },
          std::move(done));
}

void MetadataTabModel::writeReviewInformationField(const std::string& field, const std::string& content,
                                                   const std::optional<std::string>& prevHash, SaveDone done) {
  MetadataEditFlow::Request request;
  request.appId = app().id;
  request.platform = Platform::ios;
  request.scope = MetadataEditFlow::Scope::iosReviewInformation;
  request.field = field;
  request.content = content;
  request.prevHash = prevHash;
  runEdit("ios-review-" + field, [request, store = makeStore()] { return MetadataEditFlow::run(request, store); },
          std::move(done));
}

// ---- Privacy-policy URL ----

std::optional<std::string> MetadataTabModel::privacyUrlProblem(const std::string& trimmed) {
  if (trimmed.empty()) return localized("URL can't be empty — press Cancel to keep the current value.");
  static const std::regex scheme("^https?://");
  if (!std::regex_search(trimmed, scheme)) return localized("URL must start with http:// or https://");
  const std::string rest = trimmed.substr(trimmed.find("://") + 3);
  const std::string host = rest.substr(0, rest.find_first_of("/?#"));
  if (host.empty() || host.find_first_of(" \t") != std::string::npos || host.front() == ':' || host.front() == '@') {
    return localized("URL must name a host after http:// or https://");
  }
  return std::nullopt;
}

void MetadataTabModel::savePrivacyUrl(const std::string& draft,
                                      std::function<void(std::optional<std::string>)> done) {
  std::string value = draft;
  value.erase(0, value.find_first_not_of(" \t"));
  value.erase(value.find_last_not_of(" \t") + 1);
  if (auto problem = privacyUrlProblem(value)) {
    done(std::move(problem));
    return;
  }
  const AppSummary current = app();
  auto work = [services = services_, current, value](std::stop_token) -> std::optional<std::string> {
    try {
      services->projectLanes->run(current.id, ProjectLanes::Lane::content(), MetadataEditFlow::laneTimeout, [&] {
        services->questionnaires->setAnswer(fs::path(current.path), "android",
                                            std::string(QuestionnaireAnswerWrite::privacyPolicyURLKey),
                                            OrderedJSON(value));
      });
      return std::nullopt;
    } catch (const std::exception& error) {
      return describeMetadataPushError(error);
    }
  };
  OffGuiRunner::shared().run<std::optional<std::string>>(
      this, "privacy-url", std::move(work), [this, done = std::move(done)](std::optional<std::string> failure) {
        if (!failure) {
          services_->rescan(true);
          refreshDivergences();
        }
        done(std::move(failure));
      });
}

// ---- Push ----

std::vector<MetadataTabModel::BlockerEntry> MetadataTabModel::pushBlockers(Platform platform,
                                                                           const std::string& locale) const {
  const std::string prefix = platformWord(platform) + "-" + locale + "-";
  const auto& supported = MetadataPushService::pushableKeys(platform);
  std::vector<BlockerEntry> blockers;
  for (const auto& [key, state] : pendingEdits()) {
    if (!key.starts_with(prefix)) continue;
    std::string field = key.substr(prefix.size());
    // The tab edits the default changelog under "changelog"; the store pushes neither.
    if (std::find(supported.begin(), supported.end(), field) == supported.end()) continue;
    blockers.push_back({std::move(field), state});
  }
  std::sort(blockers.begin(), blockers.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  return blockers;
}

std::string MetadataTabModel::describePendingEdit(const BlockerEntry& blocker) {
  const char* state = blocker.state == PendingEdit::saving      ? "still saving"
                      : blocker.state == PendingEdit::overLimit ? "over the limit"
                                                                : "conflict";
  return blocker.key + " (" + localized(state) + ")";
}

std::string MetadataTabModel::describeMetadataPushError(const std::exception& error) {
  if (const auto* agent = dynamic_cast<const AgentError*>(&error)) {
    if (agent->code == AgentError::Code::validationFailed) {
      const auto it = agent->detail.find("findings");
      const auto* findings = it == agent->detail.end() ? nullptr : it->second.arrayValue();
      if (findings && !findings->empty()) {
        const JSONValue* picked = &findings->front();
        for (const auto& finding : *findings) {
          const auto* object = finding.objectValue();
          if (!object) continue;
          const auto severity = object->find("severity");
          if (severity != object->end() && severity->second.stringPointer() &&
              *severity->second.stringPointer() == "blocker") {
            picked = &finding;
            break;
          }
        }
        if (const auto* object = picked->objectValue()) {
          const auto field = object->find("field");
          const auto message = object->find("message");
          if (field != object->end() && message != object->end() && field->second.stringPointer() &&
              message->second.stringPointer()) {
            return *field->second.stringPointer() + ": " + *message->second.stringPointer();
          }
        }
      }
    }
    return agent->message;
  }
  return error.what();
}

void MetadataTabModel::push() {
  if (pushing_) return;
  pushing_ = true;
  notify();
  settlePush(platform_, locale_, 0);
}

void MetadataTabModel::settlePush(Platform platform, std::string locale, int pass) {
  const auto blockers = pushBlockers(platform, locale);
  const bool settling = std::any_of(blockers.begin(), blockers.end(),
                                    [](const auto& blocker) { return blocker.state == PendingEdit::saving; });
  if (settling && pass < pushSettlePasses) {
    QTimer::singleShot(pushSettleStepMs, this,
                       [this, platform, locale = std::move(locale), pass] { settlePush(platform, locale, pass + 1); });
    return;
  }
  if (!blockers.empty()) {
    std::string detail;
    for (const auto& blocker : blockers) detail += (detail.empty() ? "" : ", ") + describePendingEdit(blocker);
    toast(static_cast<int>(ToastTone::warn), localized("Not pushed — fix these fields first"),
          detail + localized(". The push sends what is saved on disk."));
    pushing_ = false;
    notify();
    return;
  }
  runDryRun(platform, std::move(locale));
}

namespace {

struct PushOutcome {
  std::optional<MetadataPushResult> result;
  std::string error;
};

MetadataPushFlow::Request pushRequest(const AppSummary& app, Platform platform, const std::string& locale,
                                      bool dryRun) {
  MetadataPushFlow::Request request;
  request.appId = app.id;
  request.platform = platform;
  request.locale = locale;
  request.dryRun = dryRun;
  request.confirmed = !dryRun;
  return request;
}

}  // namespace

void MetadataTabModel::runDryRun(Platform platform, std::string locale) {
  const AppSummary current = app();
  auto work = [services = services_, request = pushRequest(current, platform, locale, true),
               root = fs::path(current.path)](std::stop_token) {
    PushOutcome outcome;
    try {
      outcome.result = MetadataPushFlow::run(request, *services->metadataPush, *services->metadataPushFlight, root);
    } catch (const std::exception& error) {
      outcome.error = describeMetadataPushError(error);
    }
    return outcome;
  };
  OffGuiRunner::shared().run<PushOutcome>(this, "push", std::move(work),
                                          [this, platform, locale](PushOutcome outcome) {
                                            if (outcome.result) {
                                              storeIfChanged(pushConfirmation_, std::optional<PushConfirmation>(PushConfirmation{
                                                                            outcome.result->fields, locale, platform}));
                                            } else {
                                              toast(static_cast<int>(ToastTone::err),
                                                    localized("Push precheck failed"), outcome.error);
                                            }
                                            pushing_ = false;
                                            notify();
                                          });
}

void MetadataTabModel::cancelPush() {
  if (storeIfChanged(pushConfirmation_, std::optional<PushConfirmation>())) notify();
}

void MetadataTabModel::confirmPush() {
  if (pushing_ || !pushConfirmation_) return;
  const PushConfirmation confirmed = *pushConfirmation_;
  pushConfirmation_.reset();
  pushing_ = true;
  notify();
  const AppSummary current = app();
  auto work = [services = services_, current, confirmed](std::stop_token) {
    PushOutcome outcome;
    try {
      const fs::path root(current.path);
      outcome.result = services->projectLanes->run(
          current.id, ProjectLanes::Lane::content(), MetadataEditFlow::laneTimeout, [&] {
            // What goes out must be what was confirmed: the listing may have changed since.
            auto dryRun = pushRequest(current, confirmed.platform, confirmed.locale, true);
            const auto now = MetadataPushFlow::run(dryRun, *services->metadataPush, *services->metadataPushFlight, root);
            if (now.fields != confirmed.fields) {
              throw std::runtime_error(localized(
                  "The listing changed since you confirmed the push; nothing was sent. Push again to review it."));
            }
            auto live = pushRequest(current, confirmed.platform, confirmed.locale, false);
            live.fields = confirmed.fields;
            return MetadataPushFlow::run(live, *services->metadataPush, *services->metadataPushFlight, root,
                                         services->locks.get());
          });
      if (outcome.result->pushed) {
        if (confirmed.platform == Platform::ios && current.iosBundleId && !current.iosBundleId->empty() &&
            services->ascClient) {
          try {
            services->ascClient->sync(*current.iosBundleId, true);
          } catch (const std::exception&) {
            // The push went out; a stale store state only waits for the next refresh.
          }
        }
        if (services->rescanBox) (*services->rescanBox)();
      }
    } catch (const std::exception& error) {
      outcome.error = describeMetadataPushError(error);
    }
    return outcome;
  };
  OffGuiRunner::shared().run<PushOutcome>(
      this, "push", std::move(work), [this, confirmed, name = current.name](PushOutcome outcome) {
        if (outcome.result) {
          if (confirmed.platform == Platform::ios) clearBackfilled(std::nullopt, confirmed.locale);
          const std::size_t count = outcome.result->fields.size();
          if (outcome.result->pushed) {
            const char* title = confirmed.platform == Platform::ios ? "App Store updated — " : "Play updated — ";
            toast(static_cast<int>(ToastTone::ok), localized(title) + name,
                  localized("pushed ") + fieldCountText(count, " field for ", " fields for ") + confirmed.locale);
          } else {
            toast(static_cast<int>(ToastTone::ok), localized("Dry run complete — ") + name,
                  fieldCountText(count, " field would push for ", " fields would push for ") + confirmed.locale);
          }
        } else {
          toast(static_cast<int>(ToastTone::err), localized("Push failed — ") + name, outcome.error);
        }
        pushing_ = false;
        notify();
      });
}

// ---- Locales ----

void MetadataTabModel::runLocaleOperation(const std::string& failureTitle,
                                          std::function<std::optional<std::string>()> body,
                                          std::function<void(bool)> after) {
  localeBusy_ = true;
  notify();
  auto work = [services = services_, appId = app().id, body = std::move(body)](std::stop_token) {
    try {
      return services->projectLanes->run(appId, ProjectLanes::Lane::content(), MetadataEditFlow::laneTimeout, body);
    } catch (const std::exception& error) {
      return std::optional<std::string>(error.what());
    }
  };
  OffGuiRunner::shared().run<std::optional<std::string>>(
      this, "locale", std::move(work),
      [this, failureTitle, after = std::move(after)](std::optional<std::string> failure) {
        if (failure) {
          toast(static_cast<int>(ToastTone::err), failureTitle, *failure);
          localeBusy_ = false;
          notify();
          return;
        }
        after(true);
        load([this] {
          localeBusy_ = false;
          notify();
        });
      });
}

void MetadataTabModel::scaffoldLocale() {
  if (localeBusy_) return;
  const std::string locale = locale_;
  const Platform platform = platform_;
  const std::string folder = metadataFolder(locale, platform);
  runLocaleOperation(
      localized("Scaffold failed"),
      [store = makeStore(), locale, platform]() -> std::optional<std::string> {
        store.scaffoldLocale(locale, platform);
        return std::nullopt;
      },
      [this, locale, folder](bool) { toast(static_cast<int>(ToastTone::ok), localized("Scaffolded ") + locale, folder); });
}

void MetadataTabModel::addLocale(const std::string& code, Platform platform) {
  if (localeBusy_) return;
  runLocaleOperation(
      localized("Could not add locale"),
      [store = makeStore(), code, platform]() -> std::optional<std::string> {
        store.scaffoldLocale(code, platform);
        return std::nullopt;
      },
      [this, code, platform](bool) {
        if (platform != platform_) return;
        locale_ = platform == Platform::ios ? LocaleMap::canonical(code) : code;
        removedLocales_.erase(removedLocaleKey(platform, locale_));
        notify();
      });
}

void MetadataTabModel::deleteLocale(const std::string& code, Platform platform) {
  if (localeBusy_) return;
  runLocaleOperation(
      localized("Delete failed"),
      [store = makeStore(), code, platform]() -> std::optional<std::string> {
        const fs::path folder = store.localeDirectory(code, platform);
        std::error_code error;
        if (!fs::exists(fs::symlink_status(folder, error))) {
          throw MetadataError::notFound("locale '" + code + "' has no metadata directory");
        }
        if (!fs::is_directory(fs::symlink_status(folder, error))) {
          throw MetadataError::badRequest("'" + folder.string() + "' is not a directory");
        }
        Trash::moveToTrash(folder);
        return std::nullopt;
      },
      [this, code, platform](bool) {
        removedLocales_.insert(removedLocaleKey(platform, code));
        if (platform == platform_ && code == locale_) {
          std::string replacement = "en-US";
          for (const auto& candidate : availableLocales_) {
            if (candidate != code && !removedLocales_.contains(removedLocaleKey(platform, candidate))) {
              replacement = candidate;
              break;
            }
          }
          locale_ = replacement;
        }
        notify();
      });
}

void MetadataTabModel::toast(int tone, const std::string& title, const std::optional<std::string>& detail) const {
  if (services_->toasts) services_->toasts->show(static_cast<ToastTone>(tone), title, detail);
}

}  // namespace tw
