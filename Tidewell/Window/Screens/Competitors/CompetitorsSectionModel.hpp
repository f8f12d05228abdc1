#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Competitors/CompetitorsService.hpp"
#include "TWDomain/Handoffs/HandoffService.hpp"
#include "TWDomain/Handoffs/SkillHandoff.hpp"
#include "Tidewell/Container/Toasts.hpp"
#include "Tidewell/Window/Kit/WindowScheduler.hpp"

namespace tw {

class AppServices;

// The state behind an app's competitors section: the monitor of the tracked competitors, a draft
// of the tracked list while it is edited, store suggestions, and a save that merges the draft with
// what other writers put into competitors.json meanwhile. Lives on the GUI thread; every service
// call runs off it.
class CompetitorsSectionModel {
 public:
  using OffGui = std::function<void(std::function<std::function<void()>(std::stop_token)> work)>;
  struct Deps {
    // Blocking service calls over the project folder.
    std::function<CompetitorListResponse(const std::filesystem::path&)> list;
    std::function<CompetitorMonitorResponse(const std::filesystem::path&, bool refreshing)> monitor;
    std::function<SuggestResponse(const std::filesystem::path&, const std::string& term)> suggest;
    // Holds the app's content lane, reads the file, merges and writes; throws what went wrong.
    std::function<void(const std::filesystem::path&, const std::vector<CompetitorItem>& current,
                       const std::vector<CompetitorItem>& base)>
        writeMerged;
    std::function<void(ToastTone, const std::string& title, const std::optional<std::string>& detail)> toast;
    OffGui offGui;
    // Starts a hand-off and returns its prompt; blocking. Throws the service's error, or
    // AppServices::HandoffTakeoverDeclined when the user keeps the one already running.
    std::function<std::string(const HandoffService::Request&, const AppSummary&, const std::filesystem::path&)>
        startHandoff;
    // The memo's Markdown once the skill has written it; blocking.
    std::function<std::optional<std::string>(const std::filesystem::path&)> memoMarkdown;
    // Runs a task on the GUI thread after a delay: the memo wait's pauses between polls, so that
    // no pool thread is held while the agent works.
    WindowScheduler schedule;
    // Only its `now` is read: the memo's time limit counts while the machine sleeps.
    HandoffClock memoClock = HandoffClock::boot();
  };
  struct MemoPhase {
    enum class Kind { error, idle, injecting, waiting, ready, skillMissing };
    Kind kind = Kind::idle;
    std::string message;  // error
    bool operator==(const MemoPhase&) const = default;
  };
  using Observer = std::function<void()>;
  static constexpr std::int64_t windowDays = 90;
  static constexpr std::chrono::milliseconds memoPollInterval{1500};
  static constexpr std::chrono::minutes memoTimeout{30};

  static Deps liveDeps(const std::shared_ptr<AppServices>& services, const AppSummary& app, OffGui offGui,
                       WindowScheduler schedule);
  // The list to write: the draft's entries in its order (those kept from the base in the disk's
  // version, dropped when the disk lost them), then what another writer added meanwhile.
  static std::vector<CompetitorItem> mergeDraft(const std::vector<CompetitorItem>& current,
                                                const std::vector<CompetitorItem>& base,
                                                const std::vector<CompetitorItem>& disk);
  static std::string key(const CompetitorItem& item);

  CompetitorsSectionModel(Deps deps, AppSummary app);
  ~CompetitorsSectionModel();

  std::uint64_t addObserver(Observer observer);
  void removeObserver(std::uint64_t token);

  const std::optional<CompetitorMonitorResponse>& data() const { return data_; }
  bool isLoading() const { return loading_ > 0; }
  bool managing() const { return managing_; }
  const std::optional<std::vector<CompetitorItem>>& items() const { return items_; }
  const std::optional<std::vector<CompetitorItem>>& draftBase() const { return draftBase_; }
  const std::string& searchTerm() const { return searchTerm_; }
  const std::optional<std::vector<CompetitorSuggestion>>& suggestions() const { return suggestions_; }
  const std::optional<std::string>& suggestStatus() const { return suggestStatus_; }
  const std::optional<std::string>& suggestDetail() const { return suggestDetail_; }
  bool searching() const { return searching_; }
  bool saving() const { return saving_; }
  const std::optional<std::vector<CompetitorItem>>& diskList() const { return diskList_; }
  bool hasUnsavedChanges() const { return items_.has_value(); }
  // The draft, else the list last read from disk, else empty until the section reads it.
  std::vector<CompetitorItem> workingList() const;
  const MemoPhase& memoPhase() const { return memoPhase_; }
  const std::optional<std::string>& memo() const { return memo_; }

  void setManaging(bool managing);
  void setSearchTerm(std::string term);
  // Dropping the draft: the section shows the disk's list again.
  void discardDraft();
  // The section's display task: the list on disk now, then the monitor when there is none yet.
  void appeared();
  void reload();
  void recheck();
  void add(const CompetitorSuggestion& suggestion);
  void remove(const CompetitorItem& item);
  void save();
  void search();
  // Asks the app's agent for a memo on what the competitors did; one run at a time.
  void generateMemo();

 private:
  struct PrepareNote;
  enum class MemoStart { started, skillMissing, failed };
  void memoStarted(std::uint64_t generation, MemoStart start, const PrepareNote& note);
  void pollMemo(std::uint64_t generation);
  void memoPolled(std::uint64_t generation, const std::optional<std::string>& markdown);
  void setMemoPhase(MemoPhase phase);
  void load(bool refreshing, std::function<void()> then = nullptr);
  void readDiskList(std::function<void()> then = nullptr);
  void startDraft();
  void notify();

  Deps deps_;
  AppSummary app_;
  std::filesystem::path root_;
  std::optional<CompetitorMonitorResponse> data_;
  int loading_ = 0;
  bool managing_ = false;
  std::optional<std::vector<CompetitorItem>> items_;
  std::optional<std::vector<CompetitorItem>> draftBase_;
  std::string searchTerm_;
  std::optional<std::vector<CompetitorSuggestion>> suggestions_;
  std::optional<std::string> suggestStatus_;
  std::optional<std::string> suggestDetail_;
  bool searching_ = false;
  bool saving_ = false;
  std::optional<std::vector<CompetitorItem>> diskList_;
  MemoPhase memoPhase_;
  std::optional<std::string> memo_;
  std::uint64_t memoGeneration_ = 0;
  HandoffClock::Duration memoWaitStart_{};
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  std::map<std::uint64_t, Observer> observers_;
  std::uint64_t nextObserver_ = 1;
};

}  // namespace tw
