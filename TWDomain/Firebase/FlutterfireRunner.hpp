#pragma once
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "TWDomain/DeployChecks/CocoapodsEnv.hpp"
#include "TWExecution/JobEvent.hpp"

namespace tw {

// Connects one Flutter project to one Firebase project: prerequisites, the propagation wait,
// `flutterfire configure`, `flutter pub get`, the wiring of the project's files and
// `pod install`, every step reported as job events. Also re-activates the flutterfire tool.
class FlutterfireRunner {
 public:
  using Environment = std::map<std::string, std::string>;

  // The run was cancelled; its last event was the error "cancelled".
  struct Cancelled : std::exception {
    const char* what() const noexcept override { return "cancelled"; }
  };

  // One started child.
  struct ExecChild {
    struct Communicated {
      std::string output;  // standard output, a line feed after every line
      std::int32_t exitCode = 0;
    };
    using LineHandler = std::function<void(JobEvent::Stream stream, const std::string& text)>;
    std::function<Communicated()> communicate;
    std::function<std::int32_t(const LineHandler&)> stream;
    std::function<void()> terminate;
  };

  struct Deps {
    std::function<std::optional<std::string>(const std::string& tool)> which;
    // Throws when the child cannot be launched.
    std::function<ExecChild(const std::vector<std::string>& argv, const std::optional<std::string>& workingFolder,
                            const Environment& environment)>
        exec;
    std::function<CocoapodsEnv::FlutterfireCheckResult()> checkFlutterfire;
    std::function<CocoapodsEnv::XcodeprojCheckResult()> checkXcodeprojGem;
    std::function<CocoapodsEnv::PodCheckResult()> checkPod;
    std::function<Environment()> buildEnv;
    // Returns early when the token is stopped.
    std::function<void(double seconds, std::stop_token stop)> sleep;
    std::function<void(const std::string& firebasePath, const std::string& projectId, const Environment& environment)>
        waitForPropagationOverride;
    // The current user's home folder, the re-activation's working folder.
    std::function<std::string()> homeFolder;
  };

  struct Request {
    std::filesystem::path projectRoot;
    std::string projectId;
    std::vector<std::string> platforms;
    bool wirePubspec = true;
    bool wireMainDart = true;
  };

  using Emit = std::function<void(JobEvent)>;

  static constexpr int propagationProbes = 6;
  static constexpr std::size_t tailLines = 8;

  explicit FlutterfireRunner(Deps deps) : deps_(std::move(deps)) {}

  // The summary lines on success; none after a reported failure. Throws Cancelled.
  std::optional<std::vector<std::string>> run(const Request& request, const Emit& emit, std::stop_token stop = {}) const;
  // Throws Cancelled after reporting it.
  void reactivate(const Emit& emit, std::stop_token stop = {}) const;

  // The nine variables a child may inherit, PATH replaced when given, and an English UTF-8 locale.
  static Environment buildEnvironment(const Environment& base, const std::optional<std::string>& path);
  // "<prefix><status>)" and " — " with the last three tail lines joined by " | ".
  static std::string failureText(const std::string& prefix, std::int32_t status, const std::vector<std::string>& tail);

  void waitForPropagation(const std::string& firebasePath, const std::string& projectId, const Environment& environment,
                          const Emit& emit, const std::stop_token& stop) const;
  // True or false when `firebase projects:list --json` tells; none when it cannot.
  std::optional<bool> probeProjectVisible(const std::string& firebasePath, const std::string& projectId,
                                          const Environment& environment, const std::stop_token& stop) const;

 private:
  struct ChildOutcome {
    std::int32_t status = 0;
    std::vector<std::string> tail;
  };
  struct Tools {
    std::string flutterfire;
    std::string firebase;
    std::string flutter;
  };

  ChildOutcome runChild(const std::vector<std::string>& argv, const std::filesystem::path& workingFolder,
                        const Environment& environment, const std::string& label, const Emit& emit,
                        const std::stop_token& stop) const;
  std::optional<Tools> checkPrerequisites(const Request& request, const Emit& emit) const;
  std::optional<std::vector<std::string>> pipeline(const Request& request, const Emit& emit,
                                                   const std::stop_token& stop) const;
  std::optional<std::vector<std::string>> wireAndClose(const Request& request, const Tools& tools,
                                                       const Environment& environment,
                                                       std::vector<std::string> summary, const Emit& emit,
                                                       const std::stop_token& stop) const;

  Deps deps_;
};

}  // namespace tw
