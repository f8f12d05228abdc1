#pragma once
// The latest deploy runs of the tab's platform; a click opens a run's saved log in the console,
// a second click closes it.
#include <QWidget>

#include <string>

namespace tw {

class DeployTabModel;
struct DeployRecord;

class DeployRecentList final : public QWidget {
 public:
  explicit DeployRecentList(DeployTabModel& model, QWidget* parent = nullptr);
  void render();

  static std::string statusLabel(const std::string& status);

 private:
  QWidget* makeRow(const DeployRecord& record, QWidget* parent);
  DeployTabModel& model_;
  QWidget* hint_ = nullptr;
  QWidget* body_ = nullptr;
  std::string shownKey_;
};

}  // namespace tw
