#pragma once
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

#include "TWCore/JSONValue.hpp"
#include "TWExecution/JobEvent.hpp"

namespace tw {

// Follows a running app's Dart VM service over a WebSocket and reports the frames that went over
// their budget. Stateless; `run` blocks until monitoring ends.
struct VMServiceMonitor {
  VMServiceMonitor() = delete;

  struct Meta {
    std::string line;
    bool operator==(const Meta&) const = default;
  };
  using Event = std::variant<Meta, SlowFrame>;

  static constexpr double defaultBudgetMs = 16.7;
  static constexpr std::size_t maxMessageBytes = 33'554'432;
  static constexpr double probeTimeoutSeconds = 5;
  static constexpr int maxProbes = 5;
  static constexpr double backOffStepSeconds = 0.4;

  // The service address in one line of `flutter run` output.
  static std::optional<std::string> serviceURL(std::string_view line);
  static std::string webSocketURL(const std::string& serviceURL);
  static double budgetMs(int refreshRate);
  // The frame, when it went over the budget.
  static std::optional<SlowFrame> slowFrame(const JSONValue& extensionData, Instant receivedAt, double budgetMs);
  static std::string attachedLine(double budgetMs);
  static std::string failedLine();

  // Probes, subscribes and reports until the socket ends or `stop` is requested. Only loopback
  // hosts are contacted: the address comes from the output of a program we run.
  static void run(const std::string& serviceURL, double budgetMs, const std::function<void(const Event&)>& emit,
                  std::stop_token stop, double probeTimeout = probeTimeoutSeconds, double backOffStep = backOffStepSeconds);
};

}  // namespace tw
