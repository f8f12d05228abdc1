#pragma once
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWExecution/RunStateStore.hpp"

namespace tw {

class JobManager;
class ToolLocator;

// Why a run could not start; what() is the user-facing text.
class FlutterRunError : public std::exception {
 public:
  enum class Case { conflict, spawnFailed, flutterNotFound };

  static FlutterRunError conflict(std::string appID, std::optional<std::string> existingJobID);
  static FlutterRunError spawnFailed(std::string message);
  static FlutterRunError flutterNotFound();

  const char* what() const noexcept override { return message.c_str(); }

  Case errorCase = Case::spawnFailed;
  std::string appID;                         // conflict
  std::optional<std::string> existingJobID;  // conflict
  std::string message;
};

bool operator==(const FlutterRunError& a, const FlutterRunError& b);

// Runs `flutter run` for the apps, at most one live run per app, each as a job of kind "run" whose
// events carry the cleaned output, slow frames and the exit code. Every operation may be called
// from any thread; the state is guarded by one lock that is never held across a child or a wait.
class FlutterRunner {
 public:
  static constexpr std::size_t stderrTailLines = 200;

  FlutterRunner(JobManager& jobs, ToolLocator& locator, const TWPaths& paths, double stopGraceSeconds);
  // Stops every live run and waits for its output to end.
  ~FlutterRunner();
  FlutterRunner(const FlutterRunner&) = delete;
  FlutterRunner& operator=(const FlutterRunner&) = delete;

  // The new job's id. Throws FlutterRunError.
  std::string start(const std::string& appID, const std::string& projectDir, const std::string& deviceID, RunMode mode,
                    int refreshHz);
  std::optional<ActiveRun> activeRun(const std::string& appID);
  std::map<std::string, ActiveRun> activeRuns();
  // Writes "r" or "R" and a newline to the live run; false for any other key or no live run.
  bool send(const std::string& key, const std::string& appID);
  bool hotReload(const std::string& appID) { return send("r", appID); }
  bool hotRestart(const std::string& appID) { return send("R", appID); }
  // "q", then the stop grace, then termination. False without a live run, or when `jobID` names
  // another run than the live one.
  bool stop(const std::string& appID, const std::optional<std::string>& jobID = std::nullopt);
  void stopAll();
  RunStateStore& state();

  static std::map<std::string, std::string> runEnvironment(const std::string& flutter,
                                                           const std::map<std::string, std::string>& inherited,
                                                           const std::string& home,
                                                           const std::optional<std::string>& loginPATH,
                                                           const std::map<std::string, std::string>& loginEnvironment);
  // Without terminal control sequences, carriage returns and trailing white space.
  static std::string cleanLine(std::string_view line);
  static std::vector<std::string> arguments(const std::string& deviceID, RunMode mode);

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace tw
