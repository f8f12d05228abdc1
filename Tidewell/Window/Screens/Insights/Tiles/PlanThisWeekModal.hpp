#pragma once
// Every app with metric data ranked by the portfolio's figures, and the ranking handed to the
// coding agent's portfolio session for the plan-this-week skill.
#include <functional>

#include "Tidewell/Window/Screens/Insights/Tiles/AggregatesSheet.hpp"

class QTableView;

namespace tw {

class PlanTableModel;

class PlanThisWeekModal final : public AggregatesSheet {
 public:
  struct Actions {
    std::function<std::string()> agentName;
    // Closes nothing itself: the sheet closes first, then this opens the extra-features guide.
    std::function<void()> openGuide;
    // The ask-your-agent button of the empty state; none leaves it out.
    std::function<QWidget*(QWidget* parent)> askAgent;
  };
  PlanThisWeekModal(std::shared_ptr<PortfolioAggregatesModel> model, Actions actions, QWidget* parent = nullptr);

  QTableView* table() const { return table_; }

 protected:
  QWidget* buildBody() override;
  bool hasContent() const override;
  std::string feature() const override { return "plan_this_week"; }
  JSONValue payload() const override;
  std::string skillMissingText() const override;
  std::string sentText() const override;
  std::string sendLabel() const override;

 private:
  Actions actions_;
  QTableView* table_ = nullptr;
};

}  // namespace tw
