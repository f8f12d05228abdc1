#include "Tidewell/Window/Screens/Metadata/MetadataGeneration.hpp"

#include <QTimer>

#include "TWCore/Localization.hpp"
#include "TWDomain/LocaleMap.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/Toasts.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Screens/Metadata/PullModelSupport.hpp"

namespace tw {

namespace {

std::string wordOf(Platform platform) { return platform == Platform::ios ? "ios" : "android"; }

bool busy(MetadataGeneration::GenStatus status) {
  return status == MetadataGeneration::GenStatus::starting || status == MetadataGeneration::GenStatus::running;
}

// How a hand-off start ended, read off the GUI thread.
struct StartOutcome {
  bool started = false;
  bool declined = false;
  std::string error;
};

}  // namespace

MetadataGeneration::Backend MetadataGeneration::forServices(std::shared_ptr<AppServices> services) {
  Backend b;
  b.startHandoff = [services](const HandoffService::Request& request, const AppSummary& app,
                              const std::filesystem::path& folder) { services->startHandoff(request, app, folder); };
  b.readMarker = [](const std::filesystem::path& root, const std::string& platform, const std::string& locale,
                    const std::string& scope) { return MetadataGenMarkerStore::read(root, platform, locale, scope); };
  b.clearMarker = [](const std::filesystem::path& root, const std::string& platform, const std::string& locale,
                     const std::string& scope) { MetadataGenMarkerStore::clear(root, platform, locale, scope); };
  b.toasts = services->toasts;
  return b;
}

MetadataGeneration::MetadataGeneration(Backend backend, std::function<Target()> target,
                                       std::function<void(std::function<void()>)> reload, QObject* parent)
    : QObject(parent), backend_(std::move(backend)), target_(std::move(target)), reload_(std::move(reload)) {}

MetadataGeneration::~MetadataGeneration() { OffGuiRunner::shared().cancel(this); }

std::string MetadataGeneration::generationKey(const std::string& scope) const {
  const Target target = target_();
  return wordOf(target.platform) + ":" + target.locale + ":" + scope;
}

MetadataGeneration::GenStatus MetadataGeneration::status(const std::string& scope) const {
  const auto it = states_.find(generationKey(scope));
  return it == states_.end() ? GenStatus::idle : it->second;
}

bool MetadataGeneration::isBlocked(const std::string& scope) const {
  if (scope != "all") return busy(status("all"));
  const std::string all = generationKey("all");
  const std::string prefix = all.substr(0, all.size() - 3);
  for (const auto& [key, state] : states_) {
    if (key != all && key.rfind(prefix, 0) == 0 && busy(state)) return true;
  }
  return false;
}

void MetadataGeneration::setStatus(const std::string& key, GenStatus status) {
  states_[key] = status;
  Q_EMIT changed();
}

void MetadataGeneration::toast(int tone, const std::string& title, const std::optional<std::string>& detail) const {
  if (backend_.toasts) backend_.toasts->show(static_cast<ToastTone>(tone), title, detail);
}

void MetadataGeneration::generate(const std::string& scope) {
  const GenStatus current = status(scope);
  if (busy(current) || current == GenStatus::done) return;
  const Target target = target_();
  if (isBlocked(scope)) {
    std::string detail = scope == "all"
                             ? localized("A field is still generating for ") + target.locale +
                                   localized(" — wait for it, then generate all.")
                             : localized("Generate all is running for ") + target.locale +
                                   localized("; it covers this field.");
    toast(static_cast<int>(ToastTone::info), localized("Generation already running"), detail);
    return;
  }
  const std::string key = generationKey(scope);
  endWait(key);  // a newer generation of the key replaces the older one
  setStatus(key, GenStatus::starting);
  HandoffService::Request request;
  request.appId = target.app.id;
  request.portfolio = false;
  request.feature = "metadata_writeback";
  request.params = {{"platform", JSONValue(wordOf(target.platform))},
                    {"locale", JSONValue(target.locale)},
                    {"scope", JSONValue(scope)}};
  request.inject = true;
  request.openPanel = true;
  request.restart = false;
  request.evict = true;
  OffGuiRunner::shared().run<StartOutcome>(
      this, "start:" + key,
      [start = backend_.startHandoff, request, app = target.app](std::stop_token) {
        try {
          start(request, app, std::filesystem::path(app.path));
          return StartOutcome{true, false, {}};
        } catch (const AppServices::HandoffTakeoverDeclined&) {
          return StartOutcome{false, true, {}};
        } catch (...) {
          return StartOutcome{false, false,
                              pull_support::describe(std::current_exception(), "The hand-off could not start.")};
        }
      },
      [this, key, scope, target](StartOutcome outcome) {
        if (outcome.started) return started(key, scope, target);
        if (outcome.declined) return setStatus(key, GenStatus::idle);
        setStatus(key, GenStatus::error);
        toast(static_cast<int>(ToastTone::warn), localized("Generate failed"), outcome.error);
      });
}

void MetadataGeneration::started(const std::string& key, const std::string& scope, const Target& target) {
  setStatus(key, GenStatus::running);
  Wait wait;
  wait.scope = scope;
  wait.platformWord = wordOf(target.platform);
  // The hand-off writes an App Store marker under the canonical locale.
  wait.locale = target.platform == Platform::ios ? LocaleMap::canonical(target.locale) : target.locale;
  wait.root = target.app.path;
  wait.deadline = std::chrono::steady_clock::now() + backend_.timeout;
  wait.timer = new QTimer(this);
  wait.timer->setInterval(backend_.pollInterval);
  connect(wait.timer, &QTimer::timeout, this, [this, key] { poll(key); });
  waits_[key] = wait;
  wait.timer->start();
  poll(key);
}

void MetadataGeneration::poll(const std::string& key) {
  auto it = waits_.find(key);
  if (it == waits_.end() || it->second.reading) return;
  Wait& wait = it->second;
  if (std::chrono::steady_clock::now() >= wait.deadline) {
    endWait(key);
    setStatus(key, GenStatus::error);
    toast(static_cast<int>(ToastTone::warn), localized("Generate timed out"),
          localized("the metadata skill did not finish within 15 minutes"));
    return;
  }
  wait.reading = true;
  OffGuiRunner::shared().run<std::optional<MetadataGenMarker>>(
      this, "marker:" + key,
      [read = backend_.readMarker, root = wait.root, platform = wait.platformWord, locale = wait.locale,
       scope = wait.scope](std::stop_token) -> std::optional<MetadataGenMarker> {
        try {
          return read(root, platform, locale, scope);
        } catch (...) {
          return std::nullopt;  // unreadable counts as not yet written
        }
      },
      [this, key](std::optional<MetadataGenMarker> marker) {
        auto found = waits_.find(key);
        if (found == waits_.end()) return;
        found->second.reading = false;
        if (marker) finished(key, *marker);
      });
}

void MetadataGeneration::finished(const std::string& key, const MetadataGenMarker& marker) {
  const Wait wait = waits_.at(key);
  endWait(key);
  if (states_[key] != GenStatus::running) return;
  setStatus(key, GenStatus::done);
  try {
    backend_.clearMarker(wait.root, wait.platformWord, wait.locale, wait.scope);
  } catch (...) {
    // The listing is reloaded all the same.
  }
  const std::string title =
      wait.scope == "all" ? localized("Metadata updated")
                          : wait.scope + TW_L(" updated", "Toast: an AI-generated metadata field (file id) was written");
  std::optional<std::string> detail;
  if (!marker.fields.empty()) {
    detail = localizedFormat(marker.fields.size() == 1 ? "wrote %lld file" : "wrote %lld files",
                             {static_cast<long long>(marker.fields.size())});
  }
  auto after = [this, key, title, detail] {
    toast(static_cast<int>(ToastTone::ok), title, detail);
    QTimer::singleShot(backend_.doneHold, this, [this, key] { setStatus(key, GenStatus::idle); });
  };
  if (reload_) {
    reload_(after);
  } else {
    after();
  }
}

void MetadataGeneration::endWait(const std::string& key) {
  auto it = waits_.find(key);
  if (it == waits_.end()) return;
  it->second.timer->stop();
  it->second.timer->deleteLater();
  waits_.erase(it);
}

}  // namespace tw
