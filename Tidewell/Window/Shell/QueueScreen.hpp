#pragma once
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWExecution/JobEvent.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace tw {

class JobLogModel;

// The running jobs, polled every 1.5 s while the window shows, with the live log of the selected
// job below them and a confirmed cancel per row.
class QueueScreen final : public QWidget {
 public:
  static constexpr int pollIntervalMs = 1500;
  static constexpr int logPollIntervalMs = 100;

  QueueScreen(WindowContext context, QWidget* parent = nullptr);
  ~QueueScreen() override;

  void refreshNow();
  void toggleLog(const JobSummary& job);
  void closeLog();
  void askToCancel(const JobSummary& job);
  void cancelJob(const JobSummary& job);
  std::string appName(const JobSummary& job) const;
  const std::vector<JobSummary>& rows() const { return rows_; }

 private:
  void poll();
  void setRows(std::vector<JobSummary> rows);
  void rebuildRows();
  void rebuildLogPane();
  void updateLogPane();
  void tickElapsed();

  WindowContext context_;
  std::vector<JobSummary> rows_;
  bool loaded_ = false;
  std::optional<std::string> selectedJobID_;
  std::shared_ptr<JobLogModel> logModel_;

  QLabel* countBadge_ = nullptr;
  QWidget* headerPill_ = nullptr;
  QStackedWidget* listArea_ = nullptr;
  QScrollArea* rowsScroll_ = nullptr;
  QWidget* rowsCard_ = nullptr;
  QVBoxLayout* rowsLayout_ = nullptr;
  QWidget* logPane_ = nullptr;
  QLabel* logStatus_ = nullptr;
  QLabel* logFailure_ = nullptr;
  QPlainTextEdit* logText_ = nullptr;
  std::size_t shownLines_ = 0;
  QTimer* pollTimer_ = nullptr;
  QTimer* logTimer_ = nullptr;
  QTimer* elapsedTimer_ = nullptr;
  std::vector<std::pair<QLabel*, Instant>> elapsedLabels_;
};

}  // namespace tw
