#pragma once
#include <QFrame>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Tidewell/Window/Screens/Competitors/CompetitorsSectionModel.hpp"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tw {

class IconButton;
class ManageCompetitorsPanel;
class SkeletonSwap;

// An app's Competitors card: the tracked rivals' listings and recent changes, the re-check, the
// inline manage panel and the competitor memo. Everything it shows comes from the model.
class CompetitorsSectionView final : public QFrame {
 public:
  // `agentName` names the agent the memo goes to ("Codex" or "Claude"), read on each render.
  CompetitorsSectionView(std::shared_ptr<CompetitorsSectionModel> model, std::function<std::string()> agentName,
                         QWidget* parent = nullptr);
  ~CompetitorsSectionView() override;

  const std::shared_ptr<CompetitorsSectionModel>& model() const { return model_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct Shown;
  void refresh();
  void rebuildState();
  QWidget* snapshotColumn(const CompetitorMonitorResponse& data, QWidget* parent);
  QWidget* listingRow(const CompetitorListing& listing, QWidget* parent);
  QWidget* changesBlock(const CompetitorMonitorResponse& data, QWidget* parent);
  QWidget* memoPanel(QWidget* parent);

  std::shared_ptr<CompetitorsSectionModel> model_;
  std::function<std::string()> agentName_;
  std::uint64_t observer_ = 0;
  QLabel* asOf_;
  QPushButton* manage_;
  IconButton* refresh_;
  QWidget* content_;
  ManageCompetitorsPanel* panel_;
  SkeletonSwap* swap_;
  QWidget* state_;
  QVBoxLayout* stateColumn_;
  std::unique_ptr<Shown> shown_;
};

}  // namespace tw
