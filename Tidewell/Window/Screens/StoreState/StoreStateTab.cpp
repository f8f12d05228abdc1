#include "Tidewell/Window/Screens/StoreState/StoreStateTab.hpp"

#include <QGuiApplication>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/WebPageOpener.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewReplySheet.hpp"
#include "Tidewell/Window/Screens/StoreState/StoreStateModel.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"
#include "Tidewell/Window/Shell/ServiceNotices.hpp"

namespace tw {

namespace {

// The tab's off-GUI runs: each its own request, delivered while the tab lives.
StoreStateModel::OffGui tabOffGui(QObject* receiver) {
  QPointer<QObject> target = receiver;
  auto counter = std::make_shared<std::uint64_t>(0);
  return [target, counter](std::function<std::function<void()>(std::stop_token)> work) {
    if (!target) return;
    OffGuiRunner::shared().run<std::function<void()>>(target.data(), "store-state-" + std::to_string(++*counter),
                                                      std::move(work), [](std::function<void()> continuation) {
                                                        if (continuation) continuation();
                                                      });
  };
}

}  // namespace

StoreStateTab::StoreStateTab(const WindowContext& context, const AppSummary& app, Platform platform,
                             std::unique_ptr<StoreStateModel> model, QWidget* parent)
    : QWidget(parent), context_(context), model_(std::move(model)) {
  setObjectName(QStringLiteral("store-state-tab"));
  if (!model_) {
    model_ = std::make_unique<StoreStateModel>(StoreStateModel::liveDeps(context_.services, tabOffGui(this)), app,
                                               platform);
  }
  hooks_.requestSyncAsc = [navigation = std::weak_ptr<NavigationModel>(context_.navigation), id = app.id] {
    if (auto held = navigation.lock()) held->requestSyncAsc(id);
  };
  hooks_.openWebPage = [](const std::string& url) { openWebPageInBackground(url); };

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("store-state-scroll"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(scroll_);
  showPanel();

  const AppSummary current = model_->app();
  seenApplicationId_ = current.androidApplicationId;
  seenBundleId_ = current.iosBundleId;
  modelObserver_ = model_->addObserver([this](StoreStateModel::Field field) {
    if (field == StoreStateModel::Field::platform) showPanel();
    if (field == StoreStateModel::Field::replyRequest) replyChanged();
  });
  if (context_.bridge) {
    connect(context_.bridge, &MainQueueBridge::servicesChanged, this, [this](int property) {
      if (property == static_cast<int>(AppServices::Property::scan)) scanChanged();
    });
  }
  if (context_.notices) {
    QPointer<StoreStateTab> self = this;
    reloadToken_ = context_.notices->addStoreStateReload(app.id, [self](const std::string& platformText) {
      if (self) self->model_->reloadFromCache(platformText);
    });
  }
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive && isVisible()) applicationActivated();
  });
}

StoreStateTab::~StoreStateTab() {
  if (context_.notices) context_.notices->removeStoreStateReload(reloadToken_);
  model_->removeObserver(modelObserver_);
  if (replySheet_) replySheet_->close();
  // The panel observes the model: it goes first.
  delete scroll_;
  scroll_ = nullptr;
}

void StoreStateTab::setPlatform(Platform platform) { model_->setPlatform(platform); }

void StoreStateTab::setHooks(StorePanelHooks hooks) {
  if (!hooks.requestSyncAsc) hooks.requestSyncAsc = hooks_.requestSyncAsc;
  if (!hooks.openWebPage) hooks.openWebPage = hooks_.openWebPage;
  hooks_ = std::move(hooks);  // the panel reads them when clicked
}

void StoreStateTab::showPanel() {
  auto* page = new QWidget();
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(24, 24, 24, 32);
  layout->setSpacing(16);
  panel_ = new StoreStatePanel(model_->platform(), *model_, context_, hooks_, page);
  panel_->setMaximumWidth(1360);
  layout->addWidget(panel_);
  layout->addStretch(1);
  panel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Replacing the scroll area's page deletes the old panel with it.
  scroll_->setWidget(page);
}

void StoreStateTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_ && *shown_) return;
  shown_ = std::make_shared<bool>(true);
  reloadAll();
}

void StoreStateTab::reloadAll() {
  if (!shown_ || !*shown_) return;  // the next showing loads anyway
  std::weak_ptr<bool> showing = shown_;
  StoreStateModel* model = model_.get();
  model->loadPlay(false, [model, showing] {
    auto held = showing.lock();
    if (!held || !*held) return;
    model->loadIos(false, [model, showing] {
      auto stillShown = showing.lock();
      if (!stillShown || !*stillShown) return;
      model->autoRefreshPlayIfStale([model, showing] {
        auto shownNow = showing.lock();
        if (shownNow && *shownNow) model->autoRefreshIosIfStale();
      });
    });
  });
}

void StoreStateTab::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (shown_) *shown_ = false;
  shown_.reset();
}

void StoreStateTab::applicationActivated() { model_->autoRefreshSelectedPlatform(); }

void StoreStateTab::scanChanged() {
  const AppSummary current = model_->app();
  const bool shown = shown_ && *shown_;
  if (shown && current.androidApplicationId != seenApplicationId_ && current.androidApplicationId && !model_->state())
    model_->loadPlay(true);
  if (shown && current.iosBundleId != seenBundleId_ && current.iosBundleId && !model_->iosState())
    model_->loadIos(true);
  seenApplicationId_ = current.androidApplicationId;
  seenBundleId_ = current.iosBundleId;
}

void StoreStateTab::replyChanged() {
  const auto& request = model_->replyRequest();
  if (!request) {
    if (replySheet_) replySheet_->close();
    return;
  }
  if (request->id == shownReply_) return;
  shownReply_ = request->id;
  if (replySheet_) replySheet_->close();
  QPointer<StoreStateTab> self = this;
  const std::uint64_t id = request->id;
  ReviewReplySheet* sheet = ReviewReplySheet::open(context_, this, model_->app(), Platform::android, [self, id] {
    if (self && self->model_->replyRequest() && self->model_->replyRequest()->id == id) self->model_->clearReply();
  });
  sheet->model().setReviewText(request->reviewText);
  sheet->model().setRating(request->rating);
  sheet->model().setReviewerName(request->reviewerName);
  sheet->model().setReviewId(request->reviewId);
  replySheet_ = sheet;
}

}  // namespace tw
