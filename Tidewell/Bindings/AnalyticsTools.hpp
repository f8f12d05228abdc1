#pragma once
// The agent tool analytics_get: one analytics view for one app or the portfolio, computed by the
// analytics services; identical overlapping calls share one computation.
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "TWDomain/Gateway/ToolCall.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"

namespace tw {

class AppServices;
class CrashesService;

namespace AgentBindings {

// The services each kind reaches. A kind whose service is not part of the application yet
// answers through `unbuiltKind`, which throws.
struct AnalyticsServices {
  std::function<ResolvedApp(const std::string& appId)> resolveApp;
  std::shared_ptr<CrashesService> crashes;
  std::function<JSONValue(const std::string& kind)> unbuiltKind;
};

AnalyticsServices analyticsServices(AppServices& services, detail::AppResolver resolver);
Handler analyticsGetHandler(AnalyticsServices services);

}  // namespace AgentBindings
}  // namespace tw
