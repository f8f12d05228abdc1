#pragma once
// The lane cards of the Deploy tab's platform, and the callout for a project without lanes.
#include <QWidget>

#include <map>
#include <string>

class QAbstractButton;

namespace tw {

class DeployTabModel;
struct DeployLane;

class DeployLaneRow final : public QWidget {
 public:
  explicit DeployLaneRow(DeployTabModel& model, QWidget* parent = nullptr);
  void render();

  static const char* laneSymbol(const std::string& laneId);
  // Why a card is disabled, or what it does.
  static std::string tooltip(const DeployTabModel& model, const DeployLane& lane);

 private:
  void rebuild();
  DeployTabModel& model_;
  std::string shownKey_;
  std::map<std::string, QAbstractButton*> cards_;
};

class NoFastlaneCallout final : public QWidget {
 public:
  explicit NoFastlaneCallout(DeployTabModel& model, QWidget* parent = nullptr);
  void render();

 private:
  DeployTabModel& model_;
  std::string shownKey_;
};

}  // namespace tw
