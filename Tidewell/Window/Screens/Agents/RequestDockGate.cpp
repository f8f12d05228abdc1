#include "Tidewell/Window/Screens/Agents/RequestDockGate.hpp"

namespace tw {

void RequestDockGate::show(std::optional<std::string> requestID, Clock::time_point at) {
  if (requestID == requestID_) return;  // the same request redrawn keeps its clock and decision
  requestID_ = std::move(requestID);
  shownAt_ = at;
  decided_ = false;
}

bool RequestDockGate::tryDecide(const std::string& controlRequestID, Clock::time_point now) {
  if (!requestID_ || *requestID_ != controlRequestID || decided_) return false;
  if (now - shownAt_ < settleTime) return false;
  decided_ = true;
  return true;
}

}  // namespace tw
