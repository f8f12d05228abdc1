#pragma once
// A small capsule in the status bar and the app header: shown only while an iOS signing asset
// needs attention, saying how soon the most urgent one expires; a click opens the details.
#include <QPushButton>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/DeployChecks/CertWatchdog.hpp"

namespace tw {

class CertWatchdogMonitor;

namespace CertWatchdogPillText {

std::vector<CertWatchdog::CertItem> attentionItems(const std::optional<CertWatchdog::CertState>& state);
std::optional<std::int64_t> soonestDays(const std::vector<CertWatchdog::CertItem>& attention);
std::string worstSeverity(const std::optional<CertWatchdog::CertState>& state);
std::string shortLabel(const std::vector<CertWatchdog::CertItem>& attention);
std::string spokenSummary(const std::vector<CertWatchdog::CertItem>& attention);
std::string helpText(const std::vector<CertWatchdog::CertItem>& attention);

}  // namespace CertWatchdogPillText

class CertWatchdogPill final : public QPushButton {
 public:
  // Starts the monitor's poll (once per run however many pills there are) and follows its state.
  // `openDetails` presents the certificate details sheet.
  CertWatchdogPill(CertWatchdogMonitor& monitor, std::function<void()> openDetails, QWidget* parent = nullptr);
  ~CertWatchdogPill() override;

  // Redraws from the monitor's state; hidden when nothing needs attention.
  void refresh();
  bool modalOpen() const { return modalOpen_; }
  void setModalOpen(bool open) { modalOpen_ = open; }
  bool critical() const { return critical_; }

 private:
  CertWatchdogMonitor& monitor_;
  std::function<void()> openDetails_;
  bool modalOpen_ = false;
  bool critical_ = false;
  std::uint64_t observer_ = 0;
};

}  // namespace tw
