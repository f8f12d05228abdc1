#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace tw {

// Per-app mutual exclusion of writers: the listing content, the project tree, or one kind of
// hand-off of one app has at most one holder. Others wait first come, first served, in a queue of
// at most 16, each with its own time-out; refusals are the agent errors `busy` and `cancelled`, so
// a tool that takes a lane hands them to the agent unchanged.
//
// A serial service: one mutex guards the lanes and is never held while a holder works. Waiting
// blocks the calling thread; a stop request on the caller's token ends the wait as cancelled.
// Runners handed out by this object reference it and must not outlive it.
class ProjectLanes {
 public:
  struct Lane {
    enum class Kind { content, tree, handoff };
    Kind kind = Kind::content;
    std::string name;  // handoff only

    static Lane content() { return {Kind::content, {}}; }
    static Lane tree() { return {Kind::tree, {}}; }
    static Lane handoff(std::string name) { return {Kind::handoff, std::move(name)}; }

    // "content", "tree" or "handoff(<name>)".
    std::string description() const;

    bool operator==(const Lane&) const = default;
    bool operator<(const Lane& other) const { return std::tie(kind, name) < std::tie(other.kind, other.name); }
  };

  struct Key {
    std::string appID;
    Lane lane;

    bool operator==(const Key&) const = default;
    bool operator<(const Key& other) const { return std::tie(appID, lane) < std::tie(other.appID, other.lane); }
  };

  using Token = std::uint64_t;

  struct Handle {
    Key key;
    Token token = 0;
    bool operator==(const Handle&) const = default;
  };

  struct Status {
    bool held = false;
    std::optional<std::string> jobID;  // the holder's job, when it named one
    bool operator==(const Status&) const = default;
  };

  static constexpr std::size_t waiterLimit = 16;
  static constexpr std::chrono::seconds contentTimeout{20};

  // The shape of MetadataEditFlow::ContentLaneRunner: (app id, time-out, body).
  using AppRunner = std::function<void(const std::string& appId, std::chrono::milliseconds timeout,
                                       const std::function<void()>& body)>;
  // A body runner bound to one app and lane.
  using Guard = std::function<void(const std::function<void()>& body)>;

  ProjectLanes() = default;
  ProjectLanes(const ProjectLanes&) = delete;
  ProjectLanes& operator=(const ProjectLanes&) = delete;

  // Takes the lane, waiting at most `timeout` while it is held. Throws AgentError busy
  // ("<lane> lane of <app> is busy (<depth>/16)") when 16 already wait or the time runs out, and
  // AgentError cancelled when `stop` is requested while waiting. A free lane is granted at once.
  Token acquire(const Key& key, std::chrono::milliseconds timeout, std::stop_token stop = {});
  // The same, recording `jobID` as the holder's job.
  Handle acquire(const Key& key, const std::optional<std::string>& jobID, std::chrono::milliseconds timeout,
                 std::stop_token stop = {});
  // Hands the lane to the oldest waiter, or frees it. A token that does not hold the lane is ignored.
  void release(const Key& key, Token token);
  void release(const Handle& handle);

  // Runs `body` holding the lane (bound as the thread's current key) and releases it however the
  // body ends. When the lane cannot be had, the body does not run and the lane's error is thrown.
  template <class Body>
  std::invoke_result_t<Body&> withLane(const Key& key, std::chrono::milliseconds timeout, Body&& body,
                                       std::stop_token stop = {}) {
    const Token token = acquire(key, timeout, std::move(stop));
    Hold hold(*this, key, token);
    return body();
  }
  template <class Body>
  std::invoke_result_t<Body&> run(const std::string& appID, const Lane& lane, std::chrono::milliseconds timeout,
                                  Body&& body, std::stop_token stop = {}) {
    return withLane(Key{appID, lane}, timeout, std::forward<Body>(body), std::move(stop));
  }

  Status status(const Key& key) const;
  bool isHeld(const std::string& appID, const Lane& lane) const { return status({appID, lane}).held; }
  std::size_t waitingCount(const Key& key) const;

  // Takes `lane` of the given app for the body; the form the metadata edit flow is handed.
  AppRunner runner(Lane lane, std::stop_token stop = {});
  // The app's content lane with the 20-second wait.
  Guard contentLaneGuard(const std::string& appID, std::stop_token stop = {});
  Guard contentLaneRunner(const std::string& appID, std::stop_token stop = {}) {
    return contentLaneGuard(appID, std::move(stop));
  }

  // The lane the running thread holds through withLane, if any.
  static std::optional<Key> currentKey();

 private:
  struct LaneState {
    std::optional<Token> holder;
    std::optional<std::string> holderJobID;
    std::deque<Token> waiters;
  };

  // Releases on scope exit and binds the thread's current key meanwhile.
  class Hold {
   public:
    Hold(ProjectLanes& lanes, Key key, Token token);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    ProjectLanes& lanes_;
    Key key_;
    Token token_;
    std::optional<Key> previous_;
  };

  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::map<Key, LaneState> lanes_;
  Token nextToken_ = 1;
};

std::string toString(const ProjectLanes::Lane& lane);
// "content", "tree" or "handoff(<name>)" back to a lane; none for other text.
std::optional<ProjectLanes::Lane> laneFromString(std::string_view text);

}  // namespace tw
