#include "Tidewell/Bindings/StoreStateTools.hpp"

#include <utility>

namespace tw::AgentBindings {

Handler storeStateRefreshHandler(detail::AppResolver resolver, std::shared_ptr<StoreStateRefreshFlow> flow,
                                 StoreStateJSON stateJSON) {
  return [resolver = std::move(resolver), flow = std::move(flow),
          stateJSON = std::move(stateJSON)](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const Platform platform = *platformArgument(args, true);
    const ResolvedApp app = resolver.resolve(appId);
    const bool force = args.boolValue("force", false);

    // The client's own freshness guard always holds; `force` only skips the flow's debounce.
    const StoreStateRefreshFlow::Outcome outcome = flow->refresh(app.summary, app.root, platform, false, !force);

    JSONValue answer = outcome.json();
    if (!answer.objectValue()) answer = JSONValue::object();
    answer.set("appId", appId);
    if (outcome.play && stateJSON.play) answer.set("state", stateJSON.play(*outcome.play, args));
    if (outcome.ios && stateJSON.ios) answer.set("state", stateJSON.ios(*outcome.ios, args));
    return answer;
  };
}

}  // namespace tw::AgentBindings
