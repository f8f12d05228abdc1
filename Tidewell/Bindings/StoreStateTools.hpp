#pragma once
// The store-state tools: store_state_get answers the cached Play and App Store Connect state of
// one app; store_state_refresh refreshes one of them through the refresh flow. Both write a
// state in the same shape.
#include <functional>
#include <memory>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Gateway/ToolCall.hpp"
#include "TWDomain/StoreSync/StoreStateRefreshFlow.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"

namespace tw {

class ASCClient;
class PlayClient;

namespace AgentBindings {

// A cached state as agents see it; "include" picks the sections, the keys outside them stay.
JSONValue playStateJSON(const PlayState& state, const ToolArguments& args);
JSONValue iosStoreStateJSON(const IosStoreState& state, const ToolArguments& args);

Handler storeStateGetHandler(detail::AppResolver resolver, std::shared_ptr<PlayClient> playClient,
                             std::shared_ptr<ASCClient> ascClient);
Handler storeStateRefreshHandler(detail::AppResolver resolver, std::shared_ptr<StoreStateRefreshFlow> flow);

}  // namespace AgentBindings
}  // namespace tw
