#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tw {

class JobManager;
class ToolLocator;

// Finds Firebase App Check debug tokens in a device's log: a one-shot log read run as a job of
// kind "appcheck-token" whose events carry the token lines, the tokens and advice.
struct AppCheckTokenScanner {
  AppCheckTokenScanner() = delete;

  struct AndroidSerial {
    std::string serial;
    bool operator==(const AndroidSerial&) const = default;
  };
  struct IosSimulator {
    std::string udid;
    bool operator==(const IosSimulator&) const = default;
  };
  struct IosPhysical {
    bool operator==(const IosPhysical&) const = default;
  };
  using DeviceKind = std::variant<AndroidSerial, IosSimulator, IosPhysical>;

  static constexpr double timeoutSeconds = 120;
  static constexpr int contextLineLimit = 20;

  // The new job's id; the scan runs on its own thread, which keeps the job engine and the
  // locator alive. `timeout` is for tests.
  static std::string scan(const DeviceKind& device, std::shared_ptr<JobManager> jobs, std::shared_ptr<ToolLocator> locator,
                          double timeout = timeoutSeconds);

  static bool isTokenLine(std::string_view line);
  static std::vector<std::string> extractTokens(std::string_view line);
  static bool isContextLine(std::string_view line, const std::vector<std::string>& keywords);
  static const std::vector<std::string>& androidContextKeywords();
  static const std::vector<std::string>& simulatorContextKeywords();
};

}  // namespace tw
