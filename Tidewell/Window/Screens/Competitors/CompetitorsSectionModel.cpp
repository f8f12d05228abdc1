#include "Tidewell/Window/Screens/Competitors/CompetitorsSectionModel.hpp"

#include <algorithm>
#include <exception>
#include <set>
#include <stdexcept>

#include "TWCore/Localization.hpp"
#include "agent-protocol/AgentError.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Competitors/CompetitorStore.hpp"
#include "TWDomain/ProjectLanes.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw {

namespace fs = std::filesystem;

struct CompetitorsSectionModel::PrepareNote {
  bool declined = false;                // the user kept the hand-off that was already running
  std::optional<std::string> message;  // why the start failed, for people
};

namespace {

HandoffService::Request memoRequest(const AppSummary& app) {
  HandoffService::Request request;
  request.appId = app.id;
  request.portfolio = false;
  request.feature = std::string(CompetitorsService::memoFeature);
  request.params["days"] = JSONValue(CompetitorsSectionModel::windowDays);
  request.inject = true;
  request.openPanel = true;
  request.restart = false;
  request.evict = true;
  return request;
}

bool sameCompetitor(const CompetitorItem& a, CompetitorStoreKind store, const std::string& id) {
  return a.store == store && a.id == id;
}

}  // namespace

std::string CompetitorsSectionModel::key(const CompetitorItem& item) {
  return std::string(item.store == CompetitorStoreKind::apple ? "apple" : "play") + "|" + item.id;
}

std::vector<CompetitorItem> CompetitorsSectionModel::mergeDraft(const std::vector<CompetitorItem>& current,
                                                                const std::vector<CompetitorItem>& base,
                                                                const std::vector<CompetitorItem>& disk) {
  std::set<std::string> baseKeys, currentKeys, removed;
  for (const auto& item : base) baseKeys.insert(key(item));
  for (const auto& item : current) currentKeys.insert(key(item));
  for (const auto& baseKey : baseKeys)
    if (!currentKeys.count(baseKey)) removed.insert(baseKey);
  std::map<std::string, const CompetitorItem*> onDisk;
  for (const auto& item : disk) onDisk.emplace(key(item), &item);

  std::vector<CompetitorItem> merged;
  for (const auto& item : current) {
    const std::string itemKey = key(item);
    if (!baseKeys.count(itemKey)) {
      merged.push_back(item);  // added during the draft
    } else if (const auto found = onDisk.find(itemKey); found != onDisk.end()) {
      merged.push_back(*found->second);  // kept: the disk's version wins
    }
  }
  std::set<std::string> resultKeys;
  for (const auto& item : merged) resultKeys.insert(key(item));
  for (const auto& item : disk) {
    const std::string itemKey = key(item);
    if (!resultKeys.count(itemKey) && !removed.count(itemKey) && !currentKeys.count(itemKey)) merged.push_back(item);
  }
  return merged;
}

CompetitorsSectionModel::Deps CompetitorsSectionModel::liveDeps(const std::shared_ptr<AppServices>& services,
                                                                const AppSummary& app, OffGui offGui,
                                                                WindowScheduler schedule) {
  std::weak_ptr<AppServices> weak = services;
  const auto service = [weak] {
    const auto held = weak.lock();
    if (!held || !held->competitorsService) throw std::runtime_error(localized("the competitors service is not running"));
    return held->competitorsService;
  };
  Deps deps;
  const std::string appId = app.id;
  deps.list = [service, appId](const fs::path& root) { return service()->list(appId, root); };
  deps.monitor = [service, appId](const fs::path& root, bool refreshing) {
    return refreshing ? service()->monitorRefreshing(appId, root, windowDays) : service()->monitor(appId, root, windowDays);
  };
  deps.suggest = [service, appId](const fs::path& root, const std::string& term) {
    return service()->suggest(appId, root, term);
  };
  deps.writeMerged = [weak, service, appId](const fs::path& root, const std::vector<CompetitorItem>& current,
                                            const std::vector<CompetitorItem>& base) {
    const auto held = weak.lock();
    if (!held || !held->projectLanes) throw std::runtime_error(localized("the window is closing"));
    held->projectLanes->run(appId, ProjectLanes::Lane::content(), std::chrono::seconds(20), [&] {
      const CompetitorConfig onDisk = CompetitorStore::read(root);
      SaveCompetitorsRequest request = onDisk;
      request.competitors = mergeDraft(current, base, onDisk.competitors);
      service()->save(appId, root, request);
    });
  };
  deps.toast = [weak](ToastTone tone, const std::string& title, const std::optional<std::string>& detail) {
    if (const auto held = weak.lock(); held && held->toasts) held->toasts->show(tone, title, detail);
  };
  deps.offGui = std::move(offGui);
  deps.startHandoff = [weak](const HandoffService::Request& request, const AppSummary& app, const fs::path& root) {
    const auto held = weak.lock();
    if (!held) throw std::runtime_error(localized("the window is closing"));
    return held->startHandoff(request, app, root).prompt.text;
  };
  deps.memoMarkdown = [service](const fs::path& root) -> std::optional<std::string> {
    const auto status = service()->memoGenerated(root);
    if (status.status != "ready") return std::nullopt;
    return status.markdown.value_or("");
  };
  deps.schedule = std::move(schedule);
  return deps;
}

CompetitorsSectionModel::CompetitorsSectionModel(Deps deps, AppSummary app)
    : deps_(std::move(deps)), app_(std::move(app)), root_(app_.path) {}

// A memo wait in progress ends with the model: its next step finds the model gone.
CompetitorsSectionModel::~CompetitorsSectionModel() = default;

std::uint64_t CompetitorsSectionModel::addObserver(Observer observer) {
  observers_.emplace(nextObserver_, std::move(observer));
  return nextObserver_++;
}

void CompetitorsSectionModel::removeObserver(std::uint64_t token) { observers_.erase(token); }

void CompetitorsSectionModel::notify() {
  // An observer may remove itself or another one (a card that goes): only live ones are called.
  std::vector<std::uint64_t> tokens;
  for (const auto& entry : observers_) tokens.push_back(entry.first);
  for (const auto token : tokens) {
    const auto found = observers_.find(token);
    if (found == observers_.end()) continue;
    const Observer observer = found->second;
    observer();
  }
}

std::vector<CompetitorItem> CompetitorsSectionModel::workingList() const {
  if (items_) return *items_;
  return diskList_.value_or(std::vector<CompetitorItem>{});
}

void CompetitorsSectionModel::setManaging(bool managing) {
  if (managing_ == managing) return;
  managing_ = managing;
  notify();
}

void CompetitorsSectionModel::setSearchTerm(std::string term) {
  if (searchTerm_ == term) return;
  searchTerm_ = std::move(term);
  notify();
}

void CompetitorsSectionModel::discardDraft() {
  if (!items_ && !draftBase_) return;
  items_.reset();
  draftBase_.reset();
  notify();
}

// ---- Loading ----

void CompetitorsSectionModel::appeared() {
  readDiskList([this] {
    if (!data_) reload();
  });
}

void CompetitorsSectionModel::readDiskList(std::function<void()> then) {
  std::weak_ptr<int> life = life_;
  deps_.offGui([this, life, root = root_, list = deps_.list, then](std::stop_token) -> std::function<void()> {
    std::optional<std::vector<CompetitorItem>> read;
    try {
      read = list(root).competitors;
    } catch (const std::exception&) {
      read.reset();  // an unreadable file shows as no list; saving reports it
    }
    return [this, life, read = std::move(read), then] {
      if (life.expired()) return;
      if (read && diskList_ != read) {
        diskList_ = read;
        notify();
      }
      if (then) then();
    };
  });
}

void CompetitorsSectionModel::reload() { load(false); }

void CompetitorsSectionModel::recheck() { load(true); }

void CompetitorsSectionModel::load(bool refreshing, std::function<void()> then) {
  ++loading_;
  notify();
  std::weak_ptr<int> life = life_;
  deps_.offGui([this, life, root = root_, monitor = deps_.monitor, refreshing,
                then](std::stop_token) -> std::function<void()> {
    std::optional<CompetitorMonitorResponse> response;
    try {
      response = monitor(root, refreshing);
    } catch (const std::exception& error) {
      response = CompetitorMonitorResponse{};
      response->status = "error";
      response->detail = error.what();
    }
    return [this, life, response = std::move(response), then] {
      if (life.expired()) return;
      data_ = response;
      --loading_;
      notify();
      if (then) then();
    };
  });
}

// ---- The draft ----

void CompetitorsSectionModel::startDraft() {
  if (!items_) draftBase_ = workingList();
}

void CompetitorsSectionModel::add(const CompetitorSuggestion& suggestion) {
  startDraft();
  std::vector<CompetitorItem> list = workingList();
  std::erase_if(list, [&](const CompetitorItem& item) { return sameCompetitor(item, suggestion.store, suggestion.id); });
  list.push_back({suggestion.store, suggestion.id, suggestion.name, CompetitorItem::AddedBy::suggested, false});
  items_ = std::move(list);
  notify();
}

void CompetitorsSectionModel::remove(const CompetitorItem& removed) {
  startDraft();
  std::vector<CompetitorItem> list = workingList();
  std::erase_if(list, [&](const CompetitorItem& item) { return sameCompetitor(item, removed.store, removed.id); });
  items_ = std::move(list);
  notify();
}

void CompetitorsSectionModel::save() {
  saving_ = true;
  notify();
  const std::vector<CompetitorItem> current = workingList();
  const std::vector<CompetitorItem> base = draftBase_ ? *draftBase_ : diskList_ ? *diskList_ : current;
  std::weak_ptr<int> life = life_;
  deps_.offGui([this, life, root = root_, writeMerged = deps_.writeMerged, current,
                base](std::stop_token) -> std::function<void()> {
    std::optional<std::string> failure;
    try {
      writeMerged(root, current, base);
    } catch (const std::exception& error) {
      failure = error.what();
    }
    return [this, life, failure] {
      if (life.expired()) return;
      if (failure) {
        deps_.toast(ToastTone::err, localized("Could not save competitors"), *failure);
        saving_ = false;
        notify();
        return;
      }
      managing_ = false;
      items_.reset();
      draftBase_.reset();
      notify();
      readDiskList([this, life] {
        load(false, [this, life] {
          if (life.expired()) return;
          saving_ = false;
          notify();
        });
      });
    };
  });
}

// ---- Suggestions ----

void CompetitorsSectionModel::search() {
  if (searching_) return;
  const std::string term = trimmingWhitespace(searchTerm_);
  searching_ = true;
  notify();
  std::weak_ptr<int> life = life_;
  deps_.offGui([this, life, root = root_, suggest = deps_.suggest, term](std::stop_token) -> std::function<void()> {
    SuggestResponse response;
    try {
      response = suggest(root, term);
    } catch (const std::exception& error) {
      response.status = "error";
      response.detail = error.what();
    }
    return [this, life, response = std::move(response)] {
      if (life.expired()) return;
      suggestions_ = response.suggestions;
      suggestStatus_ = response.status;
      suggestDetail_ = response.detail;
      searching_ = false;
      notify();
    };
  });
}

// The memo run: the hand-off starts off the GUI thread, then each poll of the marker runs off it
// and the pause before the next one is a GUI timer, so the half-hour wait never holds a pool thread.
void CompetitorsSectionModel::generateMemo() {
  using Kind = MemoPhase::Kind;
  if (memoPhase_.kind == Kind::injecting || memoPhase_.kind == Kind::waiting) return;
  memoPhase_ = {Kind::injecting, {}};
  const std::uint64_t generation = ++memoGeneration_;
  memo_.reset();
  notify();

  auto note = std::make_shared<PrepareNote>();
  std::weak_ptr<int> life = life_;
  deps_.offGui([this, life, generation, note, app = app_, root = root_,
                startHandoff = deps_.startHandoff](std::stop_token) -> std::function<void()> {
    MemoStart start = MemoStart::failed;
    try {
      startHandoff(memoRequest(app), app, root);  // starting it hands the agent its prompt
      start = MemoStart::started;
    } catch (const AgentError& error) {
      if (error.code == AgentError::Code::notConfigured) start = MemoStart::skillMissing;  // the skill is not shipped
      else note->message = error.what();
    } catch (const AppServices::HandoffTakeoverDeclined&) {
      note->declined = true;
    } catch (const std::exception& error) {
      note->message = error.what();
    }
    return [this, life, generation, note, start] {
      if (!life.expired()) memoStarted(generation, start, *note);
    };
  });
}

void CompetitorsSectionModel::memoStarted(std::uint64_t generation, MemoStart start, const PrepareNote& note) {
  using Kind = MemoPhase::Kind;
  if (generation != memoGeneration_) return;  // a newer run owns the state
  switch (start) {
    case MemoStart::started:
      memoWaitStart_ = deps_.memoClock.now();
      setMemoPhase({Kind::waiting, {}});
      return pollMemo(generation);
    case MemoStart::skillMissing: return setMemoPhase({Kind::skillMissing, {}});
    case MemoStart::failed:
      if (note.declined) return setMemoPhase({Kind::idle, {}});
      return setMemoPhase({Kind::error, note.message.value_or(localized("the hand-off could not be started"))});
  }
}

void CompetitorsSectionModel::pollMemo(std::uint64_t generation) {
  std::weak_ptr<int> life = life_;
  deps_.offGui([this, life, generation, root = root_,
                memoMarkdown = deps_.memoMarkdown](std::stop_token) -> std::function<void()> {
    std::optional<std::string> markdown;
    try {
      markdown = memoMarkdown(root);
    } catch (const std::exception&) {
      markdown.reset();  // a marker half written or unreadable now: ask again next time
    }
    return [this, life, generation, markdown = std::move(markdown)] {
      if (!life.expired()) memoPolled(generation, markdown);
    };
  });
}

void CompetitorsSectionModel::memoPolled(std::uint64_t generation, const std::optional<std::string>& markdown) {
  using Kind = MemoPhase::Kind;
  if (generation != memoGeneration_ || memoPhase_.kind != Kind::waiting) return;
  if (markdown) {
    memo_ = *markdown;
    return setMemoPhase({Kind::ready, {}});
  }
  const auto left = memoWaitStart_ + std::chrono::duration_cast<HandoffClock::Duration>(memoTimeout) -
                    deps_.memoClock.now();
  if (left <= HandoffClock::Duration::zero())
    return setMemoPhase({Kind::error, localized("the competitor-memo skill did not finish within 30 minutes")});
  const auto pause = std::chrono::ceil<std::chrono::milliseconds>(
      std::min<HandoffClock::Duration>(left, std::chrono::duration_cast<HandoffClock::Duration>(memoPollInterval)));
  std::weak_ptr<int> life = life_;
  deps_.schedule(pause, [this, life, generation] {
    if (!life.expired() && generation == memoGeneration_) pollMemo(generation);
  });
}

void CompetitorsSectionModel::setMemoPhase(MemoPhase phase) {
  memoPhase_ = std::move(phase);
  notify();
}

}  // namespace tw
