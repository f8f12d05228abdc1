#pragma once
#include <functional>
#include <memory>

#include "TWCore/ISODate.hpp"
#include "TWDomain/Doctor/DoctorService.hpp"
#include "TWDomain/Doctor/LoginReport.hpp"
#include "TWDomain/Doctor/LoginStatusService.hpp"
#include "TWDomain/Gateway/ToolRegistry.hpp"

namespace tw::DoctorTools {

using Handler = ToolRegistry::Handler;
using Clock = std::function<Instant()>;

// "doctor": action "run" starts a run in the background (unless one is in flight) and answers
// at once; any other action reads the stored report.
Handler doctorHandler(std::shared_ptr<DoctorService> doctor, Clock now = {});

// "system_logins": the sign-in report (fresh with `refresh`, else at most 1800 s old), handed to
// `showReport` (the window's login monitor, on its own thread) before it is answered.
Handler systemLoginsHandler(std::shared_ptr<LoginStatusService> logins,
                            std::function<void(const LoginReport&)> showReport = {}, Clock now = {});

// The sign-in summary object of a report.
JSONValue loginSummary(const LoginReport& report, bool problemsOnly);

}  // namespace tw::DoctorTools
