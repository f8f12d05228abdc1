#pragma once
// The agent tool store_state_refresh: refreshes one app's store state through the refresh flow
// and answers the outcome with the refreshed state.
#include <functional>
#include <memory>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Gateway/ToolCall.hpp"
#include "TWDomain/StoreSync/StoreStateRefreshFlow.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"

namespace tw::AgentBindings {

// The store-state JSON of the store-state read tool, its sections chosen by the call's "include".
struct StoreStateJSON {
  std::function<JSONValue(const PlayState& state, const ToolArguments& args)> play;
  std::function<JSONValue(const IosStoreState& state, const ToolArguments& args)> ios;
};

Handler storeStateRefreshHandler(detail::AppResolver resolver, std::shared_ptr<StoreStateRefreshFlow> flow,
                                 StoreStateJSON stateJSON);

}  // namespace tw::AgentBindings
