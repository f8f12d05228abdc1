#pragma once
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Gateway/GatewayCatalog.hpp"
#include "TWDomain/Gateway/ToolCall.hpp"

namespace tw {

// Tool name to handler. Filled once at start-up by the tool bindings, wrapped once so that
// every handler sees canonical app ids, then only read (so lookups need no lock).
class ToolRegistry {
 public:
  // Returns the tool's result, or throws: an AgentError for the agent, ToolCallCancelled when it
  // gave up on cancellation, anything else as an internal failure.
  using Handler = std::function<JSONValue(const ToolCall& call)>;
  // App reference (slug, package id, bundle id, name) to canonical app id; throws an AgentError.
  using Resolver = std::function<std::string(const std::string& reference)>;

  explicit ToolRegistry(std::shared_ptr<const GatewayCatalog> catalog);

  // Binds the name, replacing an earlier handler. A name the catalogue does not hold is a
  // programming error: the application stops at once.
  void registerHandler(const std::string& name, Handler handler);
  // The bound handler, or nullptr.
  const Handler* handler(std::string_view name) const;
  // Replaces every handler bound now by one that resolves "appId" and "appIds" first.
  // Tools in `answersUnknownApps` judge an app id that names no app themselves: theirs passes
  // through unresolved instead of failing the call.
  void wrapHandlers(Resolver resolver, std::set<std::string, std::less<>> answersUnknownApps = {});

  const std::map<std::string, Handler, std::less<>>& bindings() const { return bindings_; }

 private:
  std::shared_ptr<const GatewayCatalog> catalog_;
  std::map<std::string, Handler, std::less<>> bindings_;
};

}  // namespace tw
