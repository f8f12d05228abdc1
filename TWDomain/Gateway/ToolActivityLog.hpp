#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/Channel.hpp"
#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/TWLog.hpp"
#include "TWDomain/Gateway/AgentContext.hpp"
#include "agent-protocol/ToolDescriptor.hpp"

namespace tw {

// What agents did through the agent socket: open connections, running calls, bounded histories
// of finished calls and closed connections (command-line callers kept apart), per-tool
// statistics and lifetime counters. Readers take snapshots and follow change numbers; the log
// is saved to state/agent-activity.json after changes and restored at boot. A serial service:
// every operation takes the one lock, never across the disk write of a delayed save.
class ToolActivityLog : public std::enable_shared_from_this<ToolActivityLog> {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::string_view unknownTool = "<unknown>";
  static constexpr std::string_view unknownOrigin = "agent:unknown";
  static constexpr std::string_view oneShotOrigin = "cli";
  static constexpr std::size_t recentlyClosedLimit = 512;
  static constexpr std::int64_t schemaVersion = 1;

  // ---- records --------------------------------------------------------------------------------

  struct Caller {
    std::string origin{unknownOrigin};
    std::optional<std::string> clientName{};
    std::optional<std::string> clientVersion{};
    std::optional<std::string> cwd{};
    std::optional<std::string> sessionKind{};
    std::optional<std::string> sessionAppID{};
    std::optional<std::int32_t> peerPID{};

    bool operator==(const Caller&) const = default;

    static Caller make(const AgentContext& context, std::optional<std::int32_t> peerPID);
    // The form agents see: "peerPid", "displayName", "session" (null unless kind and app are both set).
    JSONValue jsonValue() const;
    // The stored form: field names as keys, absent fields left out.
    JSONValue toJSON() const;
    static Caller fromJSON(const JSONValue& json);
  };

  enum class Outcome { ok, error, cancelled, failed };

  // How the gateway reports the end of a call.
  struct Completion {
    enum class Kind { ok, error, failed, cancelled };
    Kind kind = Kind::ok;
    std::int64_t resultBytes = 0;
    bool truncated = false;
    std::string code{};

    static Completion ok(std::int64_t resultBytes, bool truncated) { return {Kind::ok, resultBytes, truncated, {}}; }
    static Completion error(std::string code) { return {Kind::error, 0, false, std::move(code)}; }
    static Completion failed(std::string code) { return {Kind::failed, 0, false, std::move(code)}; }
    static Completion cancelled() { return {Kind::cancelled, 0, false, {}}; }
    bool operator==(const Completion&) const = default;
  };

  struct CallRecord {
    std::string id{};
    std::uint64_t seq = 0;
    std::string launch{};
    std::int64_t connectionID = 0;
    std::string requestID{};
    Caller caller{};
    std::string tool{};
    std::optional<std::string> via{};
    std::optional<std::string> appID{};
    std::vector<std::string> argumentKeys{};
    bool readOnly = false;
    bool destructive = false;
    bool longPoll = false;
    Instant startedAt{};
    std::optional<Instant> finishedAt{};
    std::optional<std::int64_t> durationMs{};
    std::optional<Outcome> outcome{};
    std::optional<std::string> errorCode{};
    std::optional<std::int64_t> resultBytes{};
    bool truncated = false;

    bool operator==(const CallRecord&) const = default;

    bool isActive() const { return !finishedAt.has_value(); }
    // The tool name, argument names and app id as an agent typed them may hold a secret: each
    // goes through the secrets redactor before it is kept.
    void redactCallerTexts();
    // Seconds from the start to the finish, or to `now` while active; never negative.
    double elapsed(Instant now) const;
    JSONValue jsonValue(Instant now) const;
    JSONValue toJSON() const;
    static CallRecord fromJSON(const JSONValue& json);
  };

  struct ConnectionRecord {
    std::string id{};
    std::string launch{};
    std::int64_t connectionID = 0;
    Caller caller{};
    std::string profile = "full";
    std::optional<std::string> protocolVersion{};
    Instant openedAt{};
    std::optional<Instant> initializedAt{};
    std::optional<Instant> closedAt{};
    std::int64_t calls = 0;
    std::int64_t errors = 0;
    std::optional<Instant> lastCallAt{};
    std::optional<std::string> lastTool{};

    bool operator==(const ConnectionRecord&) const = default;

    bool isOpen() const { return !closedAt.has_value(); }
    JSONValue jsonValue(std::int64_t inflight) const;
    JSONValue toJSON() const;
    static ConnectionRecord fromJSON(const JSONValue& json);
  };

  struct ToolStats {
    std::string tool{};
    std::int64_t calls = 0;
    std::int64_t ok = 0;
    std::int64_t errors = 0;
    std::int64_t cancelled = 0;
    std::int64_t failed = 0;
    std::int64_t totalMs = 0;
    std::int64_t maxMs = 0;
    std::optional<Instant> lastAt{};
    std::optional<std::int64_t> p50Ms{};
    std::optional<std::int64_t> p95Ms{};

    bool operator==(const ToolStats&) const = default;

    static ToolStats make(std::string tool);
    std::int64_t averageMs() const { return calls == 0 ? 0 : totalMs / calls; }
    JSONValue jsonValue() const;
    JSONValue toJSON() const;
    static ToolStats fromJSON(const JSONValue& json);
  };

  // A consistent, sorted copy of the log.
  struct Snapshot {
    std::uint64_t version = 0;
    std::string launch{};
    std::vector<ConnectionRecord> connections{};
    std::vector<CallRecord> active{};
    std::vector<CallRecord> history{};
    std::vector<ToolStats> tools{};
    std::int64_t lifetimeCalls = 0;
    std::int64_t lifetimeErrors = 0;
    std::int64_t retainedCalls = 0;
    std::optional<Instant> oldestRetainedAt{};

    bool operator==(const Snapshot&) const = default;

    std::vector<ConnectionRecord> openConnections() const;
    std::int64_t inflight(std::int64_t connectionID, std::string_view launch) const;
  };

  // The content of state/agent-activity.json.
  struct Persisted {
    std::int64_t schema = schemaVersion;
    Instant savedAt{};
    std::int64_t lifetimeCalls = 0;
    std::int64_t lifetimeErrors = 0;
    std::vector<CallRecord> calls{};
    std::vector<ConnectionRecord> connections{};
    std::vector<ToolStats> tools{};

    bool operator==(const Persisted&) const = default;
    JSONValue toJSON() const;
    // Throws JSONDecodeError for anything the file format does not allow.
    static Persisted fromJSON(const JSONValue& json);
  };

  struct Config {
    std::int64_t historyCapacity = 2000;
    std::int64_t closedConnectionCapacity = 50;
    std::int64_t oneShotHistoryCapacity = 200;
    std::int64_t oneShotClosedCapacity = 20;
    Clock::duration persistDebounce = std::chrono::seconds(2);
    Clock::duration persistMinInterval = std::chrono::seconds(15);

    Config() = default;
    // History capacities below 1 become 1, closed-list capacities below 0 become 0.
    Config(std::int64_t historyCapacity, std::int64_t closedConnectionCapacity, std::int64_t oneShotHistoryCapacity,
           std::int64_t oneShotClosedCapacity, Clock::duration persistDebounce, Clock::duration persistMinInterval);
    bool operator==(const Config&) const = default;
  };

  // The clocks and the timer of delayed saves; tests put their own in.
  struct Timing {
    using Cancel = std::function<void()>;
    // Runs the work once after the delay on a thread of its own, unless cancelled first.
    using Scheduler = std::function<Cancel(Clock::duration delay, std::function<void()> work)>;
    std::function<Clock::time_point()> monotonicNow;
    std::function<Instant()> wallNow;
    Scheduler schedule;

    static Timing system();
  };

  // `knowsTool` tells catalogue tools from unknown names (which share the "<unknown>" statistics).
  static std::shared_ptr<ToolActivityLog> create(Config config, std::function<bool(std::string_view)> knowsTool,
                                                 Timing timing = Timing::system());
  ~ToolActivityLog();
  ToolActivityLog(const ToolActivityLog&) = delete;
  ToolActivityLog& operator=(const ToolActivityLog&) = delete;

  // ISO 8601 in UTC with milliseconds and "Z", as in every JSON form of the records.
  static std::string isoString(Instant instant);

  // ---- recording ------------------------------------------------------------------------------

  void connectionOpened(std::int64_t connectionID, std::optional<std::int32_t> peerPID, Instant at);
  void connectionInitialized(std::int64_t connectionID, const AgentContext& context, const std::string& profile,
                             const std::optional<std::string>& protocolVersion, Instant at);
  void connectionClosed(std::int64_t connectionID, Instant at);
  void closeAll(Instant at);
  std::uint64_t callStarted(std::int64_t connectionID, const std::string& requestID, const AgentContext& context,
                            const std::string& tool, const std::optional<std::string>& via,
                            const ToolDescriptor* descriptor, const std::vector<std::string>& argumentKeys,
                            const std::optional<std::string>& appID, Instant at);
  void finishCall(std::uint64_t seq, const Completion& completion, std::optional<Clock::duration> elapsed, Instant at);

  // ---- reading --------------------------------------------------------------------------------

  Snapshot snapshot(std::int64_t historyLimit) const;
  // The finished calls of both histories merged in completion order.
  std::vector<CallRecord> retainedHistory() const;
  // The current change number at once, then the newest number after each change (a slow reader
  // skips to the newest). Dropping the receiver unsubscribes.
  ChannelReceiver<std::uint64_t> subscribe();
  void removeSubscriber(const std::string& id);
  std::size_t subscriberCount() const;
  // Forgets finished calls, closed connections and statistics; open ones stay.
  void clearHistory();

  // ---- persistence ----------------------------------------------------------------------------

  // Restores from the file (once, at boot); later saves go to this file whatever happens.
  void load(const std::filesystem::path& file);
  // Finishes every running call as cancelled ("app_quit"), closes every connection and writes
  // at once, after any delayed write still in progress.
  void appQuit(Instant at);
  // Writes now when something changed; true when the file was written.
  bool persist();
  // The delayed save's work, run by the scheduler: the content is taken under the lock
  // (beginScheduledSave), then written without it (completeScheduledSave). A content older than
  // one already written is never written over it.
  struct PendingWrite {
    std::string bytes;
    std::uint64_t generation = 0;
    std::filesystem::path path;
  };
  void flushScheduledSave();
  std::optional<PendingWrite> beginScheduledSave();
  void completeScheduledSave(const PendingWrite& write);

  const std::string& launch() const { return launch_; }
  const Config& config() const { return config_; }
  std::uint64_t version() const;
  bool isDirty() const;
  bool hasPendingSave() const;

 private:
  ToolActivityLog(Config config, std::function<bool(std::string_view)> knowsTool, Timing timing);

  // Lock held by the caller for every helper below.
  std::string statsKey(const std::string& tool) const;
  void openLocked(std::int64_t connectionID, std::optional<std::int32_t> peerPID, Instant at);
  void closeLocked(std::int64_t connectionID, Instant at);
  void rememberClosedLocked(std::int64_t connectionID);
  void callFinishedLocked(CallRecord record, const Completion& completion, std::optional<Clock::duration> elapsed,
                          Instant at);
  void notifyChangeLocked();
  void scheduleSaveLocked();
  std::vector<CallRecord> retainedHistoryLocked() const;
  bool persistLocked();
  Persisted persistedLocked() const;
  // Encodes the content and stamps it with the next write generation.
  std::optional<std::string> encodeLocked(std::string* failure, std::uint64_t* generation) const;
  // Writes unless a newer content has been written already; false with the reason on failure.
  bool writeGeneration(const std::string& bytes, std::uint64_t generation, const std::filesystem::path& path,
                       std::string* failure);

  const std::string launch_;
  const Config config_;
  const std::function<bool(std::string_view)> knowsTool_;
  const Timing timing_;
  const TWLog::Logger log_;

  mutable std::mutex mutex_;
  std::uint64_t seq_ = 0;
  std::map<std::uint64_t, CallRecord> active_;
  // Bounded lists drop from the front on every append once full: deques keep that cheap.
  std::deque<CallRecord> history_;
  std::deque<CallRecord> historyOneShot_;
  std::map<std::int64_t, ConnectionRecord> open_;
  std::set<std::int64_t> recentlyClosed_;
  std::vector<std::int64_t> recentlyClosedOrder_;
  std::deque<ConnectionRecord> closed_;
  std::deque<ConnectionRecord> closedOneShot_;
  std::map<std::string, ToolStats> stats_;
  std::int64_t lifetimeCalls_ = 0;
  std::int64_t lifetimeErrors_ = 0;
  std::uint64_t version_ = 0;
  std::map<std::string, std::shared_ptr<Channel<std::uint64_t>>> subscribers_;
  std::optional<std::filesystem::path> persistPath_;
  bool dirty_ = false;
  Timing::Cancel persistTask_;
  std::optional<Clock::time_point> lastPersistAt_;
  mutable std::uint64_t nextGeneration_ = 0;

  // Orders the disk writes: held only while a file is written, never with mutex_ wanted after.
  std::mutex writeMutex_;
  std::uint64_t writtenGeneration_ = 0;
};

std::string toString(ToolActivityLog::Outcome outcome);
std::optional<ToolActivityLog::Outcome> activityOutcomeFromString(std::string_view text);

}  // namespace tw
