#pragma once
// What the ask-agent button's popover holds: the header "Ask your AI agent" over the panel,
// 440 wide.
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "Tidewell/Window/Kit/AskAgentTarget.hpp"

namespace tw {

class AskAgentPanel;

class AskAgentPopover final : public QWidget {
 public:
  // The width of the popover that holds it.
  static constexpr int width = 440;

  // `close` closes the popover; the panel calls it before it sends the person elsewhere.
  AskAgentPopover(SetupTask task, std::optional<AppSummary> app, std::string place, std::function<void()> close,
                  QWidget* parent = nullptr);

  AskAgentPanel* panel() const { return panel_; }

 private:
  AskAgentPanel* panel_;
};

}  // namespace tw
