#include "TWExecution/AgentSessionRegistry.hpp"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

#include <thread>

#include "TWCore/BundledSkills.hpp"
#include "TWExecution/ClaudeStreamProtocol.hpp"
#include "TWExecution/CodexAppServerProtocol.hpp"
#include "TWExecution/AgentSessionCore.hpp"
#include "TWExecution/ToolLocator.hpp"

namespace tw {

// ---- The public face: each operation runs on the core.

AgentSessionRegistry::AgentSessionRegistry(Settings settings) : core_(std::make_shared<Core>(std::move(settings))) {}

AgentSessionRegistry::~AgentSessionRegistry() {
  core_->shutdownAll();
  core_->stop.request_stop();
  {
    std::lock_guard lock(core_->mutex);
    for (auto& [id, slot] : core_->slots) {
      if (slot->readerSource) slot->readerSource->cancel();
      if (slot->exitSource) slot->exitSource->cancel();
    }
  }
  core_->waitForHelpers();
}

AgentKind AgentSessionRegistry::kind() const { return core_->kind; }
void AgentSessionRegistry::invalidateShellCache() {
  if (core_->locator) core_->locator->invalidate();
}
AgentSessionStatus AgentSessionRegistry::ensureSession(const std::string& appID, const std::string& cwd,
                                                       const std::optional<std::string>& model) {
  return core_->ensureSession(appID, cwd, model);
}
std::optional<AgentSessionStatus> AgentSessionRegistry::status(const std::string& appID) const {
  std::lock_guard lock(core_->mutex);
  auto found = core_->slots.find(appID);
  if (found == core_->slots.end()) return std::nullopt;
  return core_->statusOf(*found->second);
}
void AgentSessionRegistry::setChildEnvironmentExtras(std::map<std::string, std::string> extras) {
  std::lock_guard lock(core_->mutex);
  core_->childEnvironmentExtras = std::move(extras);
}
std::map<std::string, std::string> AgentSessionRegistry::childEnvironmentExtras() const {
  std::lock_guard lock(core_->mutex);
  return core_->childEnvironmentExtras;
}
void AgentSessionRegistry::setEngine(AgentEngine engine) {
  std::lock_guard lock(core_->mutex);
  core_->engine = engine;
}
AgentEngine AgentSessionRegistry::currentEngine() const {
  std::lock_guard lock(core_->mutex);
  return core_->engine;
}
std::vector<AgentSessionStatus> AgentSessionRegistry::allStatuses() const {
  std::lock_guard lock(core_->mutex);
  std::vector<AgentSessionStatus> statuses;
  for (const auto& [id, slot] : core_->slots) statuses.push_back(core_->statusOf(*slot));
  return statuses;
}
AgentSessionStatus AgentSessionRegistry::restart(const std::string& appID, const std::string& cwd,
                                                 const std::optional<std::string>& model, bool clearModel) {
  return core_->restart(appID, cwd, model, clearModel);
}
void AgentSessionRegistry::kill(const std::string& appID) { core_->kill(appID); }
std::size_t AgentSessionRegistry::write(const std::string& appID, const std::string& data) {
  return core_->write(appID, data);
}
std::size_t AgentSessionRegistry::sendInput(const std::string& appID, const std::string& data) {
  {
    std::lock_guard lock(core_->mutex);
    auto found = core_->slots.find(appID);
    if (found == core_->slots.end()) return 0;
    unsigned char last = data.empty() ? 0 : static_cast<unsigned char>(data.back());
    bool endsLine = last == '\r' || last == '\n' || last == 3 || last == 21;
    found->second->unsubmittedUserInputAt = endsLine ? std::nullopt : std::optional<Instant>(core_->now());
  }
  return core_->write(appID, data);
}
bool AgentSessionRegistry::hasUnsubmittedInput(const std::string& appID, double withinSeconds) const {
  std::lock_guard lock(core_->mutex);
  auto found = core_->slots.find(appID);
  if (found == core_->slots.end() || found->second->wire || !found->second->unsubmittedUserInputAt) return false;
  std::chrono::duration<double> elapsed = core_->now() - *found->second->unsubmittedUserInputAt;
  return elapsed.count() < withinSeconds;
}
std::size_t AgentSessionRegistry::inject(const std::string& appID, const std::string& data,
                                         std::optional<double> settleSeconds) {
  return core_->inject(appID, data, settleSeconds);
}
void AgentSessionRegistry::resize(const std::string& appID, std::int64_t rows, std::int64_t cols) {
  std::lock_guard lock(core_->mutex);
  auto found = core_->slots.find(appID);
  if (found == core_->slots.end()) return;
  auto& slot = *found->second;
  // The window size holds 16-bit values.
  slot.rows = std::clamp<std::int64_t>(rows, 2, 65535);
  slot.cols = std::clamp<std::int64_t>(cols, 2, 65535);
  if (slot.masterFD < 0 || slot.wire) return;
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(slot.rows);
  size.ws_col = static_cast<unsigned short>(slot.cols);
  ::ioctl(slot.masterFD, TIOCSWINSZ, &size);
}
std::optional<AgentSessionRegistry::ConversationSubscription> AgentSessionRegistry::subscribeConversation(
    const std::string& appID) {
  return core_->subscribeConversation(appID);
}
std::optional<AgentTranscript> AgentSessionRegistry::transcript(const std::string& appID) const {
  std::lock_guard lock(core_->mutex);
  auto found = core_->slots.find(appID);
  if (found == core_->slots.end() || !found->second->wire) return std::nullopt;
  return found->second->wire->transcript();
}
bool AgentSessionRegistry::sendMessage(const std::string& appID, const std::string& text,
                                       const std::vector<std::string>& imagePaths, AgentUserMessage::Origin origin) {
  return core_->sendMessage(appID, text, imagePaths, origin);
}
void AgentSessionRegistry::respond(const std::string& appID, const std::string& requestID,
                                   const AgentDecision& decision) {
  core_->respond(appID, requestID, decision);
}
bool AgentSessionRegistry::respondIfPending(const std::string& appID, const std::string& requestID,
                                            const AgentDecision& decision) {
  try {
    core_->respond(appID, requestID, decision);
    return true;
  } catch (const AgentRespondError&) {
    return false;
  }
}
bool AgentSessionRegistry::interrupt(const std::string& appID) { return core_->interrupt(appID); }
void AgentSessionRegistry::setModel(const std::string& appID, const std::string& cwd,
                                    const std::optional<std::string>& model) {
  core_->setModel(appID, cwd, model);
}
std::optional<AgentSessionRegistry::TerminalSubscription> AgentSessionRegistry::subscribe(const std::string& appID) {
  return core_->subscribe(appID);
}
void AgentSessionRegistry::close(const std::string& appID) { core_->close(appID); }
void AgentSessionRegistry::shutdownAll() { core_->shutdownAll(); }

// ---- The core.

namespace {

// Each agent's own protocol.
std::unique_ptr<AgentWireProtocol> agentProtocol(AgentKind kind, AgentSessionRegistry::ProtocolSeed seed) {
  if (kind == AgentKind::claude)
    return std::make_unique<ClaudeStreamProtocol>(seed.cwd, std::move(seed.transcript), seed.model);
  CodexAppServerProtocol::Config config{seed.cwd, seed.model, seed.resumeID, TW_VERSION};
  return std::make_unique<CodexAppServerProtocol>(std::move(config), std::move(seed.transcript));
}

}  // namespace

AgentSessionRegistry::Core::Core(Settings settings)
    : kind(settings.kind),
      locator(std::move(settings.locator)),
      idleTimeout(settings.idleTimeout),
      reaperInterval(settings.reaperInterval),
      terminateGrace(settings.terminateGrace),
      argvOverride(std::move(settings.argvOverride)),
      diagnosticsDir(std::move(settings.diagnosticsDir)),
      skillPluginDir(std::move(settings.skillPluginDir)),
      protocolFactory(settings.protocolFactory ? std::move(settings.protocolFactory) : agentProtocol),
      clock(settings.now ? std::move(settings.now) : [] { return std::chrono::system_clock::now(); }),
      subscriberQueueLimit(std::max<std::size_t>(settings.subscriberQueueLimit, 1)),
      log(TWLog::logger("pty")),
      engine(settings.engine) {
  if (skillPluginDir)
    for (auto& name : BundledSkills::skillNames(*skillPluginDir / "skills")) bundledSkillNames.insert(name);
}

void AgentSessionRegistry::Core::launch(std::function<void()> work) {
  {
    std::lock_guard lock(helperMutex);
    ++helpers;
  }
  std::thread([self = shared_from_this(), work = std::move(work)] {
    work();
    {
      std::lock_guard lock(self->helperMutex);
      --self->helpers;
    }
    self->helpersDone.notify_all();
  }).detach();
}

void AgentSessionRegistry::Core::waitForHelpers() {
  std::unique_lock lock(helperMutex);
  helpersDone.wait(lock, [&] { return helpers == 0; });
}

bool AgentSessionRegistry::Core::sleepFor(double seconds, std::stop_token also) {
  std::stop_source either;
  std::stop_callback onEnd(stop.get_token(), [&] { either.request_stop(); });
  std::stop_callback onAlso(also, [&] { either.request_stop(); });
  std::mutex sleepMutex;
  std::condition_variable_any wake;
  std::unique_lock lock(sleepMutex);
  wake.wait_for(lock, either.get_token(), std::chrono::duration<double>(std::max(seconds, 0.0)), [] { return false; });
  return !stop.stop_requested();
}

AgentSessionStatus AgentSessionRegistry::Core::statusOf(const AgentSessionSlot& slot) const {
  AgentSessionStatus status;
  status.appID = slot.appID;
  status.running = slot.live();
  status.startedAt = slot.startedAt;
  if (slot.lastActive) {
    auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now() - *slot.lastActive).count();
    status.idleSeconds = elapsed < 1 ? 0 : elapsed;
  }
  status.subscribers = static_cast<std::int64_t>(slot.subscribers.size() + slot.conversationSubscribers.size());
  status.scrollbackBytes = static_cast<std::int64_t>(std::min(slot.scrollback.size(), scrollbackLimit));
  status.exitCode = slot.exitCode;
  status.rows = slot.rows;
  status.cols = slot.cols;
  status.model = slot.model;
  status.engine = slot.wire ? AgentEngine::structured : AgentEngine::terminal;
  if (slot.wire) {
    const auto& meta = slot.wire->transcript().meta;
    status.phase = meta.phase;
    status.pendingRequests = static_cast<std::int64_t>(meta.requests.size());
    status.sessionID = meta.sessionID;
  }
  return status;
}

SlotPtr AgentSessionRegistry::Core::slotFor(const std::string& appID) const {
  auto found = slots.find(appID);
  return found == slots.end() ? nullptr : found->second;
}

void AgentSessionRegistry::Core::awaitSpawns(Lock& lock, const std::string& appID, bool rethrow, bool* waited) {
  std::optional<std::uint64_t> lastGeneration;
  while (true) {
    auto found = spawnsInFlight.find(appID);
    if (found == spawnsInFlight.end() || found->second.generation == lastGeneration) return;
    lastGeneration = found->second.generation;
    auto task = found->second.task;
    lock.unlock();
    std::exception_ptr failure;
    try {
      task.get();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (waited) *waited = true;
    if (failure && rethrow) std::rethrow_exception(failure);
  }
}

AgentSessionStatus AgentSessionRegistry::Core::ensureSession(const std::string& appID, const std::string& cwd,
                                                             const std::optional<std::string>& model) {
  Lock lock(mutex);
  bool waited = false;
  awaitSpawns(lock, appID, true, &waited);
  if (auto slot = slotFor(appID)) {
    if (waited || slot->live()) return statusOf(*slot);
    if (model) slot->model = model;
    slot->cwd = cwd;
    spawnTracked(lock, slot);
    return statusOf(*slot);
  }
  if (slots.size() >= capacity) evictIfNeeded(lock);
  auto slot = std::make_shared<AgentSessionSlot>(appID, cwd, model);
  if (auto stashed = takeStashedConversation(appID)) {
    slot->resumeSeed = std::move(stashed->transcript);
    if (!model) slot->model = stashed->model;
  }
  slots[appID] = slot;
  spawnTracked(lock, slot);
  startReaper(lock);
  return statusOf(*slot);
}

void AgentSessionRegistry::Core::terminateUntilSettled(Lock& lock, const SlotPtr& slot) {
  while (slot->live()) {
    auto pid = slot->pid;
    terminate(lock, slot);
    awaitSpawns(lock, slot->appID, false);
    if (!(slot->pid > 0 && slot->pid != pid && slot->live())) break;
  }
}

AgentSessionStatus AgentSessionRegistry::Core::restart(const std::string& appID, const std::string& cwd,
                                                       const std::optional<std::string>& model, bool clearModel) {
  Lock lock(mutex);
  awaitSpawns(lock, appID, false);
  auto slot = slotFor(appID);
  if (slot) {
    terminateUntilSettled(lock, slot);
    releaseIO(*slot);
    slot->cwd = cwd;
    if (clearModel)
      slot->model.reset();
    else if (model)
      slot->model = model;
  } else {
    slot = std::make_shared<AgentSessionSlot>(appID, cwd, model);
    slots[appID] = slot;
  }
  slot->scrollback.clear();
  slot->wire.reset();
  slot->resumeSeed.reset();
  takeStashedConversation(appID);
  broadcast(*slot, TerminalFrame::reset());
  spawnTracked(lock, slot);
  startReaper(lock);
  return statusOf(*slot);
}

void AgentSessionRegistry::Core::kill(const std::string& appID) {
  Lock lock(mutex);
  auto slot = slotFor(appID);
  if (!slot) return;
  awaitSpawns(lock, appID, false);
  terminateUntilSettled(lock, slot);
  releaseIO(*slot);
  slot->scrollback.clear();
  reportEndIfNeeded(*slot);
  broadcast(*slot, TerminalFrame::ended("killed"));
}

void AgentSessionRegistry::Core::spawnTracked(Lock& lock, const SlotPtr& slot) {
  std::promise<void> done;
  auto generation = ++spawnGeneration;
  spawnsInFlight[slot->appID] = {generation, done.get_future().share()};
  std::exception_ptr failure;
  try {
    spawn(lock, slot);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!lock.owns_lock()) lock.lock();
  if (auto found = spawnsInFlight.find(slot->appID);
      found != spawnsInFlight.end() && found->second.generation == generation)
    spawnsInFlight.erase(found);
  if (failure) {
    done.set_exception(failure);
    std::rethrow_exception(failure);
  }
  done.set_value();
}

void AgentSessionRegistry::Core::releaseIO(AgentSessionSlot& slot) {
  slot.liveFD->replace(-1);
  if (slot.writeFD >= 0) ::close(slot.writeFD);
  slot.writeFD = -1;
  if (slot.secondaryFD >= 0) ::close(slot.secondaryFD);
  slot.secondaryFD = -1;
  slot.framer.reset();
  if (slot.readerSource) {
    // The reader closes its descriptor when it stops.
    slot.readerSource->cancel();
    slot.readerSource.reset();
  } else if (slot.masterFD >= 0) {
    ::close(slot.masterFD);
  }
  slot.masterFD = -1;
}

void AgentSessionRegistry::Core::sendTerminal(AgentSessionSlot& slot, const TerminalFrame& frame) {
  for (auto& [id, channel] : slot.subscribers) {
    if (channel->pendingCount() >= subscriberQueueLimit) {
      // A subscriber that fell this far behind starts over from the scrollback.
      while (channel->tryReceive()) {
      }
      channel->send(TerminalFrame::reset());
      std::size_t keep = std::min(slot.scrollback.size(), scrollbackLimit);
      channel->send(TerminalFrame::output(slot.scrollback.substr(slot.scrollback.size() - keep)));
      if (frame.kind == TerminalFrame::Kind::output) continue;  // already part of the replay
    }
    channel->send(frame);
  }
}

void AgentSessionRegistry::Core::sendConversation(AgentSessionSlot& slot,
                                                  const std::vector<ConversationFrame>& frames) {
  for (auto& [id, channel] : slot.conversationSubscribers) {
    if (channel->pendingCount() + frames.size() > subscriberQueueLimit) {
      while (channel->tryReceive()) {
      }
      channel->send(ConversationFrame::snapshot(slot.wire ? slot.wire->transcript() : AgentTranscript{}));
    }
    for (const auto& frame : frames) channel->send(frame);
  }
}

void AgentSessionRegistry::Core::broadcast(AgentSessionSlot& slot, const TerminalFrame& frame) {
  sendTerminal(slot, frame);
  if (slot.conversationSubscribers.empty()) return;
  switch (frame.kind) {
    case TerminalFrame::Kind::output:
      return;
    case TerminalFrame::Kind::ended:
      sendConversation(slot, {ConversationFrame::ended(frame.reason)});
      return;
    case TerminalFrame::Kind::status:
      sendConversation(slot, {ConversationFrame::withStatus(*frame.status)});
      return;
    case TerminalFrame::Kind::reset:
      sendConversation(slot, {ConversationFrame::snapshot(slot.wire ? slot.wire->transcript() : AgentTranscript{})});
      return;
  }
}

void AgentSessionRegistry::Core::flushTranscript(AgentSessionSlot& slot) {
  if (!slot.wire) return;
  auto changes = slot.wire->takeChanges();
  if (changes.empty()) return;
  std::vector<ConversationFrame> frames;
  if (changes.snapshot) {
    frames.push_back(ConversationFrame::snapshot(std::move(*changes.snapshot)));
  } else {
    for (auto& item : changes.items) frames.push_back(ConversationFrame::upsert(std::move(item)));
    if (changes.meta) frames.push_back(ConversationFrame::withMeta(std::move(*changes.meta)));
  }
  sendConversation(slot, frames);
}

}  // namespace tw
