#include "Tidewell/Bindings/DoctorTools.hpp"

#include <chrono>

#include "TWCore/Localization.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw::DoctorTools {

namespace {

Instant current(const Clock& now) { return now ? now() : std::chrono::system_clock::now(); }

bool isProblem(LoginState state) {
  return state == LoginState::expiring || state == LoginState::renew || state == LoginState::unverified;
}

}  // namespace

Handler doctorHandler(std::shared_ptr<DoctorService> doctor, Clock now) {
  return [doctor = std::move(doctor), now = std::move(now)](const ToolCall& call) -> JSONValue {
    const std::string action = call.args.requireString("action");
    if (action == "run") {
      // Started, not awaited: the answer usually carries the previous report.
      if (!doctor->isRunning()) doctor->startRun();
      return JSONValue::object({{"running", true}, {"report", doctor->currentReport(current(now)).toJSON()}});
    }
    const DoctorReport report = doctor->currentReport(current(now));
    JSONValue answer = JSONValue::object({{"running", doctor->isRunning()}, {"report", report.toJSON()}});
    if (report.status == "never_run")
      answer.set("hint", TW_L("no Doctor run yet this launch — doctor(action: run), then get again", "Agent hint"));
    return answer;
  };
}

JSONValue loginSummary(const LoginReport& report, bool problemsOnly) {
  JSONValue::Array items;
  for (const LoginItem& item : report.items)
    if (!problemsOnly || isProblem(item.state)) items.push_back(item.toJSON());
  JSONValue summary = JSONValue::object({
      {"checkedAt", ISODate::plain(report.checkedAt)},
      {"durationMs", static_cast<long long>(report.durationMs)},
      {"renew", static_cast<long long>(report.renewCount())},
      {"expiring", static_cast<long long>(report.expiringCount())},
      {"items", std::move(items)},
      {"hint", TW_L("renewal actions are the user's to run (browser sign-ins) — hand them the command or page; "
                    "Tidewell never runs them",
                    "Agent hint")},
  });
  if (std::optional<LoginItem> soonest = report.soonestExpiring()) {
    summary.set("soonestExpiry", JSONValue::object({{"id", soonest->id},
                                                    {"expiresAt", ISODate::plain(*soonest->expiresAt)},
                                                    {"expiry", toString(soonest->expiry)}}));
  }
  return summary;
}

Handler systemLoginsHandler(std::shared_ptr<LoginStatusService> logins,
                            std::function<void(const LoginReport&)> showReport, Clock now) {
  return [logins = std::move(logins), showReport = std::move(showReport), now = std::move(now)](
             const ToolCall& call) -> JSONValue {
    const bool refresh = call.args.boolValue("refresh", false);
    std::optional<LoginReport> report =
        refresh ? logins->refresh() : logins->report(LoginStatusService::defaultMaxAge, current(now));
    // No engine (configuration unreadable): the last report still says something.
    if (!report && refresh) report = logins->cachedReport();
    if (!report)
      throw AgentError::notConfigured(TW_L("no configuration loaded yet — nothing to check", "Agent error"), "config");
    if (showReport) showReport(*report);
    return loginSummary(*report, call.args.boolValue("problemsOnly", false));
  };
}

}  // namespace tw::DoctorTools
