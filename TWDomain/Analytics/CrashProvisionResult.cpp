#include "TWDomain/Analytics/CrashProvisionResult.hpp"

#include <array>
#include <utility>

namespace tw {

namespace {
constexpr std::array<std::pair<CrashProvisionResult::Status, const char*>, 5> crashProvisionStatusTexts{{
    {CrashProvisionResult::Status::ok, "ok"},
    {CrashProvisionResult::Status::needsCrashlyticsExport, "needs_crashlytics_export"},
    {CrashProvisionResult::Status::awaitingFirstEvent, "awaiting_first_event"},
    {CrashProvisionResult::Status::needsReauth, "needs_reauth"},
    {CrashProvisionResult::Status::error, "error"},
}};
}  // namespace

std::string toString(CrashProvisionResult::Status status) {
  for (const auto& [entry, text] : crashProvisionStatusTexts)
    if (entry == status) return text;
  return "error";
}

std::optional<CrashProvisionResult::Status> crashProvisionStatusFromString(std::string_view text) {
  for (const auto& [entry, wire] : crashProvisionStatusTexts)
    if (text == wire) return entry;
  return std::nullopt;
}

}  // namespace tw
