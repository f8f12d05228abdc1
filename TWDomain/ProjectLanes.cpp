#include "TWDomain/ProjectLanes.hpp"

#include <algorithm>

#include "agent-protocol/AgentError.hpp"

namespace tw {

namespace {

std::optional<ProjectLanes::Key>& threadCurrentKey() {
  static thread_local std::optional<ProjectLanes::Key> key;
  return key;
}

AgentError busyError(const ProjectLanes::Key& key, std::size_t depth) {
  return AgentError::busy(key.lane.description() + " lane of " + key.appID, static_cast<std::int64_t>(depth),
                          static_cast<std::int64_t>(ProjectLanes::waiterLimit));
}

}  // namespace

std::string ProjectLanes::Lane::description() const {
  switch (kind) {
    case Kind::content: return "content";
    case Kind::tree: return "tree";
    case Kind::handoff: return "handoff(" + name + ")";
  }
  return "content";
}

std::string toString(const ProjectLanes::Lane& lane) { return lane.description(); }

std::optional<ProjectLanes::Lane> laneFromString(std::string_view text) {
  if (text == "content") return ProjectLanes::Lane::content();
  if (text == "tree") return ProjectLanes::Lane::tree();
  constexpr std::string_view prefix = "handoff(";
  if (text.size() > prefix.size() && text.substr(0, prefix.size()) == prefix && text.back() == ')') {
    return ProjectLanes::Lane::handoff(std::string(text.substr(prefix.size(), text.size() - prefix.size() - 1)));
  }
  return std::nullopt;
}

ProjectLanes::Token ProjectLanes::acquire(const Key& key, std::chrono::milliseconds timeout, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  const Token token = nextToken_++;
  LaneState& state = lanes_[key];
  if (!state.holder) {
    state.holder = token;
    return token;
  }
  if (state.waiters.size() >= waiterLimit) throw busyError(key, state.waiters.size());

  // Steady time: a change of the wall clock neither shortens nor stretches the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::max(timeout, std::chrono::milliseconds(0));
  state.waiters.push_back(token);
  auto handedOver = [&] {
    auto it = lanes_.find(key);
    return it != lanes_.end() && it->second.holder == token;
  };
  changed_.wait_until(lock, stop, deadline, handedOver);
  if (handedOver()) return token;  // a late stop or time-out changes nothing once handed the lane

  std::size_t depth = 0;
  if (auto it = lanes_.find(key); it != lanes_.end()) {
    auto& waiters = it->second.waiters;
    waiters.erase(std::remove(waiters.begin(), waiters.end(), token), waiters.end());
    depth = waiters.size();
  }
  if (stop.stop_requested()) throw AgentError::cancelled();
  throw busyError(key, depth);
}

ProjectLanes::Handle ProjectLanes::acquire(const Key& key, const std::optional<std::string>& jobID,
                                           std::chrono::milliseconds timeout, std::stop_token stop) {
  const Token token = acquire(key, timeout, std::move(stop));
  std::lock_guard lock(mutex_);
  if (auto it = lanes_.find(key); it != lanes_.end() && it->second.holder == token) it->second.holderJobID = jobID;
  return {key, token};
}

void ProjectLanes::release(const Key& key, Token token) {
  {
    std::lock_guard lock(mutex_);
    auto it = lanes_.find(key);
    if (it == lanes_.end() || it->second.holder != token) return;
    LaneState& state = it->second;
    state.holderJobID.reset();
    if (state.waiters.empty()) {
      lanes_.erase(it);
      return;
    }
    // Straight to the oldest waiter: no newcomer can slip in between.
    state.holder = state.waiters.front();
    state.waiters.pop_front();
  }
  changed_.notify_all();
}

void ProjectLanes::release(const Handle& handle) { release(handle.key, handle.token); }

ProjectLanes::Status ProjectLanes::status(const Key& key) const {
  std::lock_guard lock(mutex_);
  auto it = lanes_.find(key);
  if (it == lanes_.end()) return {};
  return {it->second.holder.has_value(), it->second.holderJobID};
}

std::size_t ProjectLanes::waitingCount(const Key& key) const {
  std::lock_guard lock(mutex_);
  auto it = lanes_.find(key);
  return it == lanes_.end() ? 0 : it->second.waiters.size();
}

ProjectLanes::AppRunner ProjectLanes::runner(Lane lane, std::stop_token stop) {
  return [this, lane = std::move(lane), stop](const std::string& appId, std::chrono::milliseconds timeout,
                                              const std::function<void()>& body) {
    withLane(Key{appId, lane}, timeout, body, stop);
  };
}

ProjectLanes::Guard ProjectLanes::contentLaneGuard(const std::string& appID, std::stop_token stop) {
  return [this, key = Key{appID, Lane::content()}, stop](const std::function<void()>& body) {
    withLane(key, contentTimeout, body, stop);
  };
}

std::optional<ProjectLanes::Key> ProjectLanes::currentKey() { return threadCurrentKey(); }

ProjectLanes::Hold::Hold(ProjectLanes& lanes, Key key, Token token)
    : lanes_(lanes), key_(std::move(key)), token_(token), previous_(threadCurrentKey()) {
  threadCurrentKey() = key_;
}

ProjectLanes::Hold::~Hold() {
  threadCurrentKey() = previous_;
  lanes_.release(key_, token_);
}

}  // namespace tw
