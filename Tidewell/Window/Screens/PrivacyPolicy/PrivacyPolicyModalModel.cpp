#include "Tidewell/Window/Screens/PrivacyPolicy/PrivacyPolicyModalModel.hpp"

#include <QUrl>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "TWCore/Brand.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Privacy/PrivacyMarkerStore.hpp"
#include "TWDomain/Privacy/PrivacyPolicyGenerator.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

using PrivacyAgent = PrivacyPolicyModalModel::Agent;

HandoffService::Request privacyRequest(const AppSummary& app, const std::string& locale) {
  HandoffService::Request request;
  request.appId = app.id;
  request.portfolio = false;
  request.feature = PrivacyPolicyModalModel::feature;
  request.params["locale"] = JSONValue(locale);
  request.inject = true;
  request.openPanel = true;
  request.restart = false;
  request.evict = true;
  return request;
}

std::string privacyStoppedText(PrivacyAgent agent) {
  const bool codex = agent == PrivacyAgent::codex;
  const std::string shortName = codex ? "Codex" : "Claude";
  const std::string product = codex ? "Codex" : "Claude Code";
  return localized("The ") + shortName + localized(" session stopped before writing the policy — open the ") +
         shortName + localized(" panel to see why (for example, ") + product +
         localized(" isn't signed in), then try again or paste the policy yourself.");
}

std::string publishCodeText(const PublishError& error, const std::string& noPagesRepo) {
  if (error.code == "no_pages_repo") return noPagesRepo;
  static const std::map<std::string, const char*> texts = {
      {"no_repo", "GitHub Pages repo path doesn't exist on disk."},
      {"not_a_git_repo", "GitHub Pages directory isn't a git repo."},
      {"no_remote", "GitHub Pages repo has no 'origin' remote configured."},
      {"dirty_tree", "GitHub Pages repo has uncommitted changes — please clean it up first."},
      {"rebase_conflict", "Couldn't fast-forward against origin — the repo has diverging local commits."},
      {"push_failed", "git push was rejected. Pull and try again, or push manually once."},
  };
  if (error.code == "slug_collision")
    return localized("Another ") + std::string(Brand::displayName) +
           localized(" project already publishes a policy at this slug.");
  if (const auto found = texts.find(error.code); found != texts.end()) return localized(found->second);
  return error.message;
}

std::string privacyTrimmed(const std::string& text) { return trimmingWhitespaceAndNewlines(text); }

}  // namespace

// ---- Free helpers of the views ----

std::string localeDisplayName(const std::optional<std::string>& code) {
  if (!code || code->empty()) return localized("the active locale");
  static const std::map<std::string, const char*> names = {
      {"en", "English"},         {"en-US", "English"},
      {"en-GB", "English (UK)"}, {"ko", "Korean"},
      {"ko-KR", "Korean"},       {"ja", "Japanese"},
      {"ja-JP", "Japanese"},     {"zh-CN", "Simplified Chinese"},
      {"zh-Hans", "Simplified Chinese"}, {"zh-TW", "Traditional Chinese"},
      {"zh-Hant", "Traditional Chinese"}, {"es", "Spanish"},
      {"es-ES", "Spanish"},      {"es-MX", "Mexican Spanish"},
      {"fr", "French"},          {"fr-FR", "French"},
      {"fr-CA", "Canadian French"}, {"de", "German"},
      {"de-DE", "German"},       {"it", "Italian"},
      {"it-IT", "Italian"},      {"pt-BR", "Brazilian Portuguese"},
      {"pt-PT", "European Portuguese"}, {"ru", "Russian"},
      {"ru-RU", "Russian"},
  };
  const auto found = names.find(*code);
  return found == names.end() ? *code : localized(found->second);
}

std::string pagesHostLabel(const std::optional<std::string>& address) {
  std::string text = address ? trimmingWhitespaceAndNewlines(*address) : std::string();
  if (!text.empty() && text.back() == '/') text.pop_back();
  if (text.empty()) return "GitHub Pages";
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  if (url.isValid() && !url.host().isEmpty()) return url.host().toStdString();
  return text;
}

std::string PrivacyPolicyModalModel::errorText(const std::exception& error) {
  if (const auto* privacy = dynamic_cast<const PrivacyServiceError*>(&error)) {
    if (privacy->kind == PrivacyServiceError::Kind::publish && privacy->publishError) {
      const PrivacyServiceError noRepo(PrivacyServiceError::Kind::noPagesRepo, "");
      return publishCodeText(*privacy->publishError, noRepo.errorDescription());
    }
    return privacy->errorDescription();
  }
  if (const auto* publish = dynamic_cast<const PublishError*>(&error)) {
    const PrivacyServiceError noRepo(PrivacyServiceError::Kind::noPagesRepo, "");
    return publishCodeText(*publish, noRepo.errorDescription());
  }
  return error.what();
}

// ---- Live services ----

PrivacyPolicyModalModel::Deps PrivacyPolicyModalModel::liveDeps(const std::shared_ptr<AppServices>& services,
                                                                OffGui offGui, WindowScheduler schedule) {
  std::weak_ptr<AppServices> weak = services;
  const auto held = [weak] {
    auto services = weak.lock();
    if (!services) throw std::runtime_error(localized("the window is closing"));
    return services;
  };
  const auto privacy = [held] {
    auto service = held()->privacyService;
    if (!service) throw std::runtime_error(localized("the privacy service is not running"));
    return service;
  };
  Deps deps;
  deps.generate = [privacy](const fs::path& root, const std::string& appId, const PrivacyGenerateRequest& request) {
    return privacy()->generate(root, appId, request);
  };
  deps.publish = [privacy](const fs::path& root, const std::string& appId, const std::string& markdown, bool dryRun) {
    return privacy()->publish(root, appId, markdown, dryRun);
  };
  deps.readMarker = [](const fs::path& root) -> std::optional<std::string> {
    const auto marker = PrivacyMarkerStore::read(root);
    if (!marker) return std::nullopt;
    return marker->markdown;
  };
  deps.clearMarker = [](const fs::path& root) { PrivacyMarkerStore::clear(root); };
  deps.startHandoff = [held](const HandoffService::Request& request, const AppSummary& app, const fs::path& root) {
    return held()->startHandoff(request, app, root).agent;
  };
  deps.recentStart = [held](const fs::path& root) -> std::optional<HandoffService::Clock::time_point> {
    const auto services = held();
    if (!services->handoffs) return std::nullopt;
    const auto entry = services->handoffs->recentStart(feature, {}, root);
    if (!entry) return std::nullopt;
    return entry->startedAt;
  };
  deps.sessionStatus = [weak](Agent agent, const std::string& appId) -> std::optional<SessionStatus> {
    const auto services = weak.lock();
    if (!services) return std::nullopt;
    const auto& registry = agent == Agent::codex ? services->codexRegistry : services->claudeRegistry;
    if (!registry) return std::nullopt;
    const auto status = registry->status(appId);
    if (!status) return std::nullopt;
    return SessionStatus{status->running, status->pendingRequests};
  };
  deps.toast = [weak](ToastTone tone, const std::string& title, const std::optional<std::string>& detail) {
    if (const auto services = weak.lock(); services && services->toasts) services->toasts->show(tone, title, detail);
  };
  deps.rescan = [weak] {
    if (const auto services = weak.lock()) services->rescan(true);
  };
  deps.offGui = std::move(offGui);
  deps.schedule = std::move(schedule);
  if (const auto config = services ? services->config() : std::nullopt) deps.codingAgent = config->effectiveCodingAgent();
  return deps;
}

// ---- The model ----

PrivacyPolicyModalModel::PrivacyPolicyModalModel(Deps deps, AppSummary app, std::string locale)
    : deps_(std::move(deps)), app_(std::move(app)), locale_(std::move(locale)), root_(app_.path) {
  agent_ = deps_.codingAgent == std::optional<std::string>("codex") ? Agent::codex : Agent::claude;
  intro_ = app_.description.value_or("");
  if (PrivacyPolicyGenerator::isSupportedLocale(locale_)) {
    phase_ = Phase::deterministicIntro;
  } else {
    startAgent();
  }
}

PrivacyPolicyModalModel::~PrivacyPolicyModalModel() = default;

std::uint64_t PrivacyPolicyModalModel::addObserver(Observer observer) {
  observers_.emplace(nextObserver_, std::move(observer));
  return nextObserver_++;
}

void PrivacyPolicyModalModel::removeObserver(std::uint64_t token) { observers_.erase(token); }

void PrivacyPolicyModalModel::notify() {
  std::vector<std::uint64_t> tokens;
  for (const auto& entry : observers_) tokens.push_back(entry.first);
  for (const auto token : tokens) {
    const auto found = observers_.find(token);
    if (found == observers_.end()) continue;
    const Observer observer = found->second;
    observer();
  }
}

void PrivacyPolicyModalModel::setPhase(Phase phase) { set(phase_, phase); }
void PrivacyPolicyModalModel::setIntro(std::string intro) { set(intro_, std::move(intro)); }
void PrivacyPolicyModalModel::setManualText(std::string text) { set(manualText_, std::move(text)); }
void PrivacyPolicyModalModel::setEditedMarkdown(std::string markdown) { set(editedMarkdown_, std::move(markdown)); }

std::string PrivacyPolicyModalModel::currentMarkdown() const {
  if (phase_ == Phase::ready || phase_ == Phase::publishing || phase_ == Phase::done) return editedMarkdown_;
  if (phase_ == Phase::error && !editedMarkdown_.empty()) return editedMarkdown_;
  const std::string pasted = privacyTrimmed(manualText_);
  return pasted.empty() ? capturedMarkdown_ : pasted;
}

void PrivacyPolicyModalModel::showError(std::string text) {
  set(errorText_, std::optional<std::string>(std::move(text)));
  setPhase(Phase::error);
}

// ---- The agent road ----

void PrivacyPolicyModalModel::startAgent() {
  setPhase(Phase::injecting);
  set(errorText_, std::optional<std::string>());
  startElapsedTimer();
  std::weak_ptr<int> life = life_;
  deps_.offGui([this, life, app = app_, locale = locale_, root = root_, startHandoff = deps_.startHandoff,
                recentStart = deps_.recentStart](std::stop_token) -> std::function<void()> {
    std::optional<Agent> used;
    std::optional<HandoffService::Clock::time_point> started;
    std::string failure;
    try {
      used = startHandoff(privacyRequest(app, locale), app, root);
      try {
        started = recentStart(root);
      } catch (const std::exception&) {
        started.reset();  // no record: close leaves the marker files alone
      }
    } catch (const std::exception& error) {
      failure = errorText(error);
    }
    return [this, life, used, started, failure] {
      if (life.expired()) return;
      if (!used) {
        if (!closed_) showError(failure);
        return;
      }
      set(agent_, *used);
      myStart_ = started;
      if (closed_) return;
      setPhase(Phase::waiting);
      startPolling();
      startLivenessWatch();
    };
  });
}

void PrivacyPolicyModalModel::startElapsedTimer() {
  set(elapsedSec_, 0);
  const std::uint64_t generation = ++tickGeneration_;
  tick(generation, 1);
}

void PrivacyPolicyModalModel::tick(std::uint64_t generation, int value) {
  std::weak_ptr<int> life = life_;
  deps_.schedule(std::chrono::duration_cast<std::chrono::milliseconds>(tickInterval), [this, life, generation, value] {
    if (life.expired() || generation != tickGeneration_) return;
    if (phase_ != Phase::injecting && phase_ != Phase::waiting) return;
    set(elapsedSec_, value);
    tick(generation, value + 1);
  });
}

void PrivacyPolicyModalModel::startPolling() {
  const std::uint64_t generation = ++pollGeneration_;
  poll(generation, deps_.now() + pollTimeout);
}

void PrivacyPolicyModalModel::poll(std::uint64_t generation, std::chrono::steady_clock::time_point deadline) {
  std::weak_ptr<int> life = life_;
  deps_.offGui([this, life, generation, deadline, root = root_,
                readMarker = deps_.readMarker](std::stop_token) -> std::function<void()> {
    std::optional<std::string> markdown;
    try {
      markdown = readMarker(root);
    } catch (const std::exception&) {
      markdown.reset();  // half written: read again next time
    }
    return [this, life, generation, deadline, markdown = std::move(markdown)] {
      if (life.expired() || generation != pollGeneration_ || phase_ != Phase::waiting) return;
      if (markdown && !markdown->empty()) return acceptMarkdown(*markdown);
      const auto left = deadline - deps_.now();
      if (left <= std::chrono::steady_clock::duration::zero()) {
        ++pollGeneration_;
        return showError(localized("Timed out waiting for the privacy-policy skill — paste the markdown below instead."));
      }
      const auto pause = std::chrono::ceil<std::chrono::milliseconds>(
          std::min<std::chrono::steady_clock::duration>(left, pollInterval));
      deps_.schedule(pause, [this, life, generation, deadline] {
        if (!life.expired() && generation == pollGeneration_) poll(generation, deadline);
      });
    };
  });
}

void PrivacyPolicyModalModel::startLivenessWatch() {
  const std::uint64_t generation = ++livenessGeneration_;
  checkSession(generation, agent_, false);
}

void PrivacyPolicyModalModel::checkSession(std::uint64_t generation, Agent agent, bool missedOnce) {
  std::weak_ptr<int> life = life_;
  deps_.schedule(std::chrono::duration_cast<std::chrono::milliseconds>(sessionCheckInterval),
                 [this, life, generation, agent, missedOnce] {
                   if (life.expired() || generation != livenessGeneration_ || phase_ != Phase::waiting) return;
                   // An in-memory lookup in the registry: cheap enough for the GUI thread.
                   const auto status = deps_.sessionStatus ? deps_.sessionStatus(agent, app_.id) : std::nullopt;
                   if (status && status->running) {
                     set(agentNeedsAnswer_, status->pendingRequests > 0);
                     return checkSession(generation, agent, false);
                   }
                   set(agentNeedsAnswer_, false);
                   if (!missedOnce) return checkSession(generation, agent, true);
                   ++pollGeneration_;
                   showError(privacyStoppedText(agent_));
                 });
}

void PrivacyPolicyModalModel::useManualPaste() {
  ++pollGeneration_;
  setPhase(Phase::manual);
}

// ---- The template and paste roads ----

void PrivacyPolicyModalModel::generateDeterministic() {
  if (generating_) return;
  set(generating_, true);
  PrivacyGenerateRequest request;
  request.introParagraph = intro_;
  request.locale = locale_;
  std::weak_ptr<int> life = life_;
  deps_.offGui([this, life, request, root = root_, appId = app_.id,
                generate = deps_.generate](std::stop_token) -> std::function<void()> {
    std::optional<std::string> markdown;
    std::string failure;
    try {
      markdown = generate(root, appId, request).markdown;
    } catch (const std::exception& error) {
      failure = errorText(error);
    }
    return [this, life, markdown, failure] {
      if (life.expired()) return;
      if (!markdown) {
        showError(failure);
        return set(generating_, false);
      }
      acceptMarkdown(*markdown, [this, life] {
        if (!life.expired()) set(generating_, false);
      });
    };
  });
}

void PrivacyPolicyModalModel::previewManual() {
  const std::string text = privacyTrimmed(manualText_);
  if (text.empty() || publishing_) return;
  ++pollGeneration_;  // a later agent result must not replace the pasted text
  acceptMarkdown(text);
}

void PrivacyPolicyModalModel::backToStart() {
  set(errorText_, std::optional<std::string>());
  setPhase(PrivacyPolicyGenerator::isSupportedLocale(locale_) ? Phase::deterministicIntro : Phase::manual);
}

void PrivacyPolicyModalModel::acceptMarkdown(std::string markdown, std::function<void()> then) {
  set(capturedMarkdown_, markdown);
  set(editedMarkdown_, markdown);
  set(previewDirty_, false);
  std::weak_ptr<int> life = life_;
  deps_.offGui([this, life, markdown, root = root_, appId = app_.id, publish = deps_.publish,
                then = std::move(then)](std::stop_token) -> std::function<void()> {
    std::optional<PrivacyPublishOutcome> outcome;
    bool noPagesRepo = false;
    std::string failure;
    try {
      outcome = publish(root, appId, markdown, true);
    } catch (const PrivacyServiceError& error) {
      noPagesRepo = error.kind == PrivacyServiceError::Kind::noPagesRepo;
      failure = errorText(error);
    } catch (const std::exception& error) {
      failure = errorText(error);
    }
    return [this, life, outcome = std::move(outcome), noPagesRepo, failure, then] {
      if (life.expired()) return;
      if (outcome || noPagesRepo) {
        set(previewHtml_, outcome ? outcome->renderedHtml : std::nullopt);
        set(pagesUnavailable_, noPagesRepo);
        setPhase(Phase::ready);
      } else {
        showError(failure);
      }
      if (then) then();
    };
  });
}

void PrivacyPolicyModalModel::scheduleRerender() {
  const std::uint64_t generation = ++rerenderGeneration_;
  if (pagesUnavailable_) return set(previewDirty_, false);
  set(previewDirty_, true);
  std::weak_ptr<int> life = life_;
  deps_.schedule(rerenderPause, [this, life, generation] {
    if (life.expired() || generation != rerenderGeneration_) return;
    if (editedMarkdown_.empty()) return set(previewDirty_, false);
    deps_.offGui([this, life, generation, markdown = editedMarkdown_, root = root_, appId = app_.id,
                  publish = deps_.publish](std::stop_token) -> std::function<void()> {
      std::optional<PrivacyPublishOutcome> outcome;
      try {
        outcome = publish(root, appId, markdown, true);
      } catch (const std::exception&) {
        outcome.reset();  // the last good preview stays
      }
      return [this, life, generation, outcome = std::move(outcome)] {
        if (life.expired() || generation != rerenderGeneration_) return;
        if (outcome) set(previewHtml_, outcome->renderedHtml);
        set(previewDirty_, false);
      };
    });
  });
}

// ---- Publishing ----

void PrivacyPolicyModalModel::publish() {
  if (phase_ != Phase::ready && phase_ != Phase::error) return;
  const std::string markdown = currentMarkdown();
  if (markdown.empty()) return;
  setPhase(Phase::publishing);
  set(publishing_, true);
  set(errorText_, std::optional<std::string>());
  std::weak_ptr<int> life = life_;
  deps_.offGui([this, life, markdown, root = root_, appId = app_.id, publish = deps_.publish, toast = deps_.toast,
                rescan = deps_.rescan](std::stop_token) -> std::function<void()> {
    std::optional<PrivacyPublishOutcome> outcome;
    std::string failure;
    try {
      outcome = publish(root, appId, markdown, false);
    } catch (const std::exception& error) {
      failure = errorText(error);
    }
    return [this, life, outcome = std::move(outcome), failure, toast, rescan] {
      if (outcome) {
        // The page is out whether or not the modal is still there.
        if (toast)
          toast(ToastTone::ok, localized(outcome->changed ? "Privacy policy published" : "Privacy URL unchanged"),
                outcome->url);
        if (rescan) rescan();
      }
      if (life.expired()) return;
      if (outcome) {
        set(publishedUrl_, std::optional<std::string>(outcome->url));
        setPhase(Phase::done);
      } else {
        showError(failure);
      }
      set(publishing_, false);
    };
  });
}

void PrivacyPolicyModalModel::close() {
  closed_ = true;
  ++pollGeneration_;
  ++livenessGeneration_;
  ++tickGeneration_;
  ++rerenderGeneration_;
  if (!myStart_) return;
  deps_.offGui([root = root_, mine = *myStart_, recentStart = deps_.recentStart,
                clearMarker = deps_.clearMarker](std::stop_token) -> std::function<void()> {
    try {
      if (recentStart(root) == std::optional(mine)) clearMarker(root);
    } catch (const std::exception&) {
      // Leftover marker files are cleared by the next start of the hand-off.
    }
    return nullptr;
  });
}

}  // namespace tw
