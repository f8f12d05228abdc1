#pragma once
// The "iOS signing asset expiry" sheet the certificate pill opens: every tracked asset grouped by
// urgency with its days left, how to renew each kind, and a forced rescan. It starts no work on
// opening; it follows the one certificate watchdog monitor.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "TWDomain/DeployChecks/CertWatchdog.hpp"

class QPushButton;
class QVBoxLayout;

namespace tw {

class CertWatchdogMonitor;

namespace CertWatchdogSheetText {
std::string kindTag(const std::string& kind);
std::string daysLabel(std::optional<std::int64_t> daysRemaining);
}  // namespace CertWatchdogSheetText

class CertWatchdogSheet final : public QWidget {
 public:
  CertWatchdogSheet(CertWatchdogMonitor& monitor, std::function<void()> dismiss, QWidget* parent = nullptr);
  ~CertWatchdogSheet() override;

  void render();

 private:
  QWidget* severitySection(const char* name, const std::string& title, const QColor& tint,
                           const std::vector<CertWatchdog::CertItem>& items);
  QWidget* renewalHints();

  CertWatchdogMonitor& monitor_;
  std::function<void()> dismiss_;
  std::uint64_t observer_ = 0;
  QWidget* age_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  QPushButton* recheck_ = nullptr;
  QWidget* error_ = nullptr;
};

}  // namespace tw
