#pragma once
// Who may answer an agent's permission or question request: only the request the person sees,
// only after it has been on screen for 400 ms, only once. Each button carries the id of the
// request it was built for, so a double click can never approve a request that replaced it.
#include <chrono>
#include <optional>
#include <string>

namespace tw {

class RequestDockGate {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds settleTime{400};

  enum class EscapeAction { denyRequest, stopTurn };

  // A new request is on screen (none: the dock is empty).
  void show(std::optional<std::string> requestID, Clock::time_point at);
  const std::optional<std::string>& requestID() const { return requestID_; }
  bool decided() const { return decided_; }

  // True once for the shown request, from a control built for it, after the settle time; the
  // card is disabled from then on.
  bool tryDecide(const std::string& controlRequestID, Clock::time_point now);
  // The Allow shortcut does nothing while the person types in a non-empty text field.
  static bool allowShortcutApplies(bool focusInTextField, bool textFieldEmpty) {
    return !focusInTextField || textFieldEmpty;
  }
  // Escape denies while an undecided request shows; otherwise it stops the turn.
  EscapeAction escapeAction() const {
    return requestID_ && !decided_ ? EscapeAction::denyRequest : EscapeAction::stopTurn;
  }

 private:
  std::optional<std::string> requestID_;
  Clock::time_point shownAt_{};
  bool decided_ = false;
};

}  // namespace tw
