#pragma once
// The deploy confirmation: what one deploy will do (version, rollout, uploads), the plan the
// deploy planner makes of it, the preflight gate, the typed confirmation of a destructive lane,
// and the start through the tab's model. The planner's context is read once, off the GUI thread.
// A title bar, a scrolling column of sections (each shown only when it applies) and a footer.
#include <QDialog>

#include <memory>
#include <optional>
#include <string>

#include "TWDomain/Deploy/DeployLane.hpp"
#include "TWDomain/Deploy/DeployPlanner.hpp"
#include "TWDomain/Deploy/UploadSelection.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployUploadPreview.hpp"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tw {

class DeployDiffTable;
class RadioPicker;
class DeploySelectionTree;
class DeployTabModel;
class DeployUploadPreviewView;
class InlineNotice;
class PlainLabel;
class StatusBadge;
class TWSlider;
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
  // "Will run bundle exec fastlane <lane> in <app>/<platform>." and what the lane builds.
  static std::string commandSummary(const std::string& appId, const DeployLane& lane, bool ios);
  // The footer's "~2–4 min typical" and its kin.
  static std::string typicalDuration(const std::string& laneId);
  // The explanation panel of the lanes whose outcome needs one; none for the others.
  static std::optional<std::string> laneExplanation(const std::string& laneId);

  // What the deploy uploads; none until the context's inventory is read.
  const std::optional<UploadSelection>& selection() const { return selection_; }
  // The planner's one-line summary of the selection; empty without inventory or selection.
  std::string selectionSummaryText() const;
  bool selectionTreeShown() const { return showTree_; }
  void toggleSelectionTree();
  // The Android preview of what lands on Play; none until the inventory and a selection exist.
  std::optional<DeployUploadPreview> uploadPreview() const;

 protected:
  void reject() override;

 private:
  void build();
  QWidget* buildTitleBar();
  void buildIosIdentity(QVBoxLayout* column);
  void buildVersionBump(QVBoxLayout* column);
  void buildUploadCategories(QVBoxLayout* column);
  void buildSelectionDisclosure(QVBoxLayout* column);
  void buildRollout(QVBoxLayout* column);
  void buildNotices(QVBoxLayout* column);
  void buildPreflightAndConfirmation(QVBoxLayout* column);
  QWidget* buildFooter();
  void loadContext();
  void chooseIosIdentity();
  // Sets the choice without counting as the developer's pick.
  void setIosChoice(int index);
  void recompute();
  void updateVersionBump(const DeployPlanner::Plan* plan);
  void updateNotices(const DeployPlanner::Plan* plan);
  void updatePreflight();
  void deploy();
  void finishStart(std::optional<std::string> reason);
  DeployPlanner::Input input() const;
  DeployDiffInput diffInput(const DeployPlanner::Plan* plan) const;
  void updateSelectionDisclosure(const DeployPlanner::Plan* plan);
  std::string selectionBlockMessage(const DeployPlanner::Plan& plan) const;

  DeployTabModel& model_;
  DeployLane lane_;
  Platform platform_;
  std::optional<DeployPlanner::Context> context_;
  bool starting_ = false;
  QMetaObject::Connection modelWatch_;
  std::optional<UploadSelection> selection_;
  std::optional<std::string> errorMsg_;
  double rolloutPct_ = 100;
  bool showTree_ = false;
  bool treeEditing_ = false;  // the tree has already redrawn what its own write changed
  bool iosChoiceTouched_ = false;
  std::optional<IosVersionAdvice::Result> seenAdvice_;
  std::optional<IosVersionAdvice::Result> pillsFor_;  // the advice whose pills are drawn
  bool pillsDrawn_ = false;

  QWidget* disclosure_ = nullptr;
  QPushButton* disclosureButton_ = nullptr;
  PlainLabel* disclosureTitle_ = nullptr;
  PlainLabel* disclosureSummary_ = nullptr;
  QWidget* disclosureBody_ = nullptr;
  DeploySelectionTree* tree_ = nullptr;
  std::string disclosureState_;

  DeployDiffTable* diff_ = nullptr;
  RadioPicker* iosChoice_ = nullptr;
  int iosChoiceIndex_ = 0;  // 0 pubspec, 1 match App Store Connect, 2 custom
  QLineEdit* iosCustom_ = nullptr;
  PlainLabel* iosNote_ = nullptr;
  PlainLabel* iosError_ = nullptr;
  QWidget* iosPills_ = nullptr;
  QWidget* bumpSection_ = nullptr;
  QCheckBox* bump_ = nullptr;
  StatusBadge* customBadge_ = nullptr;
  QWidget* versionRow_ = nullptr;
  PlainLabel* versionBefore_ = nullptr;
  QLineEdit* version_ = nullptr;
  QPushButton* resetVersion_ = nullptr;
  PlainLabel* versionError_ = nullptr;
  QCheckBox* metadata_ = nullptr;
  QCheckBox* screenshots_ = nullptr;
  PlainLabel* categoriesHint_ = nullptr;
  PlainLabel* nothingToUpload_ = nullptr;
  TWSlider* rollout_ = nullptr;
  PlainLabel* rolloutValue_ = nullptr;
  PlainLabel* rolloutNote_ = nullptr;
  QWidget* previewSkeleton_ = nullptr;
  DeployUploadPreviewView* preview_ = nullptr;
  QWidget* floorNotice_ = nullptr;
  PlainLabel* floorText_ = nullptr;
  QWidget* preflightRunning_ = nullptr;
  QWidget* preflightPanel_ = nullptr;
  PlainLabel* preflight_ = nullptr;
  QCheckBox* skipPreflight_ = nullptr;
  QLabel* typePrompt_ = nullptr;
  QLineEdit* typed_ = nullptr;
  QWidget* selectionLoading_ = nullptr;
  QWidget* selectionNotice_ = nullptr;
  PlainLabel* selectionText_ = nullptr;
  QWidget* screenshotNotice_ = nullptr;
  PlainLabel* screenshotText_ = nullptr;
  QWidget* releaseNotesNotice_ = nullptr;
  PlainLabel* releaseNotesText_ = nullptr;
  QVBoxLayout* errorSlot_ = nullptr;
  InlineNotice* error_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* confirm_ = nullptr;
};

}  // namespace tw
