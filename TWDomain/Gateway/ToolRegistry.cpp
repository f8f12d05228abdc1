#include "TWDomain/Gateway/ToolRegistry.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "TWCore/AppID.hpp"
#include "TWCore/TWConfig.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {

ToolRegistry::ToolRegistry(std::shared_ptr<const GatewayCatalog> catalog) : catalog_(std::move(catalog)) {}

void ToolRegistry::registerHandler(const std::string& name, Handler handler) {
  if (!catalog_ || !catalog_->knows(name)) {
    // A binding for a tool the catalogue lacks is a build mistake; such a build must not start.
    std::fprintf(stderr, "tool registry: no catalogue tool named \"%s\"\n", name.c_str());
    std::abort();
  }
  bindings_.insert_or_assign(name, std::move(handler));
}

const ToolRegistry::Handler* ToolRegistry::handler(std::string_view name) const {
  auto found = bindings_.find(name);
  return found == bindings_.end() ? nullptr : &found->second;
}

void ToolRegistry::wrapHandlers(Resolver resolver, std::set<std::string, std::less<>> answersUnknownApps) {
  auto shared = std::make_shared<Resolver>(std::move(resolver));
  for (auto& [name, bound] : bindings_) {
    Handler inner = std::move(bound);
    const bool passUnknown = answersUnknownApps.contains(name);
    bound = [inner = std::move(inner), resolve = shared, passUnknown](const ToolCall& call) -> JSONValue {
      JSONValue working = call.args.raw.objectValue() ? call.args.raw : JSONValue::object();

      if (const JSONValue* appId = working["appId"]; appId && appId->stringPointer()) {
        std::string trimmed = trimmingWhitespaceAndNewlines(*appId->stringPointer());
        if (!trimmed.empty() && trimmed != AppID::portfolio) {
          std::optional<std::string> resolved;
          try {
            resolved = (*resolve)(trimmed);
          } catch (const AgentError& error) {
            if (!passUnknown || error.code != AgentError::Code::notFound) throw;
          }
          if (resolved) {
            working.set("appId", JSONValue(*resolved));
            call.notes->setAppID(*resolved);
          }
        }
      }
      if (auto references = call.args.stringArray("appIds")) {
        // A batch answers an unknown app in that app's own result: one bad id fails no batch.
        JSONValue::Array resolved;
        for (const std::string& reference : *references) {
          try {
            resolved.emplace_back((*resolve)(reference));
          } catch (const std::exception&) {
            resolved.emplace_back(reference);
          }
        }
        working.set("appIds", JSONValue(std::move(resolved)));
      }

      ToolCall wrapped = call;
      wrapped.args = ToolArguments{std::move(working)};
      return inner(wrapped);
    };
  }
}

}  // namespace tw
