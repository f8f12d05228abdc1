// setup_guide: the list of set-up tasks, or one task's runbook with its current status.
#include "TWDomain/Onboarding/SetupTaskGuide.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"
#include "Tidewell/Bindings/SetupTaskStatus.hpp"
#include "Tidewell/Bindings/SetupTools.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw::AgentBindings {

namespace {

const char* const kTaskHint = "setup_guide with no task lists them; setup_status step ids work too";

JSONValue setupTaskEntry(SetupTask task) {
  const JSONValue guide = SetupTaskGuide::json(task, std::nullopt, std::nullopt);
  const JSONValue* title = guide["title"];
  return JSONValue::object({{"task", SetupTasks::rawValue(task)},
                            {"scope", SetupTasks::toString(SetupTasks::scope(task))},
                            {"title", title ? *title : JSONValue()},
                            {"needsAppId", SetupTasks::needsApp(task)}});
}

JSONValue taskList() {
  JSONValue::Array tasks;
  for (SetupTask task : SetupTasks::allCases()) tasks.push_back(setupTaskEntry(task));
  return JSONValue::object({{"tasks", JSONValue(std::move(tasks))},
                            {"note", "setup_guide(task, appId) returns one task's runbook. setup_status / extras_status "
                                     "ids work as tasks."}});
}

SetupTaskStatusSource bindingSource(const SetupTasks::StatusSource& source) {
  using From = SetupTasks::StatusSource::Kind;
  using To = SetupTaskStatusSource::Kind;
  To kind = To::none;
  switch (source.kind) {
    case From::account: kind = To::account; break;
    case From::appStep: kind = To::appStep; break;
    case From::extras: kind = To::extras; break;
    case From::developerTools: kind = To::developerTools; break;
    case From::app: kind = To::app; break;
    case From::checklist: kind = To::checklist; break;
    case From::allExtras: kind = To::allExtras; break;
    case From::none: kind = To::none; break;
  }
  return SetupTaskStatusSource{kind, source.id};
}

SetupTaskGuide::App guideApp(AppServices& services, const ResolvedApp& resolved) {
  const std::map<std::string, StoreTargets> targets = services.storeTargets();
  const auto entry = targets.find(resolved.summary.id);
  SetupTaskGuide::App app;
  app.appId = resolved.summary.id;
  app.name = resolved.summary.name;
  app.projectPath = resolved.root.string();
  app.androidPackage = resolved.summary.androidApplicationId;
  app.iosBundleId = resolved.summary.iosBundleId;
  app.storeTargets = std::string(toString(entry == targets.end() ? StoreTargets::both : entry->second));
  return app;
}

}  // namespace

Handler setupGuideHandler(AppServices& services) {
  return [container = detail::ContainerRef(services.weak_from_this()),
          resolver = detail::AppResolver{services.scanner, services.configStore}](const ToolCall& call) -> JSONValue {
    const std::optional<std::string> taskText = call.args.string("task");
    if (!taskText || taskText->empty()) return taskList();
    const std::optional<SetupTask> task = SetupTasks::fromTaskID(*taskText);
    if (!task) {
      std::vector<std::string> ids;
      for (SetupTask each : SetupTasks::allCases()) ids.push_back(SetupTasks::rawValue(each));
      throw AgentError::notFoundWithCandidates("task", *taskText, ids, kTaskHint);
    }

    std::optional<std::string> appId;
    if (SetupTasks::takesApp(*task)) {
      appId = call.args.string("appId");
      if (appId && appId->empty()) appId.reset();
    }
    if (SetupTasks::needsApp(*task) && !appId)
      throw AgentError::badInput(SetupTasks::rawValue(*task) + " is about one app — pass its appId (portfolio_list lists them)",
                                 "appId");
    const std::shared_ptr<AppServices> services = detail::lock(container);
    std::optional<SetupTaskGuide::App> app;
    if (appId) app = guideApp(*services, resolver.resolve(*appId));

    std::optional<JSONValue> status;
    try {
      status = setupTaskStatus(
          bindingSource(SetupTasks::statusSource(*task)), app ? std::optional(app->appId) : std::nullopt,
          [&services](const std::optional<std::string>& filter) { return setupStatusPayload(*services, filter, false); },
          [&services] { return gatherSetupFacts(*services, false); });
    } catch (const std::exception&) {
      status.reset();
    }

    JSONValue guide = SetupTaskGuide::json(*task, app, status);
    guide.set("instructions", SetupTaskGuide::render(guide));
    return guide;
  };
}

}  // namespace tw::AgentBindings
