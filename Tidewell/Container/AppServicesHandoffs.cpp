// Hand-offs started by the window: always as the user, and a pending one is replaced only after
// the user chose to take it over.
#include "TWDomain/Gateway/AgentContext.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/HandoffTakeover.hpp"

namespace tw {

HandoffService::Started AppServices::startHandoff(HandoffService::Request request, const std::optional<AppSummary>& app,
                                                  const std::filesystem::path& projectFolder) {
  auto started = HandoffTakeover::start(
      request,
      [&](const HandoffService::Request& attempt) {
        return handoffs->start(attempt, app, projectFolder, AgentContext::gui());
      },
      [&](const std::string& feature, const std::optional<std::string>& startedBy,
          const std::optional<Instant>& startedAt) { return confirmHandoffTakeover(feature, startedBy, startedAt); });
  if (!started) throw HandoffTakeoverDeclined(request.feature);
  return std::move(*started);
}

}  // namespace tw
