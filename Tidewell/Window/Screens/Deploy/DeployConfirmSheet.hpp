#pragma once
// The deploy confirmation: what one deploy will do (version, rollout, uploads), the plan the
// deploy planner makes of it, the preflight gate, the typed confirmation of a destructive lane,
// and the start through the tab's model. The planner's context is read once, off the GUI thread.
#include <QDialog>

#include <memory>
#include <optional>
#include <string>

#include "TWDomain/Deploy/DeployLane.hpp"
#include "TWDomain/Deploy/DeployPlanner.hpp"
#include "TWDomain/Deploy/UploadSelection.hpp"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tw {

class DeployDiffTable;
class DeploySelectionTree;
class DeployTabModel;
class PlainLabel;
struct DeployDiffInput;

class DeployConfirmSheet final : public QDialog {
 public:
  DeployConfirmSheet(DeployTabModel& model, DeployLane lane, QWidget* parent = nullptr);
  ~DeployConfirmSheet() override;

  const DeployLane& lane() const { return lane_; }
  bool contextLoaded() const { return context_.has_value(); }
  bool starting() const { return starting_; }
  // The plan of the sheet's current choices; none before the context is read.
  std::optional<DeployPlanner::Plan> currentPlan() const;
  // Deploy is allowed: the plan's gates pass, the preflight has passed or is skipped, and no start
  // is under way.
  bool canDeploy() const;

  static std::string rolloutText(double percent);

  // What the deploy uploads; none until the context's inventory is read.
  const std::optional<UploadSelection>& selection() const { return selection_; }
  // The planner's one-line summary of the selection; empty without inventory or selection.
  std::string selectionSummaryText() const;
  bool selectionTreeShown() const { return showTree_; }
  void toggleSelectionTree();

 private:
  void build();
  void loadContext();
  void chooseIosIdentity();
  void recompute();
  void deploy();
  void finishStart(std::optional<std::string> reason);
  DeployPlanner::Input input() const;
  DeployDiffInput diffInput(const DeployPlanner::Plan* plan) const;
  void updateSelectionDisclosure(const DeployPlanner::Plan* plan);

  DeployTabModel& model_;
  DeployLane lane_;
  Platform platform_;
  std::optional<DeployPlanner::Context> context_;
  bool starting_ = false;
  QMetaObject::Connection modelWatch_;
  std::optional<UploadSelection> selection_;
  bool showTree_ = false;
  QWidget* disclosure_ = nullptr;
  QPushButton* disclosureButton_ = nullptr;
  PlainLabel* disclosureTitle_ = nullptr;
  PlainLabel* disclosureSummary_ = nullptr;
  QWidget* disclosureBody_ = nullptr;
  DeploySelectionTree* tree_ = nullptr;
  std::string disclosureState_;

  PlainLabel* summary_ = nullptr;
  QWidget* loading_ = nullptr;
  DeployDiffTable* diff_ = nullptr;
  QComboBox* iosChoice_ = nullptr;
  QLineEdit* iosCustom_ = nullptr;
  PlainLabel* iosNote_ = nullptr;
  bool iosChoiceTouched_ = false;
  QCheckBox* bump_ = nullptr;
  QLineEdit* version_ = nullptr;
  QCheckBox* aab_ = nullptr;
  QCheckBox* metadata_ = nullptr;
  QCheckBox* screenshots_ = nullptr;
  QSpinBox* rollout_ = nullptr;
  PlainLabel* rolloutNote_ = nullptr;
  PlainLabel* preflight_ = nullptr;
  QCheckBox* skipPreflight_ = nullptr;
  PlainLabel* typePrompt_ = nullptr;
  QLineEdit* typed_ = nullptr;
  PlainLabel* plan_ = nullptr;
  PlainLabel* error_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* confirm_ = nullptr;
};

}  // namespace tw
