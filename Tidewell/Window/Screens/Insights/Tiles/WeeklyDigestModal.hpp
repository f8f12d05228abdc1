#pragma once
// The week's portfolio figures, and the snapshot handed to the coding agent's portfolio session,
// where the weekly digest skill writes what changed.
#include "Tidewell/Window/Screens/Insights/Tiles/AggregatesSheet.hpp"

namespace tw {

class WeeklyDigestModal final : public AggregatesSheet {
 public:
  WeeklyDigestModal(std::shared_ptr<PortfolioAggregatesModel> model, std::function<std::string()> agentName,
                    QWidget* parent = nullptr);

 protected:
  QWidget* buildBody() override;
  bool hasContent() const override { return true; }
  std::string feature() const override { return "weekly_digest"; }
  JSONValue payload() const override;
  std::string skillMissingText() const override;
  std::string sentText() const override;
  std::string sendLabel() const override;
};

}  // namespace tw
