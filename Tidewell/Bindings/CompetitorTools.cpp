#include "Tidewell/Bindings/CompetitorTools.hpp"

#include <algorithm>
#include <chrono>

#include "TWDomain/Competitors/CompetitorStore.hpp"
#include "TWDomain/Competitors/CompetitorsService.hpp"
#include "TWDomain/ProjectJSONFile.hpp"
#include "TWDomain/ProjectLanes.hpp"

namespace tw::AgentBindings {

namespace {

constexpr std::chrono::milliseconds kCompetitorLaneWait{20000};

// Absent key: keep the stored value; a non-empty text: that text; anything else clears it.
std::optional<std::string> lookupSetting(const ToolArguments& args, std::string_view key,
                                         const std::optional<std::string>& stored) {
  if (!args.value(key)) return stored;
  const std::optional<std::string> text = args.value(key)->stringPointer() ? args.string(key) : std::nullopt;
  return text && !text->empty() ? text : std::nullopt;
}

// A list file that cannot be read is the user's to repair; it is reported, never replaced.
template <class Body>
auto reportingUnreadableList(Body&& body) {
  try {
    return body();
  } catch (const ProjectJSONFile::Unreadable& unreadable) {
    throw ProjectJSONFile::agentError(unreadable);
  }
}

}  // namespace

Handler competitorsSetHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes,
                              std::shared_ptr<const CompetitorsService> service) {
  return [resolver, lanes, service](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const ResolvedApp app = resolver.resolve(appId);
    const std::optional<JSONValue> given = args.value("competitors");
    if (!given) throw AgentError::badInput("required", "competitors");
    SaveCompetitorsRequest request;
    try {
      if (!given->arrayValue()) throw std::invalid_argument("expected an array");
      for (const auto& element : *given->arrayValue()) request.competitors.push_back(CompetitorItem::fromJSON(element));
    } catch (const std::invalid_argument& error) {
      throw AgentError::badInput(std::string("expected the objects competitors_get/suggest return: ") + error.what(),
                                 "competitors");
    }
    if (auto findings = CompetitorsService::findings(request); !findings.empty())
      throw AgentError::validationFailed(findings);

    const CompetitorListResponse saved = lanes->withLane(
        {app.summary.id, ProjectLanes::Lane::content()}, kCompetitorLaneWait,
        [&] {
          try {
            const CompetitorConfig stored = CompetitorStore::read(app.root);
            request.country = lookupSetting(args, "country", stored.country);
            request.lang = lookupSetting(args, "lang", stored.lang);
            request.category = lookupSetting(args, "category", stored.category);
            return service->save(appId, app.root, request);
          } catch (const CompetitorListInvalid& invalid) {
            throw AgentError::validationFailed(invalid.findings);
          } catch (const ProjectJSONFile::Unreadable& unreadable) {
            throw ProjectJSONFile::agentError(unreadable);
          } catch (const std::exception& error) {
            throw AgentError::internalError(error.what(), detail::correlationId());
          }
        },
        call.cancellation);
    return saved.toJSON();
  };
}

Handler competitorsGetHandler(detail::AppResolver resolver, std::shared_ptr<const CompetitorsService> service) {
  return [resolver, service](const ToolCall& call) -> JSONValue {
    const std::string appId = call.args.requireString("appId");
    const ResolvedApp app = resolver.resolve(appId);
    const std::optional<JSONValue> daysValue = call.args.value("days");
    // Not an integer (2.5, "30"): the default window.
    const std::optional<std::int64_t> days = daysValue ? daysValue->intValue() : std::nullopt;
    const std::int64_t window = std::clamp<std::int64_t>(days.value_or(90), 1, 365);
    const bool refresh = call.args.value("refresh") && call.args.value("refresh")->boolValue() == true;
    return reportingUnreadableList([&] {
      const CompetitorListResponse config = service->list(appId, app.root);
      const CompetitorMonitorResponse monitor =
          refresh ? service->monitorRefreshing(appId, app.root, window) : service->monitor(appId, app.root, window);
      return JSONValue::object({{"config", config.toJSON()}, {"monitor", monitor.toJSON()}});
    });
  };
}

Handler competitorsSuggestHandler(detail::AppResolver resolver, std::shared_ptr<const CompetitorsService> service) {
  return [resolver, service](const ToolCall& call) -> JSONValue {
    const std::string appId = call.args.requireString("appId");
    const ResolvedApp app = resolver.resolve(appId);
    std::optional<std::string> term;
    if (const std::optional<JSONValue> given = call.args.value("term"); given && given->stringValue())
      term = call.args.string("term").value_or("");
    return reportingUnreadableList([&] { return service->suggest(appId, app.root, term).toJSON(); });
  };
}

}  // namespace tw::AgentBindings
