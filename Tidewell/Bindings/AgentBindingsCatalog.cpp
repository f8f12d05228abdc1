// "doctor", "describe" and "call".
#include "TWCore/TWConfig.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"
#include "Tidewell/Bindings/DoctorTools.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "agent-protocol/NearMiss.hpp"
#include "agent-protocol/catalogue/CommandCatalog.hpp"

namespace tw::AgentBindings::detail {

Handler doctorHandler(AppServices& services) { return DoctorTools::doctorHandler(services.doctorService); }

Handler describeHandler() {
  return [](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    if (auto name = args.string("tool"); name && !name->empty()) {
      if (const ToolDescriptor* tool = CommandCatalog::descriptor(*name)) return tool->listingEntry();
      std::vector<std::string> names;
      for (const ToolDescriptor& tool : CommandCatalog::all()) names.push_back(tool.name);
      throw NearMiss::notFound("tool", *name, names);
    }

    const std::string query = unicodeLowercased(args.string("query").value_or(""));
    JSONValue::Array tools;
    for (const ToolDescriptor& tool : CommandCatalog::all()) {
      if (!query.empty() && unicodeLowercased(tool.name).find(query) == std::string::npos &&
          unicodeLowercased(tool.title).find(query) == std::string::npos)
        continue;
      tools.push_back(JSONValue::object({
          {"name", tool.name},
          {"title", tool.title},
          {"profile", toString(tool.profile)},
          {"readOnly", tool.traits.readOnly},
          {"destructive", tool.traits.destructive},
      }));
    }
    const auto count = static_cast<std::int64_t>(tools.size());
    return JSONValue::object({{"tools", JSONValue(std::move(tools))}, {"count", count}});
  };
}

Handler callHandler() {
  return [](const ToolCall&) -> JSONValue {
    throw AgentError::internalError("call is dispatched by the gateway", correlationId());
  };
}

}  // namespace tw::AgentBindings::detail
