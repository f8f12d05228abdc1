#include "Tidewell/Window/Screens/Insights/InsightCards.hpp"

#include <QPointer>

#include "Tidewell/Window/Screens/Insights/AdmobPortfolioModel.hpp"
#include "Tidewell/Window/Screens/Insights/AdmobPortfolioWidgetView.hpp"
#include "Tidewell/Window/Screens/Insights/AdmobSectionModel.hpp"
#include "Tidewell/Window/Screens/Insights/AdmobSectionView.hpp"
#include "Tidewell/Window/Screens/Insights/CrashSectionModel.hpp"
#include "Tidewell/Window/Screens/Insights/CrashSectionView.hpp"
#include "Tidewell/Window/Screens/Insights/DauSectionModel.hpp"
#include "Tidewell/Window/Screens/Insights/DauSectionView.hpp"
#include "Tidewell/Window/Screens/Insights/PlayInsightsSectionModel.hpp"
#include "Tidewell/Window/Screens/Insights/PlayInsightsSectionView.hpp"
#include "Tidewell/Window/Screens/Insights/RetentionSectionModel.hpp"
#include "Tidewell/Window/Screens/Insights/RetentionSectionView.hpp"

namespace tw {

namespace {

// The model's answers land on the card, which is made after its model: the receiver is filled in
// once the card exists.
struct CardReceiver {
  std::shared_ptr<QPointer<QObject>> holder = std::make_shared<QPointer<QObject>>();
  InsightModelBase::OffGui offGui() const { return insightOffGui(holder); }
  QWidget* bind(QWidget* card) const {
    *holder = card;
    return card;
  }
};

template <class Model, class View>
QWidget* makeInsightCard(const WindowContext& context, const AppSummary& app, QWidget* parent) {
  CardReceiver receiver;
  auto model = std::make_shared<Model>(Model::liveDeps(context.services, receiver.offGui()), app);
  const InsightCardEnv env{context.services, context.navigation, context.defaults, context.bridge};
  return receiver.bind(new View(std::move(model), env, parent));
}

}  // namespace

QWidget* makeOverviewInsightCard(const std::string& slot, const WindowContext& context, const AppSummary& app,
                                 QWidget* parent) {
  if (slot == "overview-analytics-dau") return makeInsightCard<DauSectionModel, DauSectionView>(context, app, parent);
  if (slot == "overview-analytics-retention")
    return makeInsightCard<RetentionSectionModel, RetentionSectionView>(context, app, parent);
  if (slot == "overview-analytics-admob") return makeInsightCard<AdmobSectionModel, AdmobSectionView>(context, app, parent);
  if (slot == "overview-analytics-play")
    return makeInsightCard<PlayInsightsSectionModel, PlayInsightsSectionView>(context, app, parent);
  if (slot == "overview-analytics-crashes") return makeInsightCard<CrashSectionModel, CrashSectionView>(context, app, parent);
  return nullptr;
}

QWidget* makePortfolioAdmobCard(const WindowContext& context, std::shared_ptr<AdmobPortfolioModel>& model, QWidget* parent) {
  // The first card receives the answers; the screen's pages live and go together.
  CardReceiver receiver;
  if (!model) model = std::make_shared<AdmobPortfolioModel>(AdmobPortfolioModel::liveDeps(context.services, receiver.offGui()));
  const InsightCardEnv env{context.services, context.navigation, context.defaults, context.bridge};
  auto* card = new AdmobPortfolioWidgetView(model, env, parent);
  receiver.bind(card);
  return card;
}

}  // namespace tw
