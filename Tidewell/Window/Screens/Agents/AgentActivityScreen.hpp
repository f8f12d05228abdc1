#pragma once
// The Agents screen: which agents talk to the gateway, which tools they call and how the calls
// ended. A fixed header (title, gateway and count badges, the Overview/Activity switch, Show
// closed, Clear history) over a scrolling body of tight-loop warnings and the current tab. The
// screen owns its model and the feed that keeps it current; every control writes the model.
#include <QWidget>

#include <memory>
#include <string>

#include "Tidewell/Window/Shell/WindowContext.hpp"

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tw {

class AgentActivityFeed;
class AgentGraphView;
class AgentActivityModel;
class AgentRowList;
class AgentToolTable;
class ConfirmDialog;
class MenuPicker;
class SegmentedPicker;
class StatusBadge;
class TWCheckbox;

class AgentActivityScreen final : public QWidget {
 public:
  explicit AgentActivityScreen(WindowContext context, QWidget* parent = nullptr);
  ~AgentActivityScreen() override;

  AgentActivityModel& model() { return *model_; }
  AgentActivityFeed& feed() { return *feed_; }
  // The clear-history confirmation while it shows.
  ConfirmDialog* clearDialog() const { return clearDialog_; }

 private:
  void buildHeader(QVBoxLayout* layout);
  QWidget* buildOverviewPage();
  QWidget* buildActivityPage();
  QWidget* buildFilterBar();
  void scheduleRefresh();
  void refresh();
  void refreshHeader();
  void refreshBursts();
  void refreshOverview();
  void refreshActivity();
  void refreshOriginPicker();
  void showClearDialog();
  void clearHistory();
  void openAgentSettings();
  std::string appName(const std::string& appID) const;

  WindowContext context_;
  std::unique_ptr<AgentActivityModel> model_;
  AgentActivityFeed* feed_;
  std::string home_;
  bool refreshPending_ = false;

  // header
  QPushButton* clearButton_ = nullptr;
  SegmentedPicker* viewPicker_ = nullptr;
  QWidget* gatewaySkeleton_ = nullptr;
  StatusBadge* gatewayBadge_ = nullptr;
  QWidget* countsSkeleton_ = nullptr;
  StatusBadge* connectedBadge_ = nullptr;
  StatusBadge* inflightBadge_ = nullptr;
  StatusBadge* retainedBadge_ = nullptr;
  TWCheckbox* showClosed_ = nullptr;
  ConfirmDialog* clearDialog_ = nullptr;

  // body
  QWidget* skeleton_ = nullptr;
  QWidget* body_ = nullptr;
  QVBoxLayout* burstsLayout_ = nullptr;
  QWidget* overviewPage_ = nullptr;
  QWidget* activityPage_ = nullptr;

  // overview
  AgentGraphView* graph_ = nullptr;
  QLabel* gatewayStatus_ = nullptr;
  QLabel* gatewayFacts_ = nullptr;
  QLabel* gatewayErrorLabel_ = nullptr;
  QWidget* gatewayDoctorRow_ = nullptr;
  QLabel* accessHeadline_ = nullptr;
  QLabel* accessFacts_ = nullptr;
  QVBoxLayout* probesLayout_ = nullptr;
  QPushButton* recheckButton_ = nullptr;
  QLabel* clientsLabel_ = nullptr;
  StatusBadge* inflightCount_ = nullptr;
  AgentRowList* inflightList_ = nullptr;
  QWidget* inflightEmpty_ = nullptr;

  // activity
  StatusBadge* connectionsCount_ = nullptr;
  AgentRowList* connectionsList_ = nullptr;
  QVBoxLayout* connectionsNoticeLayout_ = nullptr;
  std::string connectionsNoticeKey_;
  SegmentedPicker* sectionPicker_ = nullptr;
  QWidget* historyFilters_ = nullptr;
  QLineEdit* search_ = nullptr;
  QPushButton* clearSearch_ = nullptr;
  QHBoxLayout* originHolder_ = nullptr;
  MenuPicker* originPicker_ = nullptr;
  std::vector<std::string> originChoicesShown_;
  MenuPicker* outcomePicker_ = nullptr;
  QPushButton* toolChip_ = nullptr;
  QLabel* countsLine_ = nullptr;
  AgentRowList* historyList_ = nullptr;
  QVBoxLayout* historyNoticeLayout_ = nullptr;
  std::string historyNoticeKey_;
  QWidget* toolsBox_ = nullptr;
  AgentToolTable* toolTable_ = nullptr;
  QWidget* toolsEmpty_ = nullptr;
};

}  // namespace tw
