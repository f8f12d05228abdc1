#pragma once
// The Agents screen's state: the latest activity snapshot and the presence built from it, the
// gateway's state, the agent-access checks, and the tab, section, filter, selection and expansion
// the views write. Plain C++ on the GUI thread; the feed brings snapshots and gateway reads in.
// Every setter tells the observer only of a real change.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TWDomain/Doctor/DoctorReport.hpp"
#include "TWDomain/Gateway/AgentPresence.hpp"
#include "TWDomain/Gateway/ToolActivityLog.hpp"
#include "Tidewell/Container/AgentGatewayHost.hpp"
#include "Tidewell/Window/Screens/Agents/AgentActivityItems.hpp"

namespace tw {

class AgentActivityModel {
 public:
  enum class Tab { overview, activity };
  enum class Section { history, tools };
  enum class Field {
    snapshot, presence, presenceAt, tab, section, search, originFilter, outcomeFilter, toolFilter, showClosed,
    selectedCallID, expandedRuns, confirmClear, gateway, probes,
  };
  using Observer = std::function<void(Field)>;

  static constexpr std::int64_t historyLimit = 500;
  static constexpr double presenceWindow = 8.0;

  static std::string title(Tab tab);
  static std::string title(Section section);

  struct HistoryFilterKey {
    std::size_t count = 0;
    std::optional<std::string> firstID;
    std::optional<std::string> lastID;
    std::string needle;
    std::optional<std::string> tool;
    std::string origin;
    std::string outcome;
    bool operator==(const HistoryFilterKey&) const = default;
  };

  // What a gateway refresh read from the container.
  struct GatewayState {
    std::optional<AgentGatewayStats> stats;
    std::optional<std::string> error;
    std::optional<std::string> socketPath;
  };

  explicit AgentActivityModel(Tab tab = Tab::overview, Instant createdAt = std::chrono::system_clock::now());

  void setObserver(Observer observer) { observer_ = std::move(observer); }

  // ---- what the feed brings ----
  void applySnapshot(ToolActivityLog::Snapshot snapshot, Instant now);
  // The once-a-second rebuild: only while a one-shot client or a burst has to age out.
  void tickPresence(Instant now);
  // The container's socket path, or <root>/run/agent.sock when it has none.
  void applyGateway(GatewayState state, const std::string& defaultSocketPath);
  // False (and nothing changes) while a check already runs: a second request is dropped.
  bool beginProbeCheck();
  void finishProbeCheck(std::vector<DoctorProbe> probes, Instant at);

  // ---- state ----
  const std::optional<ToolActivityLog::Snapshot>& snapshot() const { return snapshot_; }
  const AgentPresence& presence() const { return presence_; }
  Instant presenceAt() const { return presenceAt_; }
  Tab tab() const { return tab_; }
  Section section() const { return section_; }
  const std::string& search() const { return search_; }
  const std::string& originFilter() const { return originFilter_; }
  const std::string& outcomeFilter() const { return outcomeFilter_; }
  const std::optional<std::string>& toolFilter() const { return toolFilter_; }
  bool showClosed() const { return showClosed_; }
  const std::optional<std::string>& selectedCallID() const { return selectedCallID_; }
  const std::set<std::string>& expandedRuns() const { return expandedRuns_; }
  bool confirmClear() const { return confirmClear_; }
  const std::optional<AgentGatewayStats>& gatewayStats() const { return gatewayStats_; }
  bool gatewayKnown() const { return gatewayKnown_; }
  const std::optional<std::string>& gatewayError() const { return gatewayError_; }
  const std::optional<std::string>& socketPath() const { return socketPath_; }
  const std::vector<DoctorProbe>& probes() const { return probes_; }
  bool checkingProbes() const { return checkingProbes_; }
  const std::optional<Instant>& lastProbeAt() const { return lastProbeAt_; }

  void setTab(Tab tab);
  void setSection(Section section);
  void setSearch(const std::string& search);
  void setOriginFilter(const std::string& origin);
  void setOutcomeFilter(const std::string& outcome);
  void setToolFilter(const std::optional<std::string>& tool);
  void setShowClosed(bool show);
  void setSelectedCallID(const std::optional<std::string>& id);
  void setConfirmClear(bool confirm);

  // ---- derived ----
  bool hasActiveFilters() const;
  std::vector<std::string> originChoices() const;
  std::vector<ToolActivityLog::ConnectionRecord> listedConnections() const;
  std::vector<ToolActivityLog::CallRecord> inflightCalls() const;
  // Memoised on the history's ends and count and the filters: a retained call never changes.
  const std::vector<ToolActivityLog::CallRecord>& filteredHistory() const;
  std::vector<ConnectionItem> connectionItems() const { return groupConnectionItems(listedConnections()); }
  std::vector<HistoryItem> historyItems() const { return foldHistoryRuns(filteredHistory()); }
  // How often the history was filtered afresh (the memo's misses).
  std::uint64_t historyFilterRuns() const { return filterRuns_; }

  // Header values.
  std::int64_t connectedCount() const;
  std::int64_t retainedCount() const { return snapshot_ ? snapshot_->retainedCalls : 0; }
  bool hasClosedConnections() const;
  bool gatewayLive() const { return gatewayStats_ && gatewayStats_->listening; }
  bool canClearHistory() const { return retainedCount() > 0 || hasClosedConnections(); }
  // "12 of 500 shown · newest 500 of 800 retained · 1000 lifetime", parts shown as they apply.
  std::string countsLine() const;

  // ---- actions ----
  void toggleRun(const std::string& runID);
  void toggleSelection(const std::string& callID);
  void clearFilters();
  void showCalls(const std::optional<std::string>& tool);
  void showCalls(const std::string& origin, const std::optional<std::string>& tool);
  // The confirmed clear, before the log is asked: selection and the three menus' filters reset.
  void resetForClear();

 private:
  template <class Value>
  void assign(Value& stored, const Value& value, Field field);
  void notify(Field field) {
    if (observer_) observer_(field);
  }
  void rebuildPresence(Instant now);

  Observer observer_;
  std::optional<ToolActivityLog::Snapshot> snapshot_;
  AgentPresence presence_;
  Instant presenceAt_;
  Tab tab_;
  Section section_ = Section::history;
  std::string search_;
  std::string originFilter_ = "all";
  std::string outcomeFilter_ = "all";
  std::optional<std::string> toolFilter_;
  bool showClosed_ = true;
  std::optional<std::string> selectedCallID_;
  std::set<std::string> expandedRuns_;
  bool confirmClear_ = false;
  std::optional<AgentGatewayStats> gatewayStats_;
  bool gatewayKnown_ = false;
  std::optional<std::string> gatewayError_;
  std::optional<std::string> socketPath_;
  std::vector<DoctorProbe> probes_;
  bool checkingProbes_ = false;
  std::optional<Instant> lastProbeAt_;

  struct Memo {
    HistoryFilterKey key;
    std::vector<ToolActivityLog::CallRecord> rows;
  };
  mutable std::optional<Memo> historyFilterMemo_;
  mutable std::uint64_t filterRuns_ = 0;
};

}  // namespace tw
