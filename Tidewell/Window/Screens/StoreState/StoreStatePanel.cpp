#include "Tidewell/Window/Screens/StoreState/StoreStatePanel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "TWDomain/Doctor/CredentialChoice.hpp"
#include "TWDomain/Reviews/ReviewAccessHint.hpp"
#include "TWDomain/StoreSync/StoreSetupFacts.hpp"
#include "Tidewell/Window/Kit/AskAgentButton.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/OpenCredentialsButton.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/StoreState/StoreReviewsSection.hpp"
#include "Tidewell/Window/Screens/StoreState/StoreStateModel.hpp"
#include "Tidewell/Window/Screens/StoreState/StoreTables.hpp"

namespace tw {

namespace {

QString panelText(const std::string& text) { return QString::fromStdString(text); }

QWidget* actionRow(QWidget* parent, int spacing, bool padded) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, padded ? 4 : 0, 0, 0);
  layout->setSpacing(spacing);
  return row;
}

QPushButton* secondaryButton(const std::string& title, const char* objectName, QWidget* parent) {
  auto* button = new QPushButton(panelText(title), parent);
  button->setObjectName(QString::fromLatin1(objectName));
  Theme::styleButton(button, Theme::ButtonKind::secondary);
  return button;
}

InlineNotice* panelNotice(const char* objectName, const char* symbol, Theme::Tone tone, const std::string& title,
                     const std::optional<std::string>& detail, QWidget* actions, QWidget* parent) {
  auto* shown = new InlineNotice(symbol, tone, title, detail, actions, parent);
  shown->setObjectName(QString::fromLatin1(objectName));
  return shown;
}

}  // namespace

StoreStatePanel::StoreStatePanel(Platform platform, StoreStateModel& model, WindowContext context,
                                 const StorePanelHooks& hooks, QWidget* parent)
    : QWidget(parent), platform_(platform), model_(model), context_(std::move(context)), hooks_(hooks) {
  setObjectName(platform_ == Platform::ios ? QStringLiteral("store-state-asc-panel")
                                           : QStringLiteral("store-state-play-panel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Several fields change in one turn: the panel is built once for all of them.
  observer_ = model_.addObserver([this](StoreStateModel::Field field) {
    if (!shows(static_cast<int>(field)) || rebuildQueued_) return;
    rebuildQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      rebuildQueued_ = false;
      rebuild();
    });
  });
  rebuild();
}

StoreStatePanel::~StoreStatePanel() { model_.removeObserver(observer_); }

StoreClock StoreStatePanel::panelClock() const {
  // The screen's clock as it is when asked; the hooks outlive the panel and its labels.
  return [hooks = &hooks_] { return hooks->clock ? hooks->clock() : std::chrono::system_clock::now(); };
}

bool StoreStatePanel::shows(int changed) const {
  using Field = StoreStateModel::Field;
  switch (static_cast<Field>(changed)) {
    case Field::state:
    case Field::syncing:
    case Field::playAutoRefreshNote:
    case Field::serviceAccountPresent: return platform_ == Platform::android;
    case Field::iosState:
    case Field::iosSyncing:
    case Field::iosAutoRefreshNote:
    case Field::ascKeyPresent: return platform_ == Platform::ios;
    default: return false;
  }
}

double StoreStatePanel::staleAfterSeconds(std::int64_t staleAfterMinutes) {
  return static_cast<double>(std::clamp<std::int64_t>(staleAfterMinutes, 1, 1440) * 60);
}

bool StoreStatePanel::keyAvailable() const {
  if (platform_ == Platform::android) return model_.serviceAccountPresent();
  return model_.iosState() ? model_.iosState()->ascApiKeyAvailable : model_.ascKeyPresent();
}

std::optional<std::string> StoreStatePanel::projectIdentifier() const {
  const AppSummary app = model_.app();
  return platform_ == Platform::android ? app.androidApplicationId : app.iosBundleId;
}

bool StoreStatePanel::hasState() const {
  return platform_ == Platform::android ? model_.state().has_value() : model_.iosState().has_value();
}

void StoreStatePanel::rebuild() {
  ++builds_;
  // Rebuilds run on a turn of their own, never inside a handler of the old content: it goes now,
  // so nothing finds its widgets any more.
  delete content_;
  content_ = new QWidget(this);
  auto* layout = new QVBoxLayout(content_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(16);
  layout->addWidget(buildHeader(content_));
  buildBody(layout, content_);
  static_cast<QVBoxLayout*>(this->layout())->addWidget(content_);
}

// ---- Header ----

QWidget* StoreStatePanel::buildHeader(QWidget* parent) {
  const bool android = platform_ == Platform::android;
  return makeStorePanelHeader(
      android ? localized("Google Play") : localized("App Store Connect"),
      android ? localized("Release tracks and the latest reviews, read from the Play Console.")
              : localized("TestFlight builds and App Store versions, read from App Store Connect."),
      android ? "play.fill" : "apple.logo", android ? StoreColors::play() : StoreColors::appStore(), buildMeta(parent),
      buildActions(parent), parent);
}

QWidget* StoreStatePanel::buildMeta(QWidget* parent) {
  auto* meta = new QWidget(parent);
  auto* row = new QHBoxLayout(meta);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  const bool android = platform_ == Platform::android;
  std::optional<std::string> storeId;
  if (android) {
    if (model_.state()) storeId = model_.state()->pkg;
  } else {
    storeId = model_.app().iosBundleId;
    if (!storeId && model_.iosState()) storeId = model_.iosState()->bundleId;
  }
  if (storeId) {
    auto* id = new PlainLabel(panelText(*storeId), meta);
    id->setObjectName(QStringLiteral("store-state-store-id"));
    QFont font = Theme::fixedPitchFont();
    font.setPixelSize(13);
    id->setFont(font);
    id->setTextInteractionFlags(Qt::TextSelectableByMouse);
    id->setMaximumWidth(360);
    id->setText(id->fontMetrics().elidedText(panelText(*storeId), Qt::ElideMiddle, 360));
    row->addWidget(id);
  }
  const bool cachedFromDisk = android ? (model_.state() && model_.state()->cachedFromDisk)
                                      : (model_.iosState() && model_.iosState()->cachedFromDisk);
  if (cachedFromDisk) {
    auto* badge = new StatusBadge(panelText(StoreStateText::capitalizedFirst(localized("cached on disk"))),
                                  Theme::Tone::info, std::nullopt, meta);
    badge->setObjectName(QStringLiteral("store-state-cached-badge"));
    row->addWidget(badge);
  }
  if (!hasState() && projectIdentifier()) {
    auto* bar = makeSkeletonBar(92, 9, meta);
    bar->setObjectName(QStringLiteral("store-state-age-loading"));
    applySkeletonLook(bar, panelText(android ? localized("Reading cached Play state")
                                             : localized("Reading cached App Store Connect state")));
    row->addWidget(bar);
  } else {
    std::optional<Instant> fetchedAt;
    if (android && model_.state()) fetchedAt = model_.state()->fetchedAt;
    if (!android && model_.iosState()) fetchedAt = model_.iosState()->fetchedAt;
    row->addWidget(
        new FetchedAgeLabel(fetchedAt, staleAfterSeconds(model_.settings().staleAfterMinutes), panelClock(), meta));
  }
  return meta;
}

std::string StoreStatePanel::refreshTooltip() const {
  const bool android = platform_ == Platform::android;
  if (!keyAvailable()) {
    return android ? localized("Add a Google Play service account in Settings → Keys & credentials to enable")
                   : localized("Add an App Store Connect API key in Settings → Keys & credentials to enable");
  }
  if (!projectIdentifier()) {
    return android ? localized("No Android applicationId found in android/app/build.gradle")
                   : localized("No iOS bundle ID found in ios/Runner.xcodeproj");
  }
  if (android ? model_.syncing() : model_.iosSyncing()) {
    const auto& note = android ? model_.playAutoRefreshNote() : model_.iosAutoRefreshNote();
    return note ? *note : localized("Syncing…");
  }
  return android ? localized("Fetch tracks & reviews from the Play Console API")
                 : localized("Fetch TestFlight builds & App Store versions");
}

QWidget* StoreStatePanel::buildActions(QWidget* parent) {
  auto* actions = new QWidget(parent);
  auto* row = new QHBoxLayout(actions);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  const bool android = platform_ == Platform::android;
  const bool running = android ? model_.syncing() : model_.iosSyncing();
  const bool identifier = projectIdentifier().has_value();
  if (!android) {
    auto* sync = secondaryButton(localized("Sync from ASC…"), "store-state-sync-asc", actions);
    sync->setToolTip(plainToolTip(localized("Store state → metadata pull → questionnaires → screenshot order → rescan")));
    sync->setEnabled(keyAvailable() && identifier);
    connect(sync, &QPushButton::clicked, this, [this] {
      if (hooks_.requestSyncAsc) hooks_.requestSyncAsc();
    });
    row->addWidget(sync);
  }
  auto* refresh = new QPushButton(symbolIcon(running ? "arrow.triangle.2.circlepath" : "arrow.clockwise"),
                                  panelText(android ? localized("Refresh from Play") : localized("Refresh from ASC")),
                                  actions);
  refresh->setObjectName(android ? QStringLiteral("store-state-refresh-play") : QStringLiteral("store-state-refresh-asc"));
  Theme::styleButton(refresh, Theme::ButtonKind::primary);
  refresh->setEnabled(keyAvailable() && !running && identifier);
  refresh->setToolTip(plainToolTip(refreshTooltip()));
  connect(refresh, &QPushButton::clicked, this, [this, android] {
    // A new turn of the GUI thread, so the click returns at once.
    StoreStateModel* model = &model_;
    QTimer::singleShot(0, this, [model, android] {
      if (android) model->refreshPlay(false); else model->refreshIos(false);
    });
  });
  row->addWidget(refresh);
  return actions;
}

// ---- Body ----

void StoreStatePanel::buildBody(QVBoxLayout* layout, QWidget* parent) {
  const bool android = platform_ == Platform::android;
  if (!projectIdentifier()) {
    layout->addWidget(panelNotice("store-state-no-identifier", "exclamationmark.triangle.fill", Theme::Tone::critical,
                             android ? localized("applicationId not found in build.gradle")
                                     : localized("bundle ID not found in ios/Runner.xcodeproj/project.pbxproj"),
                             std::nullopt, nullptr, parent));
  } else if (!hasState()) {
    if (android) {
      layout->addWidget(makeStoreTableSkeleton("square.stack.3d.up.fill", StoreColors::play(), localized("Tracks"),
                                               StoreStateText::tracksColumns(), 3, parent));
      layout->addWidget(makeStoreReviewsSkeleton(parent));
    } else {
      layout->addWidget(makeStoreTableSkeleton("airplane", StoreColors::testFlight(), "TestFlight",
                                               StoreStateText::testFlightColumns(), 3, parent));
      layout->addWidget(makeStoreTableSkeleton("app.badge.fill", StoreColors::appStore(),
                                               localized("App Store versions"), StoreStateText::versionsColumns(), 2,
                                               parent));
    }
  } else if (android) {
    buildPlayContent(layout, parent);
  } else {
    buildAscContent(layout, parent);
  }
  layout->addStretch(1);
}

void StoreStatePanel::buildPlayContent(QVBoxLayout* layout, QWidget* parent) {
  const PlayState& state = *model_.state();
  const bool present = model_.serviceAccountPresent();
  const auto applicationId = model_.app().androidApplicationId;
  if (!present) {
    layout->addWidget(panelNotice("store-state-not-connected", "key.fill", Theme::Tone::critical,
                             localized("Google Play isn't connected"),
                             localized("No Google Play service account configured. Your AI agent can set it up for you "
                                       "— or choose its JSON key in Settings → Keys & credentials (Guide → Setting up → "
                                       "5a explains how to get one)."),
                             connectPlayRow(parent), parent));
  }
  if (state.rateLimited && state.nextSyncAt)
    layout->addWidget(new RateLimitBanner(*state.nextSyncAt, "Play", panelClock(), parent));
  if (state.error && present) {
    layout->addWidget(new SyncErrorBanner(*state.error, false, PlayErrorHint::hint(*state.error, applicationId), parent));
    if (StoreSetupFacts::playAppMissing(*state.error)) layout->addWidget(createOnPlayRow(parent));
  }
  const bool empty = state.tracks.empty() && state.reviews.empty() && !state.error && !state.reviewsError;
  if (model_.syncing()) {
    layout->addWidget(makeSyncingNotice(
        model_.playAutoRefreshNote().value_or(localized("Fetching tracks & reviews from the Play Console…")), parent));
  } else if (empty && !state.fetchedAt) {
    layout->addWidget(panelNotice("store-state-not-synced", "arrow.clockwise.circle", Theme::Tone::neutral,
                             localized("Not synced yet"),
                             localized("No data yet. Click Refresh from Play to fetch tracks & reviews from the Play "
                                       "Console API."),
                             nullptr, parent));
  } else if (empty) {
    layout->addWidget(panelNotice("store-state-nothing-yet", "tray", Theme::Tone::neutral,
                             localized("Nothing on Google Play yet"),
                             localized("Google Play has no releases or reviews for this app yet — upload a first build "
                                       "(Deploy tab, or by hand in Play Console), then refresh."),
                             createOnPlayRow(parent), parent));
  }
  if (!state.tracks.empty()) layout->addWidget(makeTracksSection(state.tracks, parent));
  if (!state.reviews.empty()) {
    StoreStateModel* model = &model_;
    layout->addWidget(makeReviewsSection(state.reviews, [model](const ReviewInfo& review) { model->openReply(review); },
                                         parent));
  } else if (state.reviewsError && !state.error) {
    const auto hint = ReviewAccessHint::hint(*state.reviewsError, ReviewAccessHint::Store::play, applicationId);
    auto* reviewsNotice = panelNotice("store-state-reviews-error", "text.bubble", Theme::Tone::caution,
                                      hint.value_or(localized("Google Play didn't return this app's reviews.")),
                                      *state.reviewsError, nullptr, parent);
    keepNarrow(reviewsNotice->detailLabel());
    layout->addWidget(reviewsNotice);
  }
}

void StoreStatePanel::buildAscContent(QVBoxLayout* layout, QWidget* parent) {
  const IosStoreState& state = *model_.iosState();
  const bool available = keyAvailable();
  if (!available) {
    layout->addWidget(panelNotice("store-state-not-connected", "key.fill", Theme::Tone::critical,
                             localized("App Store Connect isn't connected"),
                             localized("No App Store Connect API key configured. Your AI agent can create one for you. ") +
                                 CredentialCopy::ascKeyInstructions(),
                             connectAscRow(parent), parent));
  }
  if (state.rateLimited && state.nextSyncAt)
    layout->addWidget(new RateLimitBanner(*state.nextSyncAt, "App Store Connect", panelClock(), parent));
  if (state.error && available) layout->addWidget(new SyncErrorBanner(*state.error, true, std::nullopt, parent));
  const bool empty = state.testflightBuilds.empty() && state.appStoreVersions.empty() && !state.error;
  if (model_.iosSyncing()) {
    layout->addWidget(makeSyncingNotice(
        model_.iosAutoRefreshNote().value_or(localized("Fetching TestFlight builds & App Store versions…")), parent));
  } else if (state.fetchedAt && !state.appId && !state.error) {
    layout->addWidget(panelNotice("store-state-no-asc-app", "app.dashed", Theme::Tone::caution,
                             localized("No App Store Connect app yet"),
                             localized("App Store Connect has no app for ") + model_.app().iosBundleId.value_or("") +
                                 localized(" yet. Your AI agent can create it for you — or register the bundle ID, "
                                           "create the app record in App Store Connect → Apps → +, then refresh."),
                             createOnAscRow(parent), parent));
  } else if (empty && !state.fetchedAt) {
    layout->addWidget(panelNotice("store-state-not-synced", "arrow.clockwise.circle", Theme::Tone::neutral,
                             localized("Not synced yet"),
                             localized("No data yet. Click Refresh from ASC to fetch TestFlight builds & App Store "
                                       "versions."),
                             nullptr, parent));
  } else if (empty) {
    layout->addWidget(panelNotice("store-state-nothing-yet", "tray", Theme::Tone::neutral,
                             localized("No builds or versions yet"),
                             localized("No TestFlight builds or App Store versions yet — upload a first build from the "
                                       "Deploy tab, then refresh."),
                             nullptr, parent));
  }
  if (!state.testflightBuilds.empty()) layout->addWidget(makeTestFlightSection(state.testflightBuilds, parent));
  if (!state.appStoreVersions.empty()) layout->addWidget(makeVersionsSection(state.appStoreVersions, parent));
  if (state.screenshotOrder && !state.screenshotOrder->empty())
    layout->addWidget(makeScreenshotOrderSection(*state.screenshotOrder, state.screenshotOrderVerifiedAt, parent));
}

// ---- Action rows ----

QWidget* StoreStatePanel::connectPlayRow(QWidget* parent) {
  QWidget* row = actionRow(parent, 8, true);
  row->layout()->addWidget(
      new AskAgentButton(AskAgentTarget{SetupTask::playKey, std::nullopt, "store-state-play", true},
                         localized("Ask Your Agent"), row));
  auto* chrome = secondaryButton(localized("Set Up in Chrome…"), "store-state-connect-play", row);
  connect(chrome, &QPushButton::clicked, this, [this] {
    if (hooks_.openManualStep) hooks_.openManualStep("playApiAccess", false);
  });
  row->layout()->addWidget(chrome);
  row->layout()->addWidget(
      new OpenCredentialsButton("store-state-play", localized("Open Keys & credentials"), context_.navigation, row));
  return row;
}

QWidget* StoreStatePanel::createOnPlayRow(QWidget* parent) {
  QWidget* row = actionRow(parent, 8, false);
  row->setObjectName(QStringLiteral("store-state-create-on-play-row"));
  row->layout()->addWidget(new AskAgentButton(
      AskAgentTarget{SetupTask::playAppRecord, model_.app(), "store-state-play", true}, localized("Ask Your Agent"), row));
  auto* chrome = secondaryButton(localized("First Upload in Chrome…"), "store-state-create-on-play", row);
  chrome->setToolTip(plainToolTip(localized(
      "Create the app in Play Console and upload its first build — your coding agent can do it in Chrome")));
  connect(chrome, &QPushButton::clicked, this, [this] {
    if (hooks_.openManualStep) hooks_.openManualStep("playCreateApp", true);
  });
  row->layout()->addWidget(chrome);
  static_cast<QHBoxLayout*>(row->layout())->addStretch(1);
  return row;
}

QWidget* StoreStatePanel::connectAscRow(QWidget* parent) {
  QWidget* row = actionRow(parent, 8, true);
  row->layout()->addWidget(new AskAgentButton(AskAgentTarget{SetupTask::ascKey, std::nullopt, "store-state-asc", true},
                                              localized("Ask Your Agent"), row));
  row->layout()->addWidget(
      new OpenCredentialsButton("store-state-asc", localized("Open Keys & credentials"), context_.navigation, row));
  return row;
}

QWidget* StoreStatePanel::createOnAscRow(QWidget* parent) {
  QWidget* row = actionRow(parent, 12, true);
  row->layout()->addWidget(new AskAgentButton(
      AskAgentTarget{SetupTask::iosStoreRecord, model_.app(), "store-state-asc", true}, localized("Ask Your Agent"), row));
  auto* registerBundle = new QPushButton(panelText(localized("Register Bundle ID…")), row);
  registerBundle->setObjectName(QStringLiteral("store-state-register-bundle"));
  registerBundle->setProperty("controlSize", QStringLiteral("small"));
  connect(registerBundle, &QPushButton::clicked, this, [this] {
    if (hooks_.openRegisterBundle) hooks_.openRegisterBundle();
  });
  row->layout()->addWidget(registerBundle);
  auto* link = new QPushButton(panelText(localized("Open App Store Connect")), row);
  link->setObjectName(QStringLiteral("store-state-open-asc"));
  link->setFlat(true);
  link->setCursor(Qt::PointingHandCursor);
  link->setStyleSheet(QStringLiteral("QPushButton { border: none; color: palette(link); }"));
  connect(link, &QPushButton::clicked, this, [this] {
    if (hooks_.openWebPage) hooks_.openWebPage(appStoreConnectApps);
  });
  row->layout()->addWidget(link);
  return row;
}

}  // namespace tw
