#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tw {

// What a scan of a device log for App Check debug tokens has found so far.
struct AppCheckScanState {
  std::vector<std::string> tokens;    // distinct, in the order found
  std::vector<std::string> logLines;  // as reported
  std::optional<std::string> errorMessage;
  std::optional<std::string> firebaseProjectId;
  std::optional<std::string> scannedDeviceName;
  std::optional<std::string> selectedDeviceName;  // the run tab's selected device, when it has one
  bool done = false;
  bool inFlight = false;
  bool operator==(const AppCheckScanState&) const = default;
};

// The narrow face of the Run tab that the token panel reads: the scan's state, its changes, and
// closing the panel (which cancels a running scan).
class AppCheckScanSource {
 public:
  virtual ~AppCheckScanSource() = default;
  virtual AppCheckScanState scanState() const = 0;
  virtual std::uint64_t addScanObserver(std::function<void()> observer) = 0;
  virtual void removeScanObserver(std::uint64_t token) = 0;
  virtual void closeTokenPanel() = 0;
};

}  // namespace tw
