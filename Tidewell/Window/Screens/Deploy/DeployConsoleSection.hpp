#pragma once
// The Deploy tab's log: the running job, the one that has just finished, or an earlier run's
// saved log, with its header (state, job, Copy logs, Close log, Cancel) and the finished banner.
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QHBoxLayout;
class QPushButton;

namespace tw {

class DeployTabModel;
class JobConsoleView;
class PlainLabel;
class StatusBadge;
class TintedPanel;
struct ConsoleLine;

class DeployConsoleSection final : public QWidget {
 public:
  explicit DeployConsoleSection(DeployTabModel& model, QWidget* parent = nullptr);
  void render();

  enum class Follows { active, finished, inspected, idle };
  static Follows follows(const DeployTabModel& model);
  static const std::vector<ConsoleLine>& shownLines(const DeployTabModel& model);
  static std::string emptyHint(const DeployTabModel& model);
  static bool loading(const DeployTabModel& model);
  static std::string bannerText(const DeployTabModel& model);
  // Joins the shown lines for the clipboard; the toast's detail names their count.
  static std::string copiedText(const std::vector<ConsoleLine>& lines);
  static std::string copiedDetail(std::size_t count);

  // The cancel question, for the job active when it was asked; the answer goes to the model.
  void askCancel();

 private:
  void copyLogs();
  TintedPanel* makeBanner(int tone);

  DeployTabModel& model_;
  QWidget* running_ = nullptr;
  StatusBadge* stateBadge_ = nullptr;
  PlainLabel* jobLabel_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* cancel_ = nullptr;
  TintedPanel* banner_ = nullptr;
  PlainLabel* bannerText_ = nullptr;
  std::string bannerKey_;
  JobConsoleView* console_ = nullptr;
};

}  // namespace tw
