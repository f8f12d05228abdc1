// Ending sessions: the idle reaper, eviction of surplus sessions, closing one app's session and
// stopping everything at shutdown.
#include <thread>

#include "TWExecution/AgentSessionCore.hpp"

namespace tw {

namespace {
constexpr std::size_t stashedConversationLimit = 8;
}

bool AgentSessionRegistry::Core::busy(const AgentSessionSlot& slot) const {
  if (!slot.wire) return false;
  const auto& meta = slot.wire->transcript().meta;
  return meta.phase == AgentTranscriptMeta::Phase::working || !meta.requests.empty();
}

void AgentSessionRegistry::Core::startReaper(Lock&) {
  if (reaperStarted) return;
  reaperStarted = true;
  auto token = reaperStop.get_token();
  launch([this, token] {
    while (!token.stop_requested()) {
      sleepFor(reaperInterval, token);
      if (stop.stop_requested()) return;
      reapIdle();
    }
  });
}

void AgentSessionRegistry::Core::reapIdle() {
  Lock lock(mutex);
  std::vector<SlotPtr> round;
  for (auto& [id, slot] : slots) round.push_back(slot);
  for (auto& slot : round) {
    auto at = now();
    if (!slot->live() || !slot->subscribers.empty() || !slot->conversationSubscribers.empty() || busy(*slot) ||
        !slot->lastActive)
      continue;
    if (std::chrono::duration<double>(at - *slot->lastActive).count() < idleTimeout) continue;
    log->info("reaping idle {} app={}", toString(kind), slot->appID);
    terminate(lock, slot);
  }
}

SlotPtr AgentSessionRegistry::Core::chooseVictim(const std::vector<SlotPtr>& candidates) const {
  auto preferIdle = [&](const std::vector<SlotPtr>& list) {
    std::vector<SlotPtr> idle;
    for (const auto& slot : list)
      if (!busy(*slot)) idle.push_back(slot);
    return idle.empty() ? list : idle;
  };
  std::vector<SlotPtr> tier;
  for (const auto& slot : candidates)
    if (slot->live() && slot->subscribers.empty() && slot->conversationSubscribers.empty()) tier.push_back(slot);
  tier = preferIdle(tier);
  if (tier.empty())
    for (const auto& slot : candidates)
      if (!slot->live()) tier.push_back(slot);
  if (tier.empty()) tier = preferIdle(candidates);
  SlotPtr victim;
  Instant victimTime{};
  for (const auto& slot : tier) {
    Instant reference = slot->lastActive ? *slot->lastActive : slot->startedAt ? *slot->startedAt : Instant::min();
    if (!victim || reference < victimTime) {
      victim = slot;
      victimTime = reference;
    }
  }
  return victim;
}

void AgentSessionRegistry::Core::evictIfNeeded(Lock&) {
  std::vector<SlotPtr> candidates;
  for (auto& [id, slot] : slots)
    if (!evicting.count(id) && !spawnsInFlight.count(id)) candidates.push_back(slot);
  auto victim = chooseVictim(candidates);
  if (!victim) return;
  if (victim->live()) {
    evicting.insert(victim->appID);
    auto pid = victim->pid;
    launch([this, victim, pid] {
      Lock lock(mutex);
      terminate(lock, victim);
      completeEviction(victim, pid);
    });
    return;
  }
  finishSubscribers(*victim, "evicted");
  stashConversation(*victim);
  slots.erase(victim->appID);
}

void AgentSessionRegistry::Core::completeEviction(const SlotPtr& slot, std::int32_t pid) {
  if (slot->pid == pid && !slot->live()) {
    finishSubscribers(*slot, "evicted");
    if (slotFor(slot->appID) == slot) {
      stashConversation(*slot);
      slots.erase(slot->appID);
    }
  }
  evicting.erase(slot->appID);
}

void AgentSessionRegistry::Core::stashConversation(const AgentSessionSlot& slot) {
  std::optional<AgentTranscript> transcript = slot.wire ? std::optional(slot.wire->transcript()) : slot.resumeSeed;
  if (!transcript || !transcript->meta.sessionID) return;
  evictedConversations.remove_if([&](const StashedConversation& entry) { return entry.appID == slot.appID; });
  evictedConversations.push_back({slot.appID, std::move(*transcript), slot.model});
  while (evictedConversations.size() > stashedConversationLimit) evictedConversations.pop_front();
}

std::optional<AgentSessionRegistry::Core::StashedConversation> AgentSessionRegistry::Core::takeStashedConversation(
    const std::string& appID) {
  for (auto entry = evictedConversations.begin(); entry != evictedConversations.end(); ++entry) {
    if (entry->appID != appID) continue;
    auto taken = std::move(*entry);
    evictedConversations.erase(entry);
    return taken;
  }
  return std::nullopt;
}

void AgentSessionRegistry::Core::close(const std::string& appID) {
  Lock lock(mutex);
  takeStashedConversation(appID);
  if (auto slot = slotFor(appID)) {
    awaitSpawns(lock, appID, false);
    terminateUntilSettled(lock, slot);
    if (slotFor(appID) == slot) {
      finishSubscribers(*slot, "closed");
      slots.erase(appID);
    }
  }
  takeStashedConversation(appID);
}

void AgentSessionRegistry::Core::finishSubscribers(AgentSessionSlot& slot, const std::string& reason) {
  releaseIO(slot);
  broadcast(slot, TerminalFrame::ended(reason));
  for (auto& [id, channel] : slot.subscribers) channel->close();
  slot.subscribers.clear();
  for (auto& [id, channel] : slot.conversationSubscribers) channel->close();
  slot.conversationSubscribers.clear();
}

void AgentSessionRegistry::Core::shutdownAll() {
  std::vector<std::string> running;
  {
    Lock lock(mutex);
    reaperStop.request_stop();
    reaperStop = std::stop_source();
    reaperStarted = false;
    for (auto& [id, slot] : slots)
      if (slot->live()) running.push_back(id);
  }
  {
    // Every child gets its grace period at the same time.
    std::vector<std::jthread> stops;
    for (const auto& id : running)
      stops.emplace_back([this, id] {
        Lock lock(mutex);
        if (auto slot = slotFor(id); slot && slot->live()) terminate(lock, slot);
      });
  }
  Lock lock(mutex);
  for (auto& [id, slot] : slots) {
    finishSubscribers(*slot, "shutdown");
    if (slot->exitSource) slot->exitSource->cancel();
  }
  slots.clear();
}

}  // namespace tw
