#include "Tidewell/Window/Screens/Agents/AgentActivityModel.hpp"

#include <algorithm>
#include <unordered_set>

#include "TWCore/Localization.hpp"
#include "TWCore/TWConfig.hpp"

namespace tw {

std::string AgentActivityModel::title(Tab tab) {
  return tab == Tab::overview ? localized("Overview")
                              : TW_L("Activity", "Agents screen view: connections and call history");
}

std::string AgentActivityModel::title(Section section) {
  return section == Section::history ? TW_L("History", "Agents screen: list of finished tool calls")
                                     : TW_L("By tool", "Agents screen: per-tool call statistics");
}

AgentActivityModel::AgentActivityModel(Tab tab, Instant createdAt)
    : presence_(AgentPresence::empty()), presenceAt_(createdAt), tab_(tab) {}

template <class Value>
void AgentActivityModel::assign(Value& stored, const Value& value, Field field) {
  if (stored == value) return;
  stored = value;
  notify(field);
}

// ---- what the feed brings ----

void AgentActivityModel::rebuildPresence(Instant now) {
  assign(presenceAt_, now, Field::presenceAt);
  assign(presence_, AgentPresence::build(*snapshot_, now, presenceWindow), Field::presence);
}

void AgentActivityModel::applySnapshot(ToolActivityLog::Snapshot snapshot, Instant now) {
  if (!snapshot_ || !(*snapshot_ == snapshot)) {
    snapshot_ = std::move(snapshot);
    notify(Field::snapshot);
  }
  rebuildPresence(now);
}

void AgentActivityModel::tickPresence(Instant now) {
  if (!snapshot_ || !presence_.hasTransientActivity()) return;
  rebuildPresence(now);
}

void AgentActivityModel::applyGateway(GatewayState state, const std::string& defaultSocketPath) {
  const bool changed = gatewayStats_ != state.stats || gatewayError_ != state.error || !gatewayKnown_ ||
                       socketPath_ != state.socketPath.value_or(defaultSocketPath);
  gatewayStats_ = std::move(state.stats);
  gatewayError_ = std::move(state.error);
  socketPath_ = state.socketPath.value_or(defaultSocketPath);
  gatewayKnown_ = true;
  if (changed) notify(Field::gateway);
}

bool AgentActivityModel::beginProbeCheck() {
  if (checkingProbes_) return false;
  checkingProbes_ = true;
  notify(Field::probes);
  return true;
}

void AgentActivityModel::finishProbeCheck(std::vector<DoctorProbe> probes, Instant at) {
  probes_ = std::move(probes);
  lastProbeAt_ = at;
  checkingProbes_ = false;
  notify(Field::probes);
}

// ---- setters ----

void AgentActivityModel::setTab(Tab tab) { assign(tab_, tab, Field::tab); }
void AgentActivityModel::setSection(Section section) { assign(section_, section, Field::section); }
void AgentActivityModel::setSearch(const std::string& search) { assign(search_, search, Field::search); }
void AgentActivityModel::setOriginFilter(const std::string& origin) {
  assign(originFilter_, origin, Field::originFilter);
}
void AgentActivityModel::setOutcomeFilter(const std::string& outcome) {
  assign(outcomeFilter_, outcome, Field::outcomeFilter);
}
void AgentActivityModel::setToolFilter(const std::optional<std::string>& tool) {
  assign(toolFilter_, tool, Field::toolFilter);
}
void AgentActivityModel::setShowClosed(bool show) { assign(showClosed_, show, Field::showClosed); }
void AgentActivityModel::setSelectedCallID(const std::optional<std::string>& id) {
  assign(selectedCallID_, id, Field::selectedCallID);
}
void AgentActivityModel::setConfirmClear(bool confirm) { assign(confirmClear_, confirm, Field::confirmClear); }

// ---- derived ----

bool AgentActivityModel::hasActiveFilters() const {
  return !search_.empty() || toolFilter_.has_value() || originFilter_ != "all" || outcomeFilter_ != "all";
}

std::vector<std::string> AgentActivityModel::originChoices() const {
  if (!snapshot_) return {};
  std::vector<std::string> origins;
  for (const auto& connection : snapshot_->connections) origins.push_back(connection.caller.origin);
  for (const auto& call : snapshot_->history) origins.push_back(call.caller.origin);
  std::sort(origins.begin(), origins.end());
  origins.erase(std::unique(origins.begin(), origins.end()), origins.end());
  return origins;
}

std::vector<ToolActivityLog::ConnectionRecord> AgentActivityModel::listedConnections() const {
  std::vector<ToolActivityLog::ConnectionRecord> listed;
  if (!snapshot_) return listed;
  for (const auto& record : snapshot_->connections) {
    if (!record.isOpen()) {
      if (showClosed_) listed.push_back(record);
      continue;
    }
    if (!record.initializedAt && record.calls == 0) continue;
    // The command-line helper's short connections would only flash up.
    if (AgentPresence::Client::isCLI(record.caller) && presenceAt_ - record.openedAt < std::chrono::seconds(2)) {
      continue;
    }
    listed.push_back(record);
  }
  return listed;
}

std::vector<ToolActivityLog::CallRecord> AgentActivityModel::inflightCalls() const {
  if (!snapshot_) return {};
  if (presence_.bursts.empty()) return snapshot_->active;
  std::unordered_set<std::string> bursting;
  for (const auto& burst : presence_.bursts) bursting.insert(burst.id);
  std::vector<ToolActivityLog::CallRecord> calls;
  for (const auto& call : snapshot_->active) {
    if (!bursting.count(AgentPresence::Client::groupKey(call.caller))) calls.push_back(call);
  }
  return calls;
}

namespace {

bool passes(const ToolActivityLog::CallRecord& call, const AgentActivityModel::HistoryFilterKey& key) {
  if (key.tool && *key.tool != call.tool) return false;
  if (key.origin != "all" && key.origin != call.caller.origin) return false;
  if (key.outcome != "all" && (!call.outcome || outcomeText(call) != key.outcome)) return false;
  if (key.needle.empty()) return true;
  const std::string text = unicodeLowercased(call.tool + " " + call.appID.value_or("") + " " +
                                             AgentPresence::clientTitle(call.caller) + " " + call.caller.origin +
                                             " " + call.errorCode.value_or("") + " " + call.via.value_or(""));
  return text.find(key.needle) != std::string::npos;
}

}  // namespace

const std::vector<ToolActivityLog::CallRecord>& AgentActivityModel::filteredHistory() const {
  static const std::vector<ToolActivityLog::CallRecord> none;
  if (!snapshot_) return none;
  const auto& history = snapshot_->history;
  HistoryFilterKey key;
  key.count = history.size();
  if (!history.empty()) {
    key.firstID = history.front().id;
    key.lastID = history.back().id;
  }
  key.needle = unicodeLowercased(trimmedNonEmpty(search_).value_or(""));
  key.tool = toolFilter_;
  key.origin = originFilter_;
  key.outcome = outcomeFilter_;
  if (historyFilterMemo_ && historyFilterMemo_->key == key) return historyFilterMemo_->rows;
  ++filterRuns_;
  std::vector<ToolActivityLog::CallRecord> rows;
  for (const auto& call : history) {
    if (passes(call, key)) rows.push_back(call);
  }
  historyFilterMemo_ = Memo{std::move(key), std::move(rows)};
  return historyFilterMemo_->rows;
}

std::int64_t AgentActivityModel::connectedCount() const {
  std::int64_t count = 0;
  for (const auto& client : presence_.clients) {
    if (!client.isOneShot) count += client.connections;
  }
  return count;
}

bool AgentActivityModel::hasClosedConnections() const {
  if (!snapshot_) return false;
  return std::any_of(snapshot_->connections.begin(), snapshot_->connections.end(),
                     [](const auto& record) { return !record.isOpen(); });
}

std::string AgentActivityModel::countsLine() const {
  const auto shown = static_cast<long long>(filteredHistory().size());
  const auto carried = static_cast<long long>(snapshot_ ? snapshot_->history.size() : 0);
  const auto retained = static_cast<long long>(retainedCount());
  const auto lifetime = static_cast<long long>(snapshot_ ? snapshot_->lifetimeCalls : 0);
  std::string line = localizedFormat("%lld of %lld shown", {shown, carried});
  if (carried < retained) line += " · " + localizedFormat("newest %lld of %lld retained", {carried, retained});
  if (retained < lifetime) line += " · " + localizedFormat("%lld lifetime", {lifetime});
  return line;
}

// ---- actions ----

void AgentActivityModel::toggleRun(const std::string& runID) {
  if (!expandedRuns_.erase(runID)) expandedRuns_.insert(runID);
  notify(Field::expandedRuns);
}

void AgentActivityModel::toggleSelection(const std::string& callID) {
  setSelectedCallID(selectedCallID_ == callID ? std::nullopt : std::optional<std::string>(callID));
}

void AgentActivityModel::clearFilters() {
  setSearch("");
  setToolFilter(std::nullopt);
  setOriginFilter("all");
  setOutcomeFilter("all");
}

void AgentActivityModel::showCalls(const std::optional<std::string>& tool) {
  clearFilters();
  setToolFilter(tool);
  setSection(Section::history);
  setTab(Tab::activity);
}

void AgentActivityModel::showCalls(const std::string& origin, const std::optional<std::string>& tool) {
  clearFilters();
  setOriginFilter(origin);
  setToolFilter(tool);
  setSection(Section::history);
  setTab(Tab::activity);
}

void AgentActivityModel::resetForClear() {
  setSelectedCallID(std::nullopt);
  setToolFilter(std::nullopt);
  setOriginFilter("all");
  setOutcomeFilter("all");
}

}  // namespace tw
