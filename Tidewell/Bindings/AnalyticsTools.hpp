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
class DauPortfolio;
class DauService;
class PlayInsightsService;
class AdmobService;
namespace PlayInsightsProvisioning {
struct Deps;
}

namespace AgentBindings {

// The services the kinds reach.
struct AnalyticsServices {
  std::function<ResolvedApp(const std::string& appId)> resolveApp;
  std::shared_ptr<CrashesService> crashes;
  std::shared_ptr<DauService> dau;
  std::shared_ptr<DauPortfolio> dauPortfolio;
  std::shared_ptr<PlayInsightsService> playInsights;
  std::shared_ptr<AdmobService> admob;
};

AnalyticsServices analyticsServices(AppServices& services, detail::AppResolver resolver);
Handler analyticsGetHandler(AnalyticsServices services);
// play_insights_provision: links the Play Console reports bucket; an unusable bucket is a status.
Handler playInsightsProvisionHandler(std::shared_ptr<PlayInsightsService> insights,
                                     std::shared_ptr<const PlayInsightsProvisioning::Deps> provisioning);

}  // namespace AgentBindings
}  // namespace tw
