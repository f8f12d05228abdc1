#pragma once
// The Doctor page's state: the report on the page, whether a run is in progress, and the last
// run's error. Plain C++ on the GUI thread; the service calls go out through `offload` and their
// outcomes come back on the GUI thread, so the page never blocks on a probe run or a file read.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "TWDomain/Doctor/DoctorReport.hpp"

namespace tw {

class DoctorPageModel {
 public:
  // What one off-GUI call came back with: a report, or the error that ended the run.
  struct Outcome {
    std::optional<DoctorReport> report;
    std::optional<std::string> error;
    bool serviceWasRunning = false;
  };
  // Runs `work` away from the GUI thread and hands its outcome to `deliver` on the GUI thread;
  // a newer call with the same key supersedes an older one.
  using Offload = std::function<void(const std::string& key, std::function<Outcome()> work,
                                     std::function<void(Outcome)> deliver)>;

  struct Deps {
    std::function<DoctorReport(Instant)> currentReport;
    std::function<bool()> isRunning;
    std::function<DoctorReport()> run;  // throws when the run fails
    std::function<void()> invalidateTools;
    std::function<Instant()> now;
    Offload offload;
  };

  // Changes that animate the page; a change of `running` alone does not.
  struct ContentState {
    std::optional<std::string> checkedAt;
    std::optional<std::string> error;
    bool stale = false;
    bool operator==(const ContentState&) const = default;
  };

  enum class Body { loading, nothing, neverRun, sections };

  explicit DoctorPageModel(Deps deps);

  // The page was shown: follow a run in flight, else load the stored report.
  void load();
  // One tick of the page's poll: follows a run another caller started, or picks up a report
  // with a new `checkedAt`. Does nothing while this page's own run is in progress.
  void poll();
  // The action of every run button.
  void runChecks();

  const std::optional<DoctorReport>& report() const { return report_; }
  bool running() const { return running_; }
  const std::optional<std::string>& runError() const { return runError_; }
  ContentState contentState() const;
  Body body() const;
  bool showsStaleBanner() const;
  bool showsAgentBanner() const;
  // The last-run line with its first letter upper-cased; none when no status row is shown.
  std::optional<std::string> statusLine() const;

  // "last run: <age>" and, with a duration, " · <n>ms"; a `checkedAt` that does not parse stands
  // in for the age.
  static std::string lastRunText(const std::string& checkedAt, std::optional<std::int64_t> durationMs,
                                 Instant now);
  static bool hasFailure(const DoctorReport& report);

  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

 private:
  void readCurrent(bool onlyNewer);
  void follow();
  void finishRun(Outcome outcome);
  void changed();

  Deps deps_;
  std::optional<DoctorReport> report_;
  bool running_ = false;
  std::optional<std::string> runError_;
  std::function<void()> onChange_;
};

}  // namespace tw
