#pragma once
// The question asked when a hand-off the user starts is already running: keep the running one or
// take it over. Asked on the GUI thread; a start running on a worker waits there for the answer.
#include <functional>
#include <optional>
#include <string>

#include "TWCore/ISODate.hpp"

class QWidget;

namespace tw {

struct HandoffTakeoverTexts {
  std::string message;
  std::string informative;
  bool operator==(const HandoffTakeoverTexts&) const = default;
};

using HandoffTakeoverAsker = std::function<bool(const std::string& feature, const std::optional<std::string>& startedBy,
                                                const std::optional<Instant>& startedAt)>;

HandoffTakeoverTexts handoffTakeoverTexts(const std::string& feature, const std::optional<std::string>& startedBy,
                                          const std::optional<Instant>& startedAt, Instant now);
// "5 minutes ago", "in 2 hours", "yesterday": the locale's relative time, full unit names.
std::string relativeTimeText(Instant when, Instant now);

// Runs the modal question; true exactly when "Take Over" was chosen (Return keeps it).
bool askHandoffTakeover(QWidget* parent, const std::string& feature, const std::optional<std::string>& startedBy,
                        const std::optional<Instant>& startedAt);
// The container's asker: the question on the GUI thread, from whichever thread the start runs on;
// false once the application is gone.
HandoffTakeoverAsker handoffTakeoverAsker();

}  // namespace tw
