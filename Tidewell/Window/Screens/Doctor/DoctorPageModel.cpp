#include "Tidewell/Window/Screens/Doctor/DoctorPageModel.hpp"

#include <exception>

#include "TWCore/ISODate.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWFormatters.hpp"

namespace tw {

namespace {

DoctorPageModel::Outcome runOutcome(const std::function<DoctorReport()>& run) {
  DoctorPageModel::Outcome outcome;
  try {
    outcome.report = run();
  } catch (const std::exception& failure) {
    outcome.error = failure.what();
  } catch (...) {
    outcome.error = localized("The checks stopped for an unknown reason.");
  }
  return outcome;
}

std::optional<std::string> checkedAtOf(const std::optional<DoctorReport>& report) {
  return report ? report->checkedAt : std::nullopt;
}

}  // namespace

DoctorPageModel::DoctorPageModel(Deps deps) : deps_(std::move(deps)) {}

void DoctorPageModel::load() { readCurrent(false); }

void DoctorPageModel::poll() {
  if (running_) return;
  readCurrent(true);
}

// Reads the service's state off the GUI thread; a poll takes a report only when it is newer.
void DoctorPageModel::readCurrent(bool onlyNewer) {
  auto deps = deps_;
  deps_.offload(
      "poll",
      [deps] {
        Outcome outcome;
        outcome.serviceWasRunning = deps.isRunning();
        if (!outcome.serviceWasRunning) outcome.report = deps.currentReport(deps.now());
        return outcome;
      },
      [this, onlyNewer](Outcome outcome) {
        if (running_) return;
        if (outcome.serviceWasRunning) {
          follow();
          return;
        }
        if (onlyNewer && (!outcome.report || outcome.report->checkedAt == checkedAtOf(report_))) return;
        report_ = std::move(outcome.report);
        changed();
      });
}

void DoctorPageModel::runChecks() {
  if (running_) return;
  running_ = true;
  runError_.reset();
  changed();
  auto deps = deps_;
  deps_.offload(
      "run",
      [deps] {
        deps.invalidateTools();
        return runOutcome(deps.run);
      },
      [this](Outcome outcome) { finishRun(std::move(outcome)); });
}

void DoctorPageModel::follow() {
  running_ = true;
  runError_.reset();
  changed();
  auto run = deps_.run;
  deps_.offload("run", [run] { return runOutcome(run); },
                [this](Outcome outcome) { finishRun(std::move(outcome)); });
}

void DoctorPageModel::finishRun(Outcome outcome) {
  if (outcome.report) report_ = std::move(outcome.report);
  runError_ = std::move(outcome.error);
  running_ = false;
  changed();
}

DoctorPageModel::ContentState DoctorPageModel::contentState() const {
  return {checkedAtOf(report_), runError_, report_ && report_->stale};
}

DoctorPageModel::Body DoctorPageModel::body() const {
  if (!report_) return runError_ ? Body::nothing : Body::loading;
  return report_->status == "never_run" ? Body::neverRun : Body::sections;
}

bool DoctorPageModel::showsStaleBanner() const { return body() == Body::sections && report_->stale; }

bool DoctorPageModel::showsAgentBanner() const { return body() == Body::sections && hasFailure(*report_); }

std::optional<std::string> DoctorPageModel::statusLine() const {
  if (!report_ || report_->status == "never_run" || !report_->checkedAt) return std::nullopt;
  std::string text = lastRunText(*report_->checkedAt, report_->durationMs, deps_.now());
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

std::string DoctorPageModel::lastRunText(const std::string& checkedAt, std::optional<std::int64_t> durationMs,
                                         Instant now) {
  const auto parsed = ISODate::parse(checkedAt);
  const std::string age = parsed ? TWFormatters::compactAgo(*parsed, now) : checkedAt;
  std::string text = localized("last run: ") + age;
  if (durationMs) text += " · " + std::to_string(*durationMs) + localized("ms");
  return text;
}

bool DoctorPageModel::hasFailure(const DoctorReport& report) {
  for (const auto& section : report.sections)
    for (const auto& probe : section.probes)
      if (probe.status == "fail") return true;
  return false;
}

void DoctorPageModel::changed() {
  if (onChange_) onChange_();
}

}  // namespace tw
