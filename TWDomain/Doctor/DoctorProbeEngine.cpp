#include "TWDomain/Doctor/DoctorProbeEngine.hpp"

#include <cxxabi.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <typeinfo>

#include "TWCore/Localization.hpp"
#include "TWCore/SecretsRedactor.hpp"

namespace tw {
namespace fs = std::filesystem;

namespace {

DoctorProbe probe(std::string id, std::string label, std::string status, std::string detail,
                  std::optional<std::string> fixCommand = std::nullopt) {
  return DoctorProbe{std::move(id), std::move(label), std::move(status), std::move(detail), std::move(fixCommand),
                     std::nullopt, std::nullopt};
}

// The unqualified name of the exception's dynamic type ("DoctorCheckError").
std::string errorTypeName(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(typeid(failure).name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : typeid(failure).name();
    if (auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
    return name;
  } catch (...) {
    return "Error";
  }
}

std::int64_t elapsedMilliseconds(std::chrono::steady_clock::time_point started) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace

std::string DoctorProbeEngine::errorMessage(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
    return TW_L("unknown error", "Doctor probe failure");
  }
}

DoctorProbe DoctorProbeEngine::guarded(const std::string& id, const std::string& label,
                                       std::function<DoctorProbe()> body) const {
  const auto started = std::chrono::steady_clock::now();
  const auto flights = deps_.flights ? deps_.flights : std::make_shared<ProbeFlights<DoctorProbe>>();
  DoctorProbe result;
  try {
    std::optional<DoctorProbe> answered = flights->await(id, deps_.probeTimeout, std::move(body));
    if (answered) {
      result = std::move(*answered);
    } else {
      const auto seconds = static_cast<long long>(std::trunc(deps_.probeTimeout));
      result = probe(id, label, "fail",
                     TW_L("probe timed out after ", "Doctor probe timeout") + std::to_string(seconds) + "s");
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // Error texts can quote tokens or key material.
    result = probe(id, label, "fail", SecretsRedactor::redact(errorTypeName(error) + ": " + errorMessage(error)));
  }
  if (!result.durationMs) result.durationMs = elapsedMilliseconds(started);
  return result;
}

std::vector<DoctorProbe> DoctorProbeEngine::runConcurrently(const std::vector<std::function<DoctorProbe()>>& probes) {
  std::vector<std::future<DoctorProbe>> running;
  for (const auto& body : probes) running.push_back(std::async(std::launch::async, body));
  std::vector<DoctorProbe> records;
  for (auto& record : running) records.push_back(record.get());
  return records;
}

DoctorReport DoctorProbeEngine::run() const {
  const auto started = std::chrono::steady_clock::now();
  // Sections run side by side; the report keeps the table's order whatever finishes first.
  std::vector<std::future<DoctorSection>> fixed;
  for (DoctorSection (DoctorProbeEngine::*section)() const :
       {&DoctorProbeEngine::serviceAccountSection, &DoctorProbeEngine::userADCSection,
        &DoctorProbeEngine::ascKeySection, &DoctorProbeEngine::cliToolsSection,
        &DoctorProbeEngine::fastfileContractsSection, &DoctorProbeEngine::portfolioSection,
        &DoctorProbeEngine::skillsSection}) {
    fixed.push_back(std::async(std::launch::async, [this, section] { return (this->*section)(); }));
  }
  auto agent = std::async(std::launch::async, [this]() -> std::optional<DoctorSection> {
    if (!deps_.agentSection) return std::nullopt;
    try {
      return deps_.agentSection();
    } catch (...) {
      return makeDoctorSection("agent", TW_L("Agent access", "Doctor section"),
                               {probe("agent.check", TW_L("Agent access", "Doctor probe"), "fail",
                                      SecretsRedactor::redact(errorMessage(std::current_exception())))});
    }
  });

  DoctorReport report;
  for (auto& section : fixed) report.sections.push_back(section.get());
  if (std::optional<DoctorSection> section = agent.get()) report.sections.push_back(std::move(*section));
  std::vector<std::string> statuses;
  for (const DoctorSection& section : report.sections) statuses.push_back(section.status);
  report.status = worstStatus(statuses);
  report.checkedAt = doctorTimestamp(deps_.now ? deps_.now() : std::chrono::system_clock::now());
  report.durationMs = elapsedMilliseconds(started);
  report.stale = false;
  return report;
}

}  // namespace tw
