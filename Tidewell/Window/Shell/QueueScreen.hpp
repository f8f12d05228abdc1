#pragma once
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWExecution/JobEvent.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QLabel;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace tw {

class JobConsoleView;
class JobLogModel;

// The running jobs, polled every 1.5 s while the window shows, with the live log of the selected
// job below them (followed by its own log model, made anew for every selection) and a confirmed
// cancel per row.
class QueueScreen final : public QWidget {
 public:
  static constexpr int pollIntervalMs = 1500;

  QueueScreen(WindowContext context, QWidget* parent = nullptr);
  ~QueueScreen() override;

  void refreshNow();
  void toggleLog(const JobSummary& job);
  void closeLog();
  void askToCancel(const JobSummary& job);
  void cancelJob(const JobSummary& job);
  std::string appName(const JobSummary& job) const;
  const std::vector<JobSummary>& rows() const { return rows_; }
  const JobLogModel* logModel() const { return logModel_.get(); }

  // The log badge: "running", then how the job ended.
  static std::string logStatusText(const JobLogModel& model);
  static Theme::Tone logStatusTone(const JobLogModel& model);

 private:
  void poll();
  void setRows(std::vector<JobSummary> rows);
  void rebuildRows();
  void rebuildLogPane();
  void updateLogLines();
  void updateLogStatus();
  void tickElapsed();

  WindowContext context_;
  std::vector<JobSummary> rows_;
  bool loaded_ = false;
  std::optional<std::string> selectedJobID_;
  std::unique_ptr<JobLogModel> logModel_;

  QLabel* countBadge_ = nullptr;
  QWidget* headerPill_ = nullptr;
  QStackedWidget* listArea_ = nullptr;
  QScrollArea* rowsScroll_ = nullptr;
  QWidget* rowsCard_ = nullptr;
  QVBoxLayout* rowsLayout_ = nullptr;
  QWidget* logPane_ = nullptr;
  QLabel* logStatus_ = nullptr;
  QLabel* logFailure_ = nullptr;
  JobConsoleView* logConsole_ = nullptr;
  QTimer* pollTimer_ = nullptr;
  QTimer* elapsedTimer_ = nullptr;
  std::vector<std::pair<QLabel*, Instant>> elapsedLabels_;
};

}  // namespace tw
