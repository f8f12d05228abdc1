#include "Tidewell/Window/Screens/AppDetail/AppDetailScreen.hpp"

#include <QFrame>
#include <QPainter>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "TWCore/Brand.hpp"
#include "TWCore/Localization.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Kit/SkeletonShapes.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/AppDetail/AppDetailHeader.hpp"
#include "Tidewell/Window/Screens/AppDetail/DetailScreenSkeleton.hpp"
#include "Tidewell/Window/Screens/AppDetail/DetailSheetViews.hpp"
#include "Tidewell/Window/Screens/AppDetail/DetailTabViews.hpp"
#include "Tidewell/Window/Screens/AppDetail/PromptHandoff.hpp"
#include "Tidewell/Window/Screens/Overview/OverviewTab.hpp"
#include "Tidewell/Window/Screens/Overview/PlatformSelectorBar.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"

namespace tw {

namespace {

QString screenText(const std::string& value) { return QString::fromStdString(value); }
QString screenLoc(const char* english) { return screenText(localized(english)); }

// What each tab will hold, said plainly until its own screen is in the window.
std::string slotText(DetailTab tab) {
  switch (tab) {
    case DetailTab::overview: return {};
    case DetailTab::run: return localized("Running the app on a device or simulator, with its live log and the App Check debug tokens it prints.");
    case DetailTab::metadata: return localized("The store listing of each language — titles, descriptions, keywords — checked against each store's limits and pushed to the stores.");
    case DetailTab::assets: return localized("Screenshots and icons for every store and device size, with their upload state.");
    case DetailTab::questionnaires: return localized("The stores' forms: content rating, data safety and the App Store's privacy answers.");
    case DetailTab::storeState: return localized("What Google Play and App Store Connect report for this app: tracks, releases and review state.");
    case DetailTab::deploy: return localized("The fastlane lanes, the preflight checks and the live console of a deploy.");
    case DetailTab::git: return localized("The project's git status, changes, history and branches.");
    case DetailTab::files: return localized("The project's files, to browse and read.");
  }
  return {};
}

std::string sheetTitle(AppDetailModel::Sheet sheet) {
  using Sheet = AppDetailModel::Sheet;
  switch (sheet) {
    case Sheet::shipToIos: return localized("Ship to iOS");
    case Sheet::ascReconcile: return localized("Sync from App Store Connect");
    case Sheet::signingAndroid: return localized("Android signing");
    case Sheet::signingIos: return localized("iOS signing");
    case Sheet::iosAudit: return localized("iOS set-up audit");
    case Sheet::registerAsc: return localized("Bundle ID registration");
    case Sheet::manualStep: return localized("Manual step");
    case Sheet::firebase: return localized("Firebase set-up");
    case Sheet::admobFull: return localized("AdMob set-up");
    case Sheet::admobIos: return localized("AdMob for iOS");
    case Sheet::reviewPrompt: return localized("In-app review prompt");
    case Sheet::reviewReply: return localized("Reply to a review");
    case Sheet::featureReply: return localized("Reply to a feature request");
    case Sheet::reviewInbox: return localized("Review inbox");
    case Sheet::deleteApp: return localized("Delete App");
  }
  return {};
}

}  // namespace

// Covers the content while a switch is pending: it takes the clicks and lets 55 % show through.
class SwitchVeil final : public QWidget {
 public:
  explicit SwitchVeil(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("detail-switch-veil")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QColor veil = Theme::windowBackground();
    veil.setAlphaF(0.45);
    QPainter(this).fillRect(rect(), veil);
  }
};

AppDetailScreen::AppDetailScreen(WindowContext context, std::string appId, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  setObjectName(QStringLiteral("detail-screen"));
  const WindowScheduler scheduler = context_.bridge ? context_.bridge->scheduler() : WindowScheduler(
      [this](std::chrono::milliseconds delay, std::function<void()> task) {
        QTimer::singleShot(delay, this, std::move(task));
      });
  model_ = std::make_unique<AppDetailModel>(
      AppDetailModel::Deps{context_.services, context_.navigation, scheduler,
                           [] { return ControlEnvironment::systemReduceMotion(); }},
      std::move(appId));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  pages_ = new QStackedWidget(this);
  layout->addWidget(pages_);
  skeleton_ = buildSkeleton();
  notFound_ = buildNotFound();
  loaded_ = buildLoaded();
  for (QWidget* page : {skeleton_, notFound_, loaded_}) pages_->addWidget(page);

  modelObserver_ = model_->addObserver([this](AppDetailModel::Field field) { modelChanged(field); });
  if (context_.bridge) {
    connect(context_.bridge, &MainQueueBridge::servicesChanged, this, [this](int property) {
      model_->servicesChanged(static_cast<AppServices::Property>(property));
      refresh();
    });
  }
  model_->appeared();
  refresh();
}

AppDetailScreen::~AppDetailScreen() {
  model_->removeObserver(modelObserver_);
  OffGuiRunner::shared().cancel(this);
}

QString AppDetailScreen::title() const {
  const auto app = model_->app();
  return screenText(app ? app->name : model_->appId());
}

// The window carries the app's name while the screen shows, the product's name again after.
void AppDetailScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  window()->setWindowTitle(title());
}

void AppDetailScreen::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (window() != this) window()->setWindowTitle(screenText(std::string(Brand::displayName)));
}

// ---- Pages ----

QWidget* AppDetailScreen::buildSkeleton() { return new DetailScreenSkeleton(this); }

QWidget* AppDetailScreen::buildNotFound() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("detail-not-found"));
  auto* layout = new QVBoxLayout(page);
  layout->addStretch(1);
  auto* icon = new PlainLabel(page);
  icon->setPixmap(symbolIcon("questionmark.folder").pixmap(44, 44));
  icon->setAlignment(Qt::AlignCenter);
  layout->addWidget(icon);
  auto* title = new PlainLabel(screenLoc("App not found"), page);
  title->setObjectName(QStringLiteral("detail-not-found-title"));
  title->setAlignment(Qt::AlignCenter);
  title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
  layout->addWidget(title);
  auto* description = new PlainLabel(
      screenText("'" + model_->appId() + localized("' is not in the current portfolio scan.")), page);
  description->setObjectName(QStringLiteral("detail-not-found-description"));
  description->setAlignment(Qt::AlignCenter);
  description->setWordWrap(true);
  description->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(description);
  auto* back = new QPushButton(screenLoc("Back to Portfolio"), page);
  back->setObjectName(QStringLiteral("detail-back-to-portfolio"));
  connect(back, &QPushButton::clicked, this, [navigation = context_.navigation] {
    navigation->navigate(NavigationModel::Route::of(NavigationModel::Route::Kind::portfolio));
  });
  layout->addWidget(back, 0, Qt::AlignCenter);
  layout->addStretch(1);
  return page;
}

QWidget* AppDetailScreen::buildLoaded() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("detail-loaded"));
  loadedLayout_ = new QVBoxLayout(page);
  loadedLayout_->setContentsMargins(0, 0, 0, 0);
  loadedLayout_->setSpacing(0);
  // The header is made once the app is known; its place is the top of the column.
  platformBar_ = new PlatformSelectorBar([this](Platform platform) { model_->selectPlatform(platform); }, page);
  loadedLayout_->addWidget(platformBar_);

  auto* bar = new QWidget(page);
  bar->setObjectName(QStringLiteral("detail-tab-bar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(16, 0, 16, 8);
  row->setSpacing(2);
  const QString accent = Theme::cssColor(palette().color(QPalette::Highlight));
  QColor pill = palette().color(QPalette::Highlight);
  pill.setAlphaF(0.14);
  for (DetailTab tab : allDetailTabs()) {
    auto* button = new QPushButton(screenText(tw::title(tab)), bar);
    button->setObjectName(screenText(identifier(tab)));
    button->setCheckable(true);
    button->setFlat(true);
    button->setAccessibleName(screenText(tw::title(tab) + " " + localized("tab")));
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 6px 11px; border: none; border-radius: 8px; "
                                         "background: transparent; color: palette(placeholder-text); }"
                                         "QPushButton:checked { background: %1; color: %2; }")
                              .arg(Theme::cssColor(pill), accent));
    connect(button, &QPushButton::clicked, this, [this, tab] {
      model_->selectTab(tab);
      showTabBar();  // a click on the shown tab leaves it checked
    });
    row->addWidget(button);
    tabButtons_[tab] = button;
  }
  row->addStretch(1);
  loadedLayout_->addWidget(bar);
  auto* divider = new QFrame(page);
  divider->setFrameShape(QFrame::HLine);
  divider->setObjectName(QStringLiteral("detail-divider"));
  loadedLayout_->addWidget(divider);

  sheetSlot_ = new QWidget(page);
  sheetSlot_->setObjectName(QStringLiteral("detail-sheet-slot"));
  new QVBoxLayout(sheetSlot_);
  sheetSlot_->layout()->setContentsMargins(16, 8, 16, 0);
  sheetSlot_->hide();
  loadedLayout_->addWidget(sheetSlot_);

  content_ = new QStackedWidget(page);
  content_->setObjectName(QStringLiteral("detail-content"));
  loadedLayout_->addWidget(content_, 1);
  dimmer_ = new SwitchVeil(page);
  dimmer_->hide();
  return page;
}

// ---- Following the model and the container ----

void AppDetailScreen::refresh() {
  const auto app = model_->app();
  if (!app) {
    pages_->setCurrentWidget(model_->hasScan() ? notFound_ : skeleton_);
    if (isVisible()) window()->setWindowTitle(title());
    return;
  }
  pages_->setCurrentWidget(loaded_);
  const StoreTargets targets = model_->targets();
  if (!shownApp_ || *shownApp_ != *app || targets != shownTargets_) {
    shownApp_ = app;
    shownTargets_ = targets;
    rebuildHeader();
    rebuildOverview();
  }
  platformBar_->present(*app, targets, model_->displayedPlatform());
  showTabBar();
  showContent();
  startLoads();
  if (isVisible()) window()->setWindowTitle(title());
}

void AppDetailScreen::modelChanged(AppDetailModel::Field field) {
  using Field = AppDetailModel::Field;
  switch (field) {
    case Field::tab:
    case Field::pendingTab:
    case Field::tabModels:
      showTabBar();
      showContent();
      break;
    case Field::platform:
    case Field::pendingPlatform:
      if (shownApp_) platformBar_->present(*shownApp_, shownTargets_, model_->displayedPlatform());
      if (field == Field::platform) {
        for (const auto& [tab, slot] : slots_) showDetailTabPlatform(slot, model_->platform());
      }
      showContent();
      break;
    case Field::sheet: showSheet(); break;
    case Field::ascAppId:
      rebuildHeader();
      rebuildOverview();
      break;
    case Field::storeAccess:
      rebuildOverview();
      startLoads();  // a raised generation runs the evaluation again
      break;
    case Field::app: break;
  }
}

void AppDetailScreen::rebuildHeader() {
  if (!shownApp_) return;
  if (header_) {
    header_->hide();
    header_->deleteLater();
  }
  AppDetailHeader::Actions actions{
      [this] { model_->openSheet(AppDetailModel::Sheet::reviewReply); },
      [this] { model_->openSheet(AppDetailModel::Sheet::featureReply); },
      [this] { model_->openReviewInbox(); },
      [this] { model_->openSheet(AppDetailModel::Sheet::deleteApp); },
  };
  header_ = new AppDetailHeader(context_, *shownApp_, shownTargets_, model_->ascAppId(), std::move(actions), loaded_);
  loadedLayout_->insertWidget(0, header_);
}

void AppDetailScreen::rebuildOverview() {
  if (!shownApp_) return;
  const bool showing = overview_ && content_->currentWidget() == overview_;
  if (overview_) {
    content_->removeWidget(overview_);
    overview_->deleteLater();
  }
  overview_ = new OverviewTab(
      context_, {*shownApp_, shownTargets_, model_->ascAppId(), model_->storeAccess()}, overviewActions(), content_);
  content_->addWidget(overview_);
  if (showing) content_->setCurrentWidget(overview_);
}

OverviewActions AppDetailScreen::overviewActions() {
  using Sheet = AppDetailModel::Sheet;
  const auto opener = [this](Sheet sheet) { return [this, sheet] { model_->openSheet(sheet); }; };
  OverviewActions actions;
  actions.openTab = [this](DetailTab tab, std::optional<Platform> platform) { model_->openTab(tab, platform); };
  actions.firebase = opener(Sheet::firebase);
  actions.admobFull = opener(Sheet::admobFull);
  actions.admobIos = opener(Sheet::admobIos);
  actions.admobRefresh = [this](const std::string& feature) {
    if (const auto app = model_->app()) PromptHandoff::send(context_.services, feature, *app);
  };
  actions.reviewPrompt = opener(Sheet::reviewPrompt);
  actions.wireAndroidSigning = opener(Sheet::signingAndroid);
  actions.wireIosSigning = opener(Sheet::signingIos);
  actions.auditIos = opener(Sheet::iosAudit);
  actions.shipToIos = opener(Sheet::shipToIos);
  actions.syncAsc = opener(Sheet::ascReconcile);
  actions.registerAsc = opener(Sheet::registerAsc);
  actions.manualStep = [this](const std::string& kind) { model_->openSheet(Sheet::manualStep, kind); };
  return actions;
}

void AppDetailScreen::showTabBar() {
  const DetailTab shown = model_->displayedTab();
  for (const auto& [tab, button] : tabButtons_) {
    button->setChecked(tab == shown);
    button->setAccessibleDescription(tab == shown ? screenLoc("selected") : QString());
  }
}

QWidget* AppDetailScreen::slotFor(DetailTab tab) {
  if (auto it = slots_.find(tab); it != slots_.end()) return it->second;
  auto* slot = new QWidget(content_);
  slot->setObjectName(QStringLiteral("detail-slot-") + screenText(identifier(tab).substr(std::string("detail-tab-").size())));
  auto* layout = new QVBoxLayout(slot);
  if (QWidget* view = shownApp_ ? makeDetailTabView(tab, context_, *shownApp_, slot) : nullptr) {
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
  } else {
    layout->setContentsMargins(24, 24, 24, 24);
    auto* notice = new InlineNotice("info.circle", Theme::Tone::info,
                                    tw::title(tab) + localized(" is not in the window yet"), slotText(tab), nullptr, slot);
    layout->addWidget(notice);
    layout->addStretch(1);
  }
  showDetailTabPlatform(slot, model_->platform());
  offerDetailTabSheets(slot, [this](DetailTabSheet sheet, const std::string& detail) {
    model_->openSheet(sheet == DetailTabSheet::manualStep ? AppDetailModel::Sheet::manualStep
                                                          : AppDetailModel::Sheet::registerAsc,
                      detail);
  });
  content_->addWidget(slot);
  slots_[tab] = slot;
  return slot;
}

void AppDetailScreen::showContent() {
  if (!shownApp_) return;
  const DetailTab tab = model_->tab();
  if (tab == DetailTab::overview) {
    content_->setCurrentWidget(overview_);
  } else {
    if (!model_->hasTabModel(tab)) {
      // Every commit makes the model first; this is the fallback, and it makes it now.
      QTimer::singleShot(0, this, [this, tab] { model_->ensureTabModel(tab); });
    }
    content_->setCurrentWidget(slotFor(tab));
  }
  const bool switching = model_->switching();
  // A veil of the window's colour over the content draws it at 55 % without re-rendering it
  // through an effect, which would cost a frame on a long page.
  dimmer_->setGeometry(content_->geometry());
  dimmer_->setVisible(switching);
  if (switching) dimmer_->raise();
  content_->setAttribute(Qt::WA_TransparentForMouseEvents, switching);
  content_->setProperty("switching", switching);
}

// A sheet with a screen of its own opens over the detail screen; the others show where they
// will open, and close like one.
void AppDetailScreen::showSheet() {
  auto* layout = static_cast<QVBoxLayout*>(sheetSlot_->layout());
  while (auto* item = layout->takeAt(0)) {
    if (auto* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  const auto& sheet = model_->sheet();
  sheetSlot_->hide();
  if (!sheet) return;
  if (presentedSheet_ == sheet->id) return;
  if (shownApp_) {
    presentedSheet_ = sheet->id;
    const std::uint64_t id = sheet->id;
    auto closed = [weak = QPointer<AppDetailScreen>(this), id] {
      // Only the request this sheet answered: a newer one stays open.
      if (weak && weak->model_->sheet() && weak->model_->sheet()->id == id) weak->model_->closeSheet();
    };
    if (presentDetailSheet(*sheet, context_, *shownApp_, model_->platform(), this, closed)) return;
  }
  sheetSlot_->show();
  auto* close = new QPushButton(screenLoc("Close"));
  close->setObjectName(QStringLiteral("sheet-cancel"));
  connect(close, &QPushButton::clicked, this, [this] { model_->closeSheet(); });
  auto* notice = new InlineNotice("info.circle", Theme::Tone::info,
                                  sheetTitle(sheet->kind) + localized(" is not in the window yet"),
                                  localized("This sheet opens here once it is built; nothing was changed."), close,
                                  sheetSlot_);
  notice->setObjectName(QStringLiteral("detail-sheet-notice"));
  layout->addWidget(notice);
}

// ---- The two loads: the App Store Connect app id and the store access ----

void AppDetailScreen::startLoads() {
  const auto app = model_->app();
  if (!app) return;
  const auto ascKey = std::make_pair(app->iosBundleId, app->iosTrackDetail);
  if (!ascKey_ || *ascKey_ != ascKey) {
    ascKey_ = ascKey;
    model_->setAscAppId(std::nullopt);
    if (app->iosBundleId) {
      OffGuiRunner::shared().run<std::optional<std::string>>(
          this, "asc-app-id",
          [client = context_.services->ascClient, bundle = *app->iosBundleId](std::stop_token) -> std::optional<std::string> {
            if (!client) return std::nullopt;
            const auto state = client->cachedState(bundle);
            return state ? state->appId : std::nullopt;
          },
          [this](std::optional<std::string> id) { model_->setAscAppId(std::move(id)); });
    }
  }
  const auto key = model_->storeAccessKey();
  if (accessKey_ && *accessKey_ == key) return;
  accessKey_ = key;
  OffGuiRunner::shared().run<StoreSetupAccess>(
      this, "store-access",
      [client = context_.services->playClient, config = context_.services->config(), app = *app](std::stop_token) {
        std::optional<PlayState> cached;
        PlayAppPresence presence = PlayAppPresence::unknown;
        if (app.androidApplicationId && !app.androidApplicationId->empty() && client) {
          cached = client->cachedState(*app.androidApplicationId);
          presence = StoreSetupFacts::playPresence(cached, app);
        }
        return AppDetailModel::storeSetupAccess(config, presence, StoreSetupFacts::productionLive(cached, app));
      },
      [this](StoreSetupAccess access) { model_->setStoreAccess(access); });
}

}  // namespace tw
