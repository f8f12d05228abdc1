#pragma once
#include <QFrame>

#include <optional>
#include <vector>

#include "TWCore/APICounter.hpp"
#include "TWExecution/JobEvent.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QLabel;
class QPushButton;

namespace tw {
class CertWatchdogPill;
}

namespace tw {

// The strip at the foot of the window: apps, git work in flight, running jobs (a way to the
// Queue) and the API quota. Polls jobs every 2 s and the quota every 30 s while the window shows.
class StatusBarView final : public QFrame {
 public:
  StatusBarView(WindowContext context, QWidget* parent = nullptr);

  void pollJobs();
  void pollQuota();
  void refresh();
  // The signing assets' details, over the window.
  void openCertificates();

 private:
  WindowContext context_;
  std::optional<QuotaSnapshot> quota_;
  std::vector<JobSummary> activeJobs_;
  QWidget* appsPlaceholder_ = nullptr;
  QLabel* apps_ = nullptr;
  QLabel* git_ = nullptr;
  QPushButton* jobs_ = nullptr;
  QWidget* quotaPlaceholder_ = nullptr;
  QLabel* quotaPlay_ = nullptr;
  QLabel* quotaAsc_ = nullptr;
  QWidget* quotaBox_ = nullptr;
  CertWatchdogPill* certificates_ = nullptr;
};

}  // namespace tw
