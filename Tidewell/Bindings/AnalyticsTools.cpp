#include "Tidewell/Bindings/AnalyticsTools.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "TWCore/SecretsRedactor.hpp"
#include "TWCore/SingleFlight.hpp"
#include "TWDomain/Admob/AdmobService.hpp"
#include "TWDomain/Analytics/CrashesService.hpp"
#include "TWDomain/Analytics/DauPortfolio.hpp"
#include "TWDomain/Analytics/DauService.hpp"
#include "TWDomain/Analytics/PlayInsightsService.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw::AgentBindings {

namespace {

struct AnalyticsWindow {
  std::int64_t fallback;
  std::int64_t lowest;
  std::int64_t highest;
};

struct AnalyticsKind {
  const char* name;
  bool needsApp;
  std::optional<AnalyticsWindow> window;
};

constexpr std::array<AnalyticsKind, 10> analyticsKinds{{
    {"dau", true, AnalyticsWindow{30, 1, 365}},
    {"retention", true, AnalyticsWindow{14, 1, 30}},
    {"admob", true, AnalyticsWindow{30, 1, 90}},
    {"admob_status", false, std::nullopt},
    {"admob_diagnose", false, std::nullopt},
    {"play_insights", true, AnalyticsWindow{30, 7, 90}},
    {"crashes", true, AnalyticsWindow{7, 1, 30}},
    {"dau_portfolio", false, AnalyticsWindow{30, 1, 365}},
    {"admob_portfolio", false, AnalyticsWindow{30, 1, 90}},
    {"play_insights_portfolio", false, std::nullopt},
}};

const AnalyticsKind* analyticsKindNamed(const std::string& kind) {
  for (const AnalyticsKind& entry : analyticsKinds)
    if (kind == entry.name) return &entry;
  return nullptr;
}

std::int64_t clampedWindow(const AnalyticsKind& kind, std::optional<std::int64_t> days) {
  const AnalyticsWindow window = *kind.window;
  if (!days) return window.fallback;
  return std::clamp(*days, window.lowest, window.highest);
}

// The retention day: a text that is not a number counts as 1.
std::int64_t retentionMetricDay(const ToolArguments& args) {
  const std::string text = args.string("metric").value_or("1");
  std::int64_t day = 1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), day);
  if (error != std::errc() || end != text.data() + text.size()) day = 1;
  if (day != 1 && day != 7 && day != 30) throw AgentError::badInput("1 | 7 | 30", "metric");
  return day;
}

// One section of the Play view when `view` names one; the others come back as null.
JSONValue playInsightsView(PlayInsightsAppResponse response, const std::string& view) {
  if (view == "audience") response.acquisition.reset(), response.quality.reset();
  if (view == "acquisition") response.audience.reset(), response.quality.reset();
  if (view == "quality") response.audience.reset(), response.acquisition.reset();
  return response.toJSON();
}

}  // namespace

AnalyticsServices analyticsServices(AppServices& services, detail::AppResolver resolver) {
  AnalyticsServices analytics;
  analytics.resolveApp = [resolver](const std::string& appId) { return resolver.resolve(appId); };
  analytics.crashes = services.crashesService;
  analytics.dau = services.dauService;
  analytics.dauPortfolio = services.dauPortfolio;
  analytics.playInsights = services.playInsightsService;
  analytics.admob = services.admobService;
  return analytics;
}

Handler analyticsGetHandler(AnalyticsServices services) {
  auto flight = std::make_shared<SingleFlight<std::string, JSONValue>>();
  return [services = std::move(services), flight](const ToolCall& call) -> JSONValue {
    const std::string kindText = call.args.requireString("kind");
    const std::optional<std::int64_t> days = call.args.intValue("days");
    const bool force = detail::flag(call.args, "force");
    const std::string appId = call.args.string("appId").value_or("");
    const AnalyticsKind* kind = analyticsKindNamed(kindText);

    std::optional<ResolvedApp> app;
    if (kind && kind->needsApp) {
      if (appId.empty()) throw AgentError::badInput("appId is required for " + kindText, "appId");
      app = services.resolveApp(appId);
    }
    if (force && kindText == "crashes") services.crashes->clearCache();
    if (force && (kindText == "dau" || kindText == "retention" || kindText == "dau_portfolio"))
      services.dau->clearCache();

    const std::string key = kindText + "|" + appId + "|" + std::to_string(days.value_or(0)) + "|" +
                            call.args.string("metric").value_or("") + "|" + call.args.string("view").value_or("");
    return flight->run(key, [&]() -> JSONValue {
      if (!kind) throw AgentError::badInput("unknown analytics kind " + kindText, "kind");
      if (kindText == "dau")
        return services.dau->dau(app->summary.id, app->root, clampedWindow(*kind, days), call.cancellation).toJSON();
      if (kindText == "retention")
        return services.dau
            ->retention(app->summary.id, app->root, retentionMetricDay(call.args), clampedWindow(*kind, days),
                        call.cancellation)
            .toJSON();
      if (kindText == "dau_portfolio") return services.dauPortfolio->fetch(clampedWindow(*kind, days)).toJSON();
      if (kindText == "play_insights")
        return playInsightsView(services.playInsights->app(app->summary.id, app->root, clampedWindow(*kind, days)),
                                call.args.string("view").value_or(""));
      if (kindText == "play_insights_portfolio") return services.playInsights->portfolio().toJSON();
      if (kindText == "admob")
        return services.admob->app(app->summary.id, app->root, clampedWindow(*kind, days), force).toJSON();
      if (kindText == "admob_portfolio") return services.admob->portfolio(clampedWindow(*kind, days), force).toJSON();
      if (kindText == "admob_status") return services.admob->status().toJSON();
      if (kindText == "admob_diagnose") return services.admob->diagnose().toJSON();
      try {
        return services.crashes->crashes(app->summary.id, app->root, clampedWindow(*kind, days), call.cancellation)
            .toJSON();
      } catch (const std::exception& failure) {
        return JSONValue::object({{"status", "error"}, {"detail", SecretsRedactor::redact(failure.what())}});
      }
    });
  };
}

}  // namespace tw::AgentBindings

namespace tw::AgentBindings {

Handler playInsightsProvisionHandler(std::shared_ptr<PlayInsightsService> insights,
                                     std::shared_ptr<const PlayInsightsProvisioning::Deps> provisioning) {
  return [insights = std::move(insights), provisioning = std::move(provisioning)](const ToolCall& call) -> JSONValue {
    const std::string bucketUri = call.args.requireString("bucketUri");
    if (!bucketUri.starts_with("gs://")) throw AgentError::badInput("a gs://… bucket URI", "bucketUri");
    return insights->provision(bucketUri, *provisioning).toJSON();
  };
}

}  // namespace tw::AgentBindings
