#pragma once
// The ask-your-agent panel shown inline, for screens that show the help in place (the guide, the
// manual-step sheet): a sparkles title, an optional detail line and the panel on an accent card.
#include <functional>
#include <optional>
#include <string>

#include "Tidewell/Window/Kit/AskAgentTarget.hpp"
#include "Tidewell/Window/Kit/TintedPanel.hpp"

class QLabel;

namespace tw {

class AskAgentPanel;

class AskAgentCard final : public TintedPanel {
 public:
  AskAgentCard(SetupTask task, std::optional<AppSummary> app, std::string place, const std::string& title,
               const std::optional<std::string>& detail, std::function<void()> onLeave, QWidget* parent = nullptr);

  AskAgentPanel* panel() const { return panel_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* detailLabel() const { return detail_; }

 private:
  QLabel* title_;
  QLabel* detail_ = nullptr;
  AskAgentPanel* panel_;
};

}  // namespace tw
