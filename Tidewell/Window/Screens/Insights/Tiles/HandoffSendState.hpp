#pragma once
// The four fields of a sheet that hands the portfolio to the agent: sending, sent (final for the
// sheet), a missing skill, or the failure text; what the send button and the banners follow.
#include <optional>
#include <string>

namespace tw {

struct HandoffSendState {
  bool sending = false;
  bool sent = false;
  bool skillMissing = false;
  std::optional<std::string> sendError;

  // A new send clears both failures first.
  void begin() {
    sending = true;
    skillMissing = false;
    sendError.reset();
  }
  // None: sent; "skill-missing": the orange banner; any other text: the red one.
  void finish(const std::optional<std::string>& failure) {
    sending = false;
    if (!failure) {
      sent = true;
    } else if (*failure == "skill-missing") {
      skillMissing = true;
    } else {
      sendError = failure;
    }
  }
  bool canSend(bool loading, bool hasContent) const { return !loading && hasContent && !sending && !sent; }
};

}  // namespace tw
