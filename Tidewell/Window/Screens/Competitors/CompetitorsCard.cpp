#include "Tidewell/Window/Screens/Competitors/CompetitorsCard.hpp"

#include <QPointer>
#include <QTimer>

#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Screens/Competitors/CompetitorsSectionView.hpp"

namespace tw {

namespace {

// The card is made after its model: the model's work and timers find it through this holder
// and are dropped while it is empty or once the card is gone.
using CardHolder = std::shared_ptr<QPointer<QObject>>;

CompetitorsSectionModel::OffGui competitorsOffGui(CardHolder holder) {
  return [holder = std::move(holder), counter = std::make_shared<std::uint64_t>(0)](
             std::function<std::function<void()>(std::stop_token)> work) {
    if (!*holder) return;
    // Every request keeps its own key: the model decides which answers count.
    OffGuiRunner::shared().run<std::function<void()>>(holder->data(), "competitors-" + std::to_string(++*counter),
                                                      std::move(work), [](std::function<void()> continuation) {
                                                        if (continuation) continuation();
                                                      });
  };
}

WindowScheduler competitorsTimer(CardHolder holder) {
  return [holder = std::move(holder)](std::chrono::milliseconds delay, std::function<void()> task) {
    if (!*holder) return;
    QTimer::singleShot(delay, holder->data(), std::move(task));
  };
}

}  // namespace

QWidget* makeCompetitorsCard(const WindowContext& context, const AppSummary& app, QWidget* parent) {
  auto holder = std::make_shared<QPointer<QObject>>();
  auto model = std::make_shared<CompetitorsSectionModel>(
      CompetitorsSectionModel::liveDeps(context.services, app, competitorsOffGui(holder), competitorsTimer(holder)), app);
  std::weak_ptr<AppServices> services = context.services;
  auto agentName = [services]() -> std::string {
    const auto held = services.lock();
    const auto config = held ? held->config() : std::nullopt;
    return config && config->effectiveCodingAgent() == "codex" ? "Codex" : "Claude";
  };
  auto* card = new CompetitorsSectionView(std::move(model), std::move(agentName), parent);
  *holder = card;
  return card;
}

}  // namespace tw
