#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioAggregatesModel.hpp"

#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/HealthWiring.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {

PortfolioAggregatesModel::Deps PortfolioAggregatesModel::liveDeps(const std::shared_ptr<AppServices>& services,
                                                                  TileWork offGui) {
  Deps deps;
  auto wiring = HealthWiring::aggregatesDeps(services->scanner, services->paths.root(),
                                             {services->admobService, services->playInsightsService,
                                              services->dauPortfolio},
                                             30);
  // The app list is the window's last scan, as the portfolio shows it.
  std::weak_ptr<AppServices> weak = services;
  wiring.appIds = [weak] {
    std::vector<std::string> ids;
    if (auto strong = weak.lock())
      if (auto scan = strong->scan())
        for (const AppSummary& app : scan->apps) ids.push_back(app.id);
    return ids;
  };
  deps.collect = [wiring] { return PortfolioAggregates::collect(wiring); };
  deps.handoff = [weak](const std::string& feature, const JSONValue& payload) {
    auto strong = weak.lock();
    if (!strong) return;
    HandoffService::Request request;
    request.portfolio = true;
    request.feature = feature;
    request.params = {{"payload", payload}};
    request.inject = true;
    request.openPanel = true;
    request.restart = false;
    request.evict = true;
    // The session works in the first portfolio root; without one the hand-off uses its fallback.
    std::filesystem::path folder = strong->paths.root();
    if (auto config = strong->config(); config && !config->portfolioRoots.empty())
      folder = TWConfig::canonicalPath(config->portfolioRoots.front().path);
    strong->startHandoff(request, std::nullopt, folder);
  };
  deps.offGui = std::move(offGui);
  return deps;
}

std::string PortfolioAggregatesModel::handoffFailureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const AgentError& error) {
    if (error.code == AgentError::Code::notConfigured) {
      const auto integration = error.detail.find("integration");
      const std::optional<std::string> named =
          integration == error.detail.end() ? std::nullopt : integration->second.stringValue();
      if (named == "skill") return "skill-missing";
      if (named == "portfolio_root") return localized("No portfolio root configured.");
    }
    return error.message;
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown error";
  }
}

void PortfolioAggregatesModel::load() {
  observers_.set(isLoading_, true);
  observers_.set(metricError_, std::optional<std::string>());
  const std::uint64_t generation = ++generation_;
  std::weak_ptr<int> life = life_;
  auto collect = deps_.collect;
  deps_.offGui([this, life, generation, collect](std::stop_token) -> std::function<void()> {
    PortfolioAggregates result = collect();
    return [this, life, generation, result = std::move(result)]() mutable {
      if (life.expired() || generation != generation_) return;
      metricError_ = result.sourceErrors();
      metricNotes_ = result.notices();
      loaded_ = std::move(result);
      isLoading_ = false;
      observers_.notify();
    };
  });
}

void PortfolioAggregatesModel::handoff(const std::string& feature, const JSONValue& payload,
                                       std::function<void(std::optional<std::string>)> done) {
  std::weak_ptr<int> life = life_;
  auto send = deps_.handoff;
  deps_.offGui([life, send, feature, payload, done](std::stop_token) -> std::function<void()> {
    std::optional<std::string> failure;
    try {
      send(feature, payload);
    } catch (...) {
      failure = handoffFailureText(std::current_exception());
    }
    return [life, done, failure] {
      if (!life.expired() && done) done(failure);
    };
  });
}

}  // namespace tw
