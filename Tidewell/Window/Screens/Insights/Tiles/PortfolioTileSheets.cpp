#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioTileSheets.hpp"

#include <QDialog>
#include <QWidget>

#include "Platform/UserDefaults.hpp"
#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AskAgentButton.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/AttentionModal.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/CrashInboxPortfolioModal.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PlanThisWeekModal.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioAggregatesModel.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioTileModels.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/ReviewInboxBatchModal.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/ReviewInboxBatchModel.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/ReviewInboxPortfolioModal.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileTexts.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TopMoversModal.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/WeeklyDigestModal.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewInboxModal.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"

namespace tw {

PortfolioTileSheets::PortfolioTileSheets(std::shared_ptr<PortfolioTileModels> models, WindowContext context,
                                         QWidget* host)
    : QObject(host), models_(std::move(models)), context_(std::move(context)), host_(host) {
  models_->presenter = this;
  auto watch = [this](auto model) {
    const auto token = model->addObserver([this] { follow(); });
    std::weak_ptr<typename decltype(model)::element_type> weak = model;
    unobserve_.push_back([weak, token] {
      if (auto strong = weak.lock()) strong->removeObserver(token);
    });
  };
  watch(models_->attention);
  watch(models_->topMovers);
  watch(models_->reviewInbox);
  watch(models_->crashInbox);
  watch(models_->sheets);
  follow();
}

PortfolioTileSheets::~PortfolioTileSheets() {
  for (auto& stop : unobserve_) stop();
  if (models_->presenter == this) models_->presenter = nullptr;
}

std::string PortfolioTileSheets::agentName() const {
  return TileTexts::agentName(context_.services ? context_.services->config() : std::nullopt);
}

void PortfolioTileSheets::showApp(const std::string& appId) {
  if (context_.navigation) context_.navigation->navigate(NavigationModel::Route::app(appId));
}

void PortfolioTileSheets::present(QDialog* sheet, QPointer<QDialog>& slot, std::function<void()> clear) {
  slot = sheet;
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  connect(sheet, &QDialog::finished, this, [clear] { clear(); });
  sheet->show();
}

void PortfolioTileSheets::follow() {
  QWidget* parent = host_->window();
  PortfolioTileModels& tiles = *models_;
  const auto services = context_.services;
  const auto name = [this] { return agentName(); };
  // A newer attention list while its sheet is up: the sheet is built again with it.
  if (attention_ && tiles.attention->open() && tiles.attention->snapshot() &&
      !(*tiles.attention->snapshot() == attentionShown_)) {
    QDialog* old = attention_;
    disconnect(old, &QDialog::finished, this, nullptr);
    attention_ = nullptr;
    old->close();
  }
  if (tiles.attention->open() && !attention_) {
    if (!tiles.attention->snapshot()) {
      tiles.attention->setOpen(false);
    } else {
      auto* sheet = new AttentionModal(*tiles.attention->snapshot(),
                                       [this](std::optional<std::string> appId) {
                                         if (!context_.navigation) return;
                                         context_.navigation->navigate(
                                             appId ? NavigationModel::Route::app(*appId)
                                                   : NavigationModel::Route::of(NavigationModel::Route::Kind::settings));
                                       },
                                       parent);
      attentionShown_ = *tiles.attention->snapshot();
      present(sheet, attention_, [attention = tiles.attention] { attention->setOpen(false); });
    }
  }
  if (tiles.sheets->planOpen() && !plan_ && services) {
    PlanThisWeekModal::Actions actions;
    actions.agentName = name;
    actions.openGuide = [this] {
      if (context_.defaults) context_.defaults->set("guide.pageID", JSONValue(std::string("extra-features")));
      if (context_.navigation) context_.navigation->navigate(NavigationModel::Route::of(NavigationModel::Route::Kind::guide));
    };
    actions.askAgent = [](QWidget* owner) -> QWidget* {
      return new AskAgentButton(AskAgentTarget{SetupTask::extras, std::nullopt, "plan-this-week", true},
                                localized("Ask Your Agent"), owner);
    };
    auto model = std::make_shared<PortfolioAggregatesModel>(PortfolioAggregatesModel::liveDeps(services, tileOffGui()));
    present(new PlanThisWeekModal(model, std::move(actions), parent), plan_,
            [sheets = tiles.sheets] { sheets->setPlanOpen(false); });
  }
  if (tiles.sheets->digestOpen() && !digest_ && services) {
    auto model = std::make_shared<PortfolioAggregatesModel>(PortfolioAggregatesModel::liveDeps(services, tileOffGui()));
    present(new WeeklyDigestModal(model, name, parent), digest_, [sheets = tiles.sheets] { sheets->setDigestOpen(false); });
  }
  if (tiles.topMovers->open() && !movers_) {
    const auto& data = tiles.topMovers->data();
    present(new TopMoversModal(data ? data->perApp : std::vector<PlayInsightsAppSummary>{},
                               data ? data->asOf : std::nullopt, [this](const std::string& appId) { showApp(appId); },
                               parent),
            movers_, [movers = tiles.topMovers] { movers->setOpen(false); });
  }
  if (tiles.reviewInbox->open() && !reviews_) {
    if (!tiles.reviewInbox->snapshot()) {
      tiles.reviewInbox->setOpen(false);
    } else {
      WindowContext context = context_;
      QPointer<QWidget> host = host_;
      auto* sheet = new ReviewInboxPortfolioModal(
          *tiles.reviewInbox->snapshot(),
          [context, host](PortfolioInboxState state) {
            if (!host) return;
            ReviewInboxModal::open(context, host->window(), state.appId, state.platform, state.reviews, state.note);
          },
          parent);
      present(sheet, reviews_, [reviews = tiles.reviewInbox] { reviews->setOpen(false); });
    }
  }
  if (tiles.reviewInbox->batchOpen() && !batch_) {
    if (!tiles.reviewInbox->snapshot() || !services) {
      tiles.reviewInbox->setBatchOpen(false);
    } else {
      auto model = std::make_shared<ReviewInboxBatchModel>(
          ReviewInboxBatchModel::liveDeps(services, tileOffGui(), [this](const std::string& appId) { showApp(appId); }),
          *tiles.reviewInbox->snapshot());
      present(new ReviewInboxBatchModal(model, parent), batch_,
              [reviews = tiles.reviewInbox] { reviews->setBatchOpen(false); });
    }
  }
  if (tiles.crashInbox->open()) {
    if (!crashes_) {
      if (!tiles.crashInbox->snapshot()) {
        tiles.crashInbox->setOpen(false);
      } else {
        present(new CrashInboxPortfolioModal(*tiles.crashInbox->snapshot(),
                                             [this](const std::string& appId) { showApp(appId); }, parent),
                crashes_, [crashes = tiles.crashInbox] { crashes->setOpen(false); });
      }
    } else if (tiles.crashInbox->snapshot()) {
      static_cast<CrashInboxPortfolioModal*>(crashes_.data())->setSnapshot(*tiles.crashInbox->snapshot());
    }
  }
}

}  // namespace tw
