#include "Tidewell/Window/Screens/Questionnaires/QuestionnairesTabModel.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <utility>

#include "TWCore/EventBus.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWDomain/Gateway/AgentContext.hpp"
#include "TWDomain/ProjectLanes.hpp"
#include "TWDomain/Questionnaires/AnswersIO.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Screens/AppDetail/AppDetailModel.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

std::string platformText(Platform platform) { return platform == Platform::ios ? "ios" : "android"; }

template <class T>
bool storeIfChanged(T& field, T value) {
  if (field == value) return false;
  field = std::move(value);
  return true;
}

// A service call's outcome carried back to the GUI thread: the value, or the error's text.
template <class T>
struct Outcome {
  std::optional<T> value;
  std::string error;
};

template <class T, class Work>
Outcome<T> attempt(Work&& work) {
  try {
    return {std::optional<T>(work()), {}};
  } catch (const std::exception& error) {
    return {std::nullopt, error.what()};
  } catch (...) {
    return {std::nullopt, localized("The operation couldn't be completed.")};
  }
}

std::string trimmedSpaces(const std::string& text) {
  // Horizontal white space only: spaces, no-break spaces and tabs; line breaks stay.
  auto isSpace = [](const std::string& s, std::size_t at, std::size_t& width) {
    if (s[at] == ' ' || s[at] == '\t') return (width = 1), true;
    if (s.compare(at, 2, "\xc2\xa0") == 0) return (width = 2), true;
    if (s.compare(at, 3, "\xe3\x80\x80") == 0 || s.compare(at, 3, "\xe2\x80\x80") == 0) return (width = 3), true;
    return false;
  };
  std::size_t begin = 0;
  std::size_t width = 0;
  while (begin < text.size() && isSpace(text, begin, width)) begin += width;
  std::size_t end = text.size();
  while (end > begin) {
    if (text[end - 1] == ' ' || text[end - 1] == '\t') {
      --end;
    } else if (end - begin >= 2 && text.compare(end - 2, 2, "\xc2\xa0") == 0) {
      end -= 2;
    } else {
      break;
    }
  }
  return text.substr(begin, end - begin);
}

}  // namespace

QuestionnairesTabModel::QuestionnairesTabModel(std::shared_ptr<AppServices> services, AppSummary initialApp,
                                               std::optional<Platform> platform, QObject* parent)
    : QObject(parent), services_(std::move(services)), initialApp_(std::move(initialApp)) {
  platform_ = platform.value_or(defaultPlatform(initialApp_, StoreTargets::both));
  debounce_ = new QTimer(this);
  debounce_->setSingleShot(true);
  debounce_->setInterval(watchDebounceMs);
  connect(debounce_, &QTimer::timeout, this, [this] {
    if (storeIfChanged(strictResult_, std::optional<AnswersValidationResult>())) notify();
    refresh();
  });
}

QuestionnairesTabModel::~QuestionnairesTabModel() { stopWatchingAnswerFiles(); }

// ---- Derived values ----

AppSummary QuestionnairesTabModel::app() const {
  if (const auto scan = services_->scan()) {
    for (const auto& entry : scan->apps) {
      if (entry.id == initialApp_.id) return entry;
    }
  }
  return initialApp_;
}

bool QuestionnairesTabModel::missingPreferredAccount() const {
  if (platform_ == Platform::ios) return false;
  const auto config = services_->config();
  const std::string account = config ? config->google.preferredAccount.value_or("") : "";
  return trimmedSpaces(account).empty();
}

std::string QuestionnairesTabModel::codingAgentName() const {
  const auto config = services_->config();
  return config && config->effectiveCodingAgent() == "codex" ? "Codex" : "Claude";
}

std::optional<OrderedJSON> QuestionnairesTabModel::answerValue(std::string_view path) const {
  if (!state_) return std::nullopt;
  const OrderedJSON* current = &state_->answers;
  std::size_t start = 0;
  while (current && start <= path.size()) {
    const std::size_t dot = std::min(path.find('.', start), path.size());
    const std::string_view piece = path.substr(start, dot - start);
    start = dot + 1;
    if (piece.empty()) continue;
    current = current->value(piece);  // none for anything but an object
  }
  if (!current) return std::nullopt;
  return *current;
}

std::string QuestionnairesTabModel::fillAllFeature() const {
  return platform_ == Platform::ios ? "fill_all_questionnaires_ios" : "fill_all_questionnaires_android";
}

bool QuestionnairesTabModel::hasSectionForm(const QuestionnaireSection& section) const {
  if (platform_ == Platform::ios) return section.id == "age_rating" || section.id == "export_compliance";
  return section.id == "data_safety";
}

// ---- Flags ----

void QuestionnairesTabModel::setPlatform(Platform platform) {
  if (storeIfChanged(platform_, platform)) notify();
}
void QuestionnairesTabModel::setGuideSection(std::optional<QuestionnaireSection> section) {
  if (storeIfChanged(guideSection_, std::move(section))) notify();
}
void QuestionnairesTabModel::setDataSafetyOpen(bool open) {
  if (storeIfChanged(dataSafetyOpen_, open)) notify();
}
void QuestionnairesTabModel::setAgeRatingOpen(bool open) {
  if (storeIfChanged(ageRatingOpen_, open)) notify();
}
void QuestionnairesTabModel::setExportComplianceOpen(bool open) {
  if (storeIfChanged(exportComplianceOpen_, open)) notify();
}
void QuestionnairesTabModel::setShowImportOverwriteConfirm(bool show) {
  if (storeIfChanged(showImportOverwriteConfirm_, show)) notify();
}
void QuestionnairesTabModel::setShowReanalyzeConfirm(bool show) {
  if (storeIfChanged(showReanalyzeConfirm_, show)) notify();
}

// ---- Loading ----

void QuestionnairesTabModel::switchPlatform(Platform platform) {
  if (platform == platform_) return;
  platform_ = platform;
  ++platformGeneration_;
  state_.reset();
  strictResult_.reset();
  initError_.reset();
  loadError_.reset();
  notify();
}

std::string QuestionnairesTabModel::nextKey(const char* prefix) { return prefix + std::to_string(++requests_); }

void QuestionnairesTabModel::refresh(Done done) {
  const std::int64_t generation = platformGeneration_;
  const Platform platform = platform_;
  reload(generation, platform, [this, generation, done = std::move(done)]() mutable {
    if (platform_ != Platform::ios || platformGeneration_ != generation) {
      if (done) done();
      return;
    }
    refreshIos(generation, std::move(done));
  });
}

void QuestionnairesTabModel::reload(std::int64_t generation, Platform platform, Done done) {
  auto work = [service = services_->questionnaires, folder = fs::path(app().path),
               word = platformText(platform)](std::stop_token) {
    return attempt<QuestionnaireStateSnapshot>([&] { return service->snapshot(folder, word); });
  };
  OffGuiRunner::shared().run<Outcome<QuestionnaireStateSnapshot>>(
      this, nextKey("load-"), std::move(work),
      [this, generation, done = std::move(done)](Outcome<QuestionnaireStateSnapshot> outcome) {
        if (platformGeneration_ == generation) {
          if (outcome.value) {
            state_ = std::move(outcome.value);
            loadError_.reset();
          } else {
            loadError_ = outcome.error;
          }
          notify();
        }
        if (done) done();
      });
}

void QuestionnairesTabModel::refreshIos(std::int64_t generation, Done done) {
  struct IosRead {
    bool keyPresent = false;
    std::vector<std::string> inferred;
  };
  const AppSummary current = app();
  auto work = [services = services_, current](std::stop_token) {
    IosRead read;
    read.keyPresent = services->ascClient && services->ascClient->isKeyConfigured();
    if (!current.iosBundleId || current.iosBundleId->empty()) return read;
    try {
      const auto cached = services->ascClient ? services->ascClient->cachedState(*current.iosBundleId) : std::nullopt;
      read.inferred = services->projectLanes->run(
          current.id, ProjectLanes::Lane::content(), std::chrono::milliseconds(reconcileLaneMs), [&] {
            return services->questionnaires->reconcileSubmissions(fs::path(current.path), cached,
                                                                 std::chrono::system_clock::now());
          });
    } catch (...) {
      // A busy lane or an unreadable state file leaves the loaded state as it is.
    }
    return read;
  };
  OffGuiRunner::shared().run<IosRead>(this, nextKey("ios-"), std::move(work),
                                      [this, generation, done = std::move(done)](IosRead read) mutable {
                                        if (storeIfChanged(ascKeyPresent_, read.keyPresent)) notify();
                                        if (read.inferred.empty()) {
                                          if (done) done();
                                          return;
                                        }
                                        reload(generation, Platform::ios, std::move(done));
                                      });
}

// ---- Answers ----

void QuestionnairesTabModel::saveAnswer(const std::string& path, OrderedJSON value, Saved done) {
  const std::int64_t generation = platformGeneration_;
  const AppSummary current = app();
  auto work = [services = services_, current, word = platformText(platform_), path,
               value = std::move(value)](std::stop_token) {
    return attempt<QuestionnaireStateSnapshot>([&] {
      return services->projectLanes->run(current.id, ProjectLanes::Lane::content(),
                                         std::chrono::milliseconds(writeLaneMs), [&] {
                                           return services->questionnaires->setAnswer(fs::path(current.path), word,
                                                                                      path, value);
                                         });
    });
  };
  OffGuiRunner::shared().run<Outcome<QuestionnaireStateSnapshot>>(
      this, nextKey("save-"), std::move(work),
      [this, generation, path, done = std::move(done)](Outcome<QuestionnaireStateSnapshot> outcome) {
        if (!outcome.value) {
          toast(static_cast<int>(ToastTone::err), localized("Could not save ") + path, outcome.error);
          if (done) done(false);
          return;
        }
        if (platformGeneration_ == generation) {
          state_ = std::move(outcome.value);
          strictResult_.reset();
          notify();
        }
        if (done) done(true);
      });
}

// ---- The answers-file watch ----

void QuestionnairesTabModel::startWatchingAnswerFiles() {
  if (watcher_.joinable() || !services_->bus) return;
  std::string prefix = app().path;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  auto stream = std::make_shared<EventBus::Stream>(services_->bus->subscribe());
  QPointer<QuestionnairesTabModel> self(this);
  watcher_ = std::jthread([stream, prefix, self](std::stop_token stop) {
    while (auto event = stream->receive(stop)) {
      const auto* file = std::get_if<TWEvent::File>(&event->value);
      if (!file || file->kind != FileEventKind::answers || !file->path.starts_with(prefix)) continue;
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self] {
            if (self) self->answersFileChanged();
          },
          Qt::QueuedConnection);
    }
  });
}

void QuestionnairesTabModel::stopWatchingAnswerFiles() {
  if (watcher_.joinable()) {
    watcher_.request_stop();
    watcher_.join();
  }
  debounce_->stop();
}

void QuestionnairesTabModel::answersFileChanged() {
  if (watcher_.joinable()) debounce_->start();
}

// ---- Operations ----

void QuestionnairesTabModel::validate(Done done) {
  if (validating_) return;
  validating_ = true;
  notify();
  const std::int64_t generation = platformGeneration_;
  auto work = [service = services_->questionnaires, folder = fs::path(app().path),
               word = platformText(platform_)](std::stop_token) {
    return attempt<AnswersValidationResult>([&] { return service->validate(folder, word); });
  };
  OffGuiRunner::shared().run<Outcome<AnswersValidationResult>>(
      this, nextKey("validate-"), std::move(work),
      [this, generation, done = std::move(done)](Outcome<AnswersValidationResult> outcome) {
        if (outcome.value) {
          if (platformGeneration_ == generation) storeIfChanged(strictResult_, std::move(outcome.value));
        } else {
          toast(static_cast<int>(ToastTone::err), localized("Validate failed"), outcome.error);
        }
        validating_ = false;
        notify();
        if (done) done();
      });
}

void QuestionnairesTabModel::markSubmission(const std::string& sectionId, bool unmark, Done done) {
  if (submitPending_.contains(sectionId)) return;
  submitPending_.insert(sectionId);
  notify();
  const AppSummary current = app();
  auto work = [services = services_, current, word = platformText(platform_), sectionId, unmark](std::stop_token) {
    return attempt<bool>([&] {
      services->projectLanes->run(current.id, ProjectLanes::Lane::content(), std::chrono::milliseconds(writeLaneMs),
                                  [&] {
                                    services->questionnaires->markSubmitted(fs::path(current.path), word, sectionId,
                                                                            unmark ? "drafting" : "submitted",
                                                                            std::chrono::system_clock::now());
                                  });
      return true;
    });
  };
  OffGuiRunner::shared().run<Outcome<bool>>(
      this, nextKey("mark-"), std::move(work), [this, sectionId, done = std::move(done)](Outcome<bool> outcome) mutable {
        auto finish = [this, sectionId, done = std::move(done)] {
          submitPending_.erase(sectionId);
          notify();
          if (done) done();
        };
        if (!outcome.value) {
          toast(static_cast<int>(ToastTone::err), localized("Could not update submission marker"), outcome.error);
          finish();
          return;
        }
        refresh(std::move(finish));
      });
}

void QuestionnairesTabModel::createFromTemplate(Done done) { createFromTemplate(false, std::move(done)); }

void QuestionnairesTabModel::createFromTemplateAndFill(Done done) { createFromTemplate(true, std::move(done)); }

void QuestionnairesTabModel::createFromTemplate(bool fill, Done done) {
  if (initializing_) return;
  initializing_ = true;
  initError_.reset();
  notify();
  const AppSummary current = app();
  const std::string feature = fillAllFeature();
  auto work = [services = services_, current, word = platformText(platform_)](std::stop_token) {
    return attempt<bool>([&] {
      services->projectLanes->run(current.id, ProjectLanes::Lane::content(), std::chrono::milliseconds(writeLaneMs),
                                  [&] {
                                    services->questionnaires->initFromArchetype(fs::path(current.path), word,
                                                                                "utility_app", false);
                                  });
      return true;
    });
  };
  OffGuiRunner::shared().run<Outcome<bool>>(
      this, nextKey("template-"), std::move(work),
      [this, fill, feature, done = std::move(done)](Outcome<bool> outcome) mutable {
        if (!outcome.value) {
          initError_ = outcome.error;
          initializing_ = false;
          notify();
          if (done) done();
          return;
        }
        refresh([this, fill, feature, done = std::move(done)] {
          if (fill) startAgentFill(feature);
          initializing_ = false;
          notify();
          if (done) done();
        });
      });
}

std::string QuestionnairesTabModel::importSummary(const AscImportReport& report) {
  auto joined = [](const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
  };
  std::string detail = localized("filled: ") + (report.applied.empty() ? localized("nothing new") : joined(report.applied));
  if (!report.skipped.empty()) detail += " \u00b7 " + localized("kept: ") + joined(report.skipped);
  if (!report.notes.empty()) {
    for (const auto& note : report.notes) detail += "\n" + note;
  }
  return detail;
}

void QuestionnairesTabModel::importFromAppStoreConnect(bool overwrite, Done done) {
  if (importing_) return;
  importing_ = true;
  notify();
  const AppSummary current = app();
  auto work = [services = services_, current, overwrite](std::stop_token) {
    return attempt<AscImportReport>([&] {
      return services->projectLanes->run(current.id, ProjectLanes::Lane::content(),
                                         std::chrono::milliseconds(importLaneMs), [&] {
                                           return services->questionnaires->importFromAppStoreConnect(
                                               fs::path(current.path), overwrite, std::chrono::system_clock::now());
                                         });
    });
  };
  OffGuiRunner::shared().run<Outcome<AscImportReport>>(
      this, nextKey("import-"), std::move(work),
      [this, overwrite, done = std::move(done)](Outcome<AscImportReport> outcome) mutable {
        if (!outcome.value) {
          toast(static_cast<int>(ToastTone::err), localized("Import from ASC failed"), outcome.error);
          importing_ = false;
          notify();
          if (done) done();
          return;
        }
        if (storeIfChanged(strictResult_, std::optional<AnswersValidationResult>())) notify();
        refresh([this, overwrite, report = *outcome.value, done = std::move(done)] {
          toast(static_cast<int>(report.applied.empty() ? ToastTone::warn : ToastTone::ok),
                report.created ? localized("ios-answers.json created from App Store Connect")
                               : localized("Imported from App Store Connect"),
                importSummary(report));
          if (!overwrite && !report.skipped.empty()) {
            importSkipped_ = report.skipped;
            showImportOverwriteConfirm_ = true;
          }
          importing_ = false;
          notify();
          if (done) done();
        });
      });
}

void QuestionnairesTabModel::startAgentFill(const std::string& feature, Done done) {
  startHandoff(feature, {}, std::move(done));
}

void QuestionnairesTabModel::fillViaChrome(Done done) {
  JSONValue::Object params;
  params.emplace("platform", JSONValue(platformText(platform_)));
  startHandoff("questionnaire_fill_chrome", std::move(params), std::move(done));
}

void QuestionnairesTabModel::startHandoff(const std::string& feature, JSONValue::Object params, Done done) {
  if (injecting_.contains(feature)) return;
  injecting_.insert(feature);
  notify();
  const AppSummary current = app();
  auto work = [services = services_, current, feature, params = std::move(params)](std::stop_token) {
    return attempt<bool>([&] {
      if (!services->handoffs) throw std::runtime_error(localized("The agent hand-off is not available."));
      HandoffService::Request request;
      request.appId = current.id;
      request.portfolio = false;
      request.feature = feature;
      request.params = params;
      request.inject = true;
      request.openPanel = true;
      request.restart = false;
      request.evict = true;
      services->handoffs->start(request, current, fs::path(current.path), AgentContext::gui());
      return true;
    });
  };
  OffGuiRunner::shared().run<Outcome<bool>>(this, nextKey("handoff-"), std::move(work),
                                            [this, feature, done = std::move(done)](Outcome<bool> outcome) {
                                              if (!outcome.value) {
                                                toast(static_cast<int>(ToastTone::warn),
                                                      localized("Could not inject prompt"), outcome.error);
                                              }
                                              injecting_.erase(feature);
                                              notify();
                                              if (done) done();
                                            });
}

void QuestionnairesTabModel::runSectionAction(const QuestionnaireSection& section) {
  if (platform_ == Platform::ios && section.id == "age_rating") return setAgeRatingOpen(true);
  if (platform_ == Platform::ios && section.id == "export_compliance") return setExportComplianceOpen(true);
  if (platform_ == Platform::android && section.id == "data_safety") return setDataSafetyOpen(true);
  if (section.feature) startAgentFill(*section.feature);
}

void QuestionnairesTabModel::toast(int tone, const std::string& title, const std::optional<std::string>& detail) const {
  if (services_->toasts) services_->toasts->show(static_cast<ToastTone>(tone), title, detail);
}

}  // namespace tw
