#pragma once
// Quick, side-effect-free probes of the iOS tool chains: CocoaPods, Ruby's xcodeproj gem and the
// FlutterFire CLI. Each runs one command with a 15 s limit and classifies the outcome.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tw {

struct CocoapodsEnv {
  CocoapodsEnv() = delete;

  using Environment = std::map<std::string, std::string>;

  struct ProbeOutput {
    std::int32_t returncode = 0;
    std::string stdoutText;
    std::string stderrText;
    bool operator==(const ProbeOutput&) const = default;
  };

  struct ProbeFailure : std::runtime_error {
    enum class Kind { spawnFailed, timedOut };
    ProbeFailure(Kind kind, std::string description);
    Kind kind;
    std::string description;
  };

  struct PodCheckResult {
    std::string status;
    std::optional<std::string> path, version, detail, fixCommand;
    bool operator==(const PodCheckResult&) const = default;
  };
  struct XcodeprojCheckResult {
    std::string status;
    std::optional<std::string> rubyPath, detail, fixCommand;
    bool operator==(const XcodeprojCheckResult&) const = default;
  };
  struct FlutterfireCheckResult {
    std::string status;
    std::optional<std::string> path, version, detail, fixCommand;
    bool operator==(const FlutterfireCheckResult&) const = default;
  };

  using ToolLookup = std::function<std::optional<std::string>(const std::string& tool)>;
  using Runner = std::function<ProbeOutput(const std::vector<std::string>& argv, const Environment& environment,
                                           double timeout)>;
  using SnapshotResolver = std::function<std::optional<std::string>(const std::string& launcher)>;

  static constexpr double timeout = 15.0;
  static const std::string podMissingFix;
  static const std::string podEncodingFix;
  static const std::string noRubyFix;
  static const std::string xcodeprojMissingFix;
  static const std::string flutterfireFix;

  static std::optional<std::string> which(const std::string& tool);
  // Throws ProbeFailure.
  static ProbeOutput runProbe(const std::vector<std::string>& argv, const Environment& environment, double timeout);
  static Environment utf8Environment(const std::optional<Environment>& environment);

  static PodCheckResult probePod(const ToolLookup& lookup = which, const Runner& runner = runProbe,
                                 const std::optional<Environment>& environment = std::nullopt);
  static XcodeprojCheckResult probeXcodeproj(const ToolLookup& lookup = which, const Runner& runner = runProbe,
                                             const std::optional<Environment>& environment = std::nullopt);
  static FlutterfireCheckResult probeFlutterfire(const ToolLookup& lookup = which, const Runner& runner = runProbe,
                                                 const SnapshotResolver& snapshot = flutterfireSnapshot,
                                                 const std::optional<Environment>& environment = std::nullopt);
  static std::optional<std::string> flutterfireSnapshot(const std::string& launcher);
};

}  // namespace tw
