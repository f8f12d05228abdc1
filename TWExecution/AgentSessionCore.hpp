#pragma once
// The inside of AgentSessionRegistry, shared by its source files only.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>

#include "TWCore/TWLog.hpp"
#include "TWExecution/AgentSessionRegistry.hpp"
#include "TWExecution/LineFramer.hpp"
#include "TWExecution/ProcessExitBox.hpp"

namespace tw {

// Runs the writes of one session strictly in the order they were queued, on a helper thread.
// Always held by a shared_ptr: a drain running on a helper thread keeps its chain alive while the
// session that owned it is torn down.
class WriteChain : public std::enable_shared_from_this<WriteChain> {
 public:
  using Launch = std::function<void(std::function<void()>)>;
  explicit WriteChain(Launch launch) : launch_(std::move(launch)) {}
  void enqueue(std::function<void()> job);

 private:
  void drain();
  Launch launch_;
  std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;
  bool running_ = false;
};

// A cancellable wait on one descriptor (a reader's output, a child's pidfd).
struct WatchHandle {
  WatchHandle();
  ~WatchHandle();
  WatchHandle(const WatchHandle&) = delete;
  WatchHandle& operator=(const WatchHandle&) = delete;
  void cancel();
  bool cancelled() const { return cancelled_.load(); }
  int wakeFD = -1;

 private:
  std::atomic<bool> cancelled_{false};
};

struct AgentSessionSlot {
  AgentSessionSlot(std::string appID, std::string cwd, std::optional<std::string> model)
      : appID(std::move(appID)), cwd(std::move(cwd)), model(std::move(model)) {}

  const std::string appID;
  std::string cwd;
  std::int64_t rows = 24;
  std::int64_t cols = 80;
  int masterFD = -1;
  const std::shared_ptr<FDBox> liveFD = std::make_shared<FDBox>();
  std::int32_t pid = -1;
  std::shared_ptr<ProcessExitBox> processExit = std::make_shared<ProcessExitBox>();
  std::optional<Instant> startedAt;
  std::optional<Instant> lastActive;
  std::optional<Instant> unsubmittedUserInputAt;
  std::optional<std::int32_t> exitCode;
  std::string scrollback;
  std::map<std::string, std::shared_ptr<Channel<TerminalFrame>>> subscribers;
  std::optional<std::string> model;
  std::shared_ptr<WriteChain> writeChain;
  std::shared_ptr<WatchHandle> readerSource;
  std::uint64_t readerGeneration = 0;
  std::shared_ptr<WatchHandle> exitSource;
  AgentEngine engine = AgentEngine::terminal;
  std::unique_ptr<AgentWireProtocol> wire;
  std::optional<AgentTranscript> resumeSeed;
  int writeFD = -1;
  // Terminal engine: the parent's descriptor of the pseudo-terminal's secondary side, kept until
  // the child exits.
  int secondaryFD = -1;
  LineFramer framer;
  std::optional<std::filesystem::path> stderrLog;
  bool terminating = false;
  bool endReported = false;
  std::map<std::string, std::shared_ptr<Channel<ConversationFrame>>> conversationSubscribers;

  bool live() const { return pid > 0 && !exitCode; }
};

using SlotPtr = std::shared_ptr<AgentSessionSlot>;
using Lock = std::unique_lock<std::mutex>;

struct AgentSessionRegistry::Core : std::enable_shared_from_this<AgentSessionRegistry::Core> {
  explicit Core(Settings settings);

  // Construction.
  const AgentKind kind;
  const std::shared_ptr<ToolLocator> locator;
  const double idleTimeout;
  const double reaperInterval;
  const double terminateGrace;
  const ArgvOverride argvOverride;
  const std::optional<std::filesystem::path> diagnosticsDir;
  const std::optional<std::filesystem::path> skillPluginDir;
  const ProtocolFactory protocolFactory;
  const std::function<Instant()> clock;
  const std::size_t subscriberQueueLimit;
  std::set<std::string, std::less<>> bundledSkillNames;
  TWLog::Logger log;

  // Guarded by mutex.
  mutable std::mutex mutex;
  std::map<std::string, SlotPtr> slots;
  struct SpawnInFlight {
    std::uint64_t generation;
    std::shared_future<void> task;
  };
  std::map<std::string, SpawnInFlight> spawnsInFlight;
  std::uint64_t spawnGeneration = 0;
  std::optional<std::string> cachedBinary;
  std::map<std::string, std::string> childEnvironmentExtras;
  AgentEngine engine;
  std::set<std::string> evicting;
  struct StashedConversation {
    std::string appID;
    AgentTranscript transcript;
    std::optional<std::string> model;
  };
  std::list<StashedConversation> evictedConversations;
  bool reaperStarted = false;
  std::stop_source reaperStop;

  // Helper threads (readers, exit watches, writers, timers, the reaper): counted so that the
  // registry's end waits for every one of them.
  std::stop_source stop;
  std::mutex helperMutex;
  std::condition_variable_any helpersDone;
  std::size_t helpers = 0;
  void launch(std::function<void()> work);
  void waitForHelpers();
  // Sleeps, waking early when the registry ends (or `also` is stopped); false when it ended.
  bool sleepFor(double seconds, std::stop_token also = {});

  Instant now() const { return clock(); }
  AgentSessionStatus statusOf(const AgentSessionSlot& slot) const;
  SlotPtr slotFor(const std::string& appID) const;

  // Start, restart, kill (registry).
  void awaitSpawns(Lock& lock, const std::string& appID, bool rethrow, bool* waited = nullptr);
  AgentSessionStatus ensureSession(const std::string& appID, const std::string& cwd,
                                   const std::optional<std::string>& model);
  AgentSessionStatus restart(const std::string& appID, const std::string& cwd,
                             const std::optional<std::string>& model, bool clearModel);
  void kill(const std::string& appID);
  void terminateUntilSettled(Lock& lock, const SlotPtr& slot);
  void spawnTracked(Lock& lock, const SlotPtr& slot);
  void releaseIO(AgentSessionSlot& slot);
  void broadcast(AgentSessionSlot& slot, const TerminalFrame& frame);
  void flushTranscript(AgentSessionSlot& slot);
  void sendConversation(AgentSessionSlot& slot, const std::vector<ConversationFrame>& frames);
  void sendTerminal(AgentSessionSlot& slot, const TerminalFrame& frame);

  // Spawn.
  std::pair<std::string, std::vector<std::string>> launchCommand(Lock& lock, const std::optional<std::string>& model,
                                                                 AgentEngine engine,
                                                                 const std::optional<std::string>& resumeID);
  void spawn(Lock& lock, const SlotPtr& slot);

  // Output and exit.
  void startReader(const SlotPtr& slot);
  void handleReaderEvent(const std::string& appID, std::uint64_t generation, std::vector<std::string> chunks,
                         bool eof);
  void handleProtocolChunk(AgentSessionSlot& slot, const std::string& chunk);
  void watchExit(const SlotPtr& slot);
  void handleExit(const std::string& appID, std::int32_t pid, std::int32_t code);
  void finishAfterExit(const std::string& appID, std::uint64_t generation);
  void reportEndIfNeeded(AgentSessionSlot& slot);
  void terminate(Lock& lock, const SlotPtr& slot);

  // Input.
  std::size_t enqueueAwaitedWrite(Lock& lock, const SlotPtr& slot,
                                  std::function<std::size_t(const std::shared_ptr<FDBox>&)> operation);
  void enqueueLine(AgentSessionSlot& slot, std::string line);
  void writeLines(AgentSessionSlot& slot, const AgentWireProtocol::Lines& lines);
  std::size_t write(const std::string& appID, const std::string& data);
  std::size_t inject(const std::string& appID, const std::string& data, std::optional<double> settle);
  bool sendMessage(const std::string& appID, const std::string& text, const std::vector<std::string>& imagePaths,
                   AgentUserMessage::Origin origin);
  void respond(const std::string& appID, const std::string& requestID, const AgentDecision& decision);
  bool interrupt(const std::string& appID);
  void setModel(const std::string& appID, const std::string& cwd, const std::optional<std::string>& model);
  std::optional<TerminalSubscription> subscribe(const std::string& appID);
  std::optional<ConversationSubscription> subscribeConversation(const std::string& appID);
  void unsubscribe(const std::string& appID, const std::string& id);
  void unsubscribeConversation(const std::string& appID, const std::string& id);

  // Reaping, eviction, close, shutdown.
  void startReaper(Lock& lock);
  void reapIdle();
  void evictIfNeeded(Lock& lock);
  SlotPtr chooseVictim(const std::vector<SlotPtr>& candidates) const;
  void completeEviction(const SlotPtr& slot, std::int32_t pid);
  void stashConversation(const AgentSessionSlot& slot);
  std::optional<StashedConversation> takeStashedConversation(const std::string& appID);
  void close(const std::string& appID);
  void finishSubscribers(AgentSessionSlot& slot, const std::string& reason);
  void shutdownAll();
  bool busy(const AgentSessionSlot& slot) const;
};

// Writes all bytes through a private duplicate of the box's descriptor, stopping as soon as the
// session is released or restarted. Blocking; never called under the registry's lock.
std::size_t writeAllToBox(const std::shared_ptr<FDBox>& box, std::string_view data, bool unbounded,
                          const std::stop_token& stop = {});

}  // namespace tw
