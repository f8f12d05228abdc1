#include "Tidewell/Bindings/PrivacyTools.hpp"

#include "TWCore/BlockingIO.hpp"
#include "TWDomain/Privacy/PrivacyFlow.hpp"
#include "TWDomain/Privacy/PrivacyMarkerStore.hpp"
#include "TWDomain/ProjectLanes.hpp"
#include "Tidewell/Container/ContainerBoxes.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw::AgentBindings {

namespace {

constexpr std::chrono::milliseconds kPrivacyLaneWait{20'000};

template <class Body>
auto mappingPrivacyErrors(Body&& body) {
  try {
    return body();
  } catch (...) {
    throw PrivacyFlow::agentError(std::current_exception());
  }
}

template <class Body>
auto inPrivacyContentLane(ProjectLanes& lanes, const ResolvedApp& app, const ToolCall& call, Body&& body) {
  return mappingPrivacyErrors([&] {
    return lanes.withLane({app.summary.id, ProjectLanes::Lane::content()}, kPrivacyLaneWait, body, call.cancellation);
  });
}

bool blankAfterSpacesAndTabs(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

Handler privacyGenerateHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes,
                               std::shared_ptr<const PrivacyService> service) {
  return [resolver, lanes, service](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const ResolvedApp app = resolver.resolve(appId);
    const std::string locale = args.string("locale").value_or("en-US");
    if (!PrivacyPolicyGenerator::isSupportedLocale(locale))
      throw PrivacyFlow::agentError(std::make_exception_ptr(
          PrivacyServiceError(PrivacyServiceError::Kind::localeUnsupported, locale)));
    const std::optional<std::string> givenIntro = args.string("introParagraph");
    const std::string intro = givenIntro ? *givenIntro : app.summary.description.value_or("");
    if (blankAfterSpacesAndTabs(intro))
      throw AgentError::badInput("required \u2014 the app has no pubspec description to seed it from", "introParagraph");
    PrivacyGenerateRequest request{intro, locale, args.string("developerName"), args.string("contactEmail"),
                                   args.string("effectiveDate")};
    const PrivacyPolicyGenerateResult result = inPrivacyContentLane(*lanes, app, call, [&] {
      return BlockingIO::run([&] { return service->generate(app.root, appId, request); });
    });
    JSONValue sections = JSONValue::array();
    for (const std::string& section : result.sections) sections.push(section);
    return JSONValue::object({{"appId", appId},
                              {"locale", result.locale},
                              {"language", result.language},
                              {"appName", result.appName},
                              {"bytes", static_cast<long long>(result.bytes)},
                              {"sections", std::move(sections)},
                              {"markdown", result.markdown}});
  };
}

Handler privacyPublishHandler(detail::AppResolver resolver, std::shared_ptr<const PrivacyService> service,
                              std::shared_ptr<ProjectLanes> lanes, std::shared_ptr<RescanBox> rescanBox) {
  return [resolver, service, lanes, rescanBox](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const ResolvedApp app = resolver.resolve(appId);
    std::string markdown = args.string("markdown").value_or("");
    if (markdown.empty()) {
      if (!detail::flag(args, "fromGenerated"))
        throw AgentError::badInput("markdown or fromGenerated: true is required", "markdown");
      const std::optional<PrivacyMarker> generated = BlockingIO::run([&] { return PrivacyMarkerStore::read(app.root); });
      if (!generated)
        throw AgentError::preconditionFailed(
            "nothing generated yet \u2014 run privacy_generate or handoff_start(privacy_policy_auto)",
            "no_generated_policy");
      markdown = generated->markdown;
    }
    const bool dryRun = args.boolValue("dryRun", true);
    const auto preview = [&] {
      return mappingPrivacyErrors([&] { return BlockingIO::run([&] { return service->publish(app.root, appId, markdown, true); }); });
    };
    if (dryRun) return PrivacyFlow::publishPayload(preview());
    if (!args.boolValue("confirm", false))
      throw AgentError::confirmRequired("privacy_publish", PrivacyFlow::publishPayload(preview()));
    const PrivacyPublishOutcome outcome = inPrivacyContentLane(*lanes, app, call, [&] {
      return BlockingIO::run([&] { return service->publish(app.root, appId, markdown, false); });
    });
    const RescanBox::Rescan rescan = rescanBox->get();
    rescan();
    return PrivacyFlow::publishPayload(outcome);
  };
}

}  // namespace tw::AgentBindings
