#pragma once
// The deploy confirmation's table of what the deploy changes, drawn from `deployDiffRows`.
#include <vector>

#include "Tidewell/Window/Kit/TintedPanel.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployDiffRows.hpp"

namespace tw {

class DeployDiffTable final : public TintedPanel {
 public:
  explicit DeployDiffTable(QWidget* parent = nullptr);

  // Rebuilds the rows when they differ from the ones shown.
  void setRows(std::vector<DeployDiffRow> rows);
  const std::vector<DeployDiffRow>& rows() const { return rows_; }

 private:
  QWidget* makeRow(const DeployDiffRow& row);
  QWidget* makePlaceholder();

  std::vector<DeployDiffRow> rows_;
};

}  // namespace tw
