#include "Tidewell/Window/Screens/Overview/OverviewTab.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AdaptiveColumns.hpp"
#include "Tidewell/Window/Kit/FlowLayout.hpp"
#include "Tidewell/Window/Kit/Headings.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Competitors/CompetitorsCard.hpp"
#include "Tidewell/Window/Screens/Git/GitStatusViews.hpp"
#include "Tidewell/Window/Screens/Insights/InsightCards.hpp"
#include "Tidewell/Window/Screens/Overview/GlanceTiles.hpp"
#include "Tidewell/Window/Screens/Overview/StoreTargetsRow.hpp"

namespace tw {

namespace {

QString overviewText(const std::string& value) { return QString::fromStdString(value); }
QString overviewLoc(const char* english) { return overviewText(localized(english)); }

bool overviewHas(const AppSummary& app, Platform platform) {
  return std::find(app.platforms.begin(), app.platforms.end(), platform) != app.platforms.end();
}

// A card: the card look around a column of rows.
QFrame* makeCard(const char* identifier, QWidget* parent) {
  auto* card = new QFrame(parent);
  card->setObjectName(QString::fromLatin1(identifier));
  auto* column = new QVBoxLayout(card);
  column->setSpacing(8);
  Theme::applyCardLook(card, 14);
  return card;
}

QVBoxLayout* overviewColumn(QWidget* card) { return static_cast<QVBoxLayout*>(card->layout()); }

PlainLabel* overviewSecondary(const std::string& value, QWidget* parent) {
  auto* label = new PlainLabel(overviewText(value), parent);
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

// A fact line of a card: its name, then its value, plain.
void addFact(QWidget* card, const char* name, const std::string& value) {
  auto* row = new QHBoxLayout();
  auto* key = overviewSecondary(localized(name), card);
  key->setWordWrap(false);
  row->addWidget(key);
  auto* shown = new PlainLabel(overviewText(value), card);
  shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
  shown->setWordWrap(true);
  row->addWidget(shown, 1);
  overviewColumn(card)->addLayout(row);
}

QPushButton* addButton(QWidget* card, QHBoxLayout* row, const char* title, const char* identifier,
                       std::function<void()> action) {
  auto* button = new QPushButton(overviewLoc(title), card);
  button->setObjectName(QString::fromLatin1(identifier));
  QObject::connect(button, &QPushButton::clicked, card, [action = std::move(action)] {
    if (action) action();
  });
  row->addWidget(button);
  return button;
}

// A glance tile: clickable as a whole when it opens something.
class TileCard final : public QFrame {
 public:
  TileCard(const GlanceTile& tile, std::function<void()> action, QWidget* parent)
      : QFrame(parent), action_(std::move(action)) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    Theme::applyCardLook(this, 12);
    layout->addWidget(new CardTitle(tile.title, tile.systemImage, std::nullopt, std::nullopt, this));
    auto* value = new PlainLabel(overviewText(tile.value), this);
    value->setObjectName(QStringLiteral("glance-value"));
    value->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
    layout->addWidget(value);
    auto* detail = overviewSecondary(tile.detail, this);
    detail->setObjectName(QStringLiteral("glance-detail"));
    layout->addWidget(detail);
    if (tile.badge) {
      auto* badge = new StatusBadge(overviewText(*tile.badge), Theme::Tone::info, std::nullopt, this);
      badge->setObjectName(QStringLiteral("glance-badge"));
      layout->addWidget(badge, 0, Qt::AlignLeft);
    }
    if (!tile.help.empty()) setToolTip(plainToolTip(tile.help));
    if (action_) setCursor(Qt::PointingHandCursor);
    setProperty("clickable", static_cast<bool>(action_));
  }
  QVBoxLayout* body() const { return static_cast<QVBoxLayout*>(layout()); }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QFrame::mouseReleaseEvent(event);
    if (action_ && rect().contains(event->position().toPoint())) action_();
  }

 private:
  std::function<void()> action_;
};

QWidget* overviewColumns(double minWidth, int maxColumns, int spacing, bool fillHeight, const std::vector<QWidget*>& cells,
                 QWidget* parent) {
  auto* holder = new QWidget(parent);
  auto* grid = new AdaptiveColumns(minWidth, maxColumns, spacing, holder);
  grid->setCellsFillHeight(fillHeight);
  for (QWidget* cell : cells) {
    cell->setParent(holder);
    grid->addWidget(cell);
  }
  return holder;
}

}  // namespace

OverviewTab::OverviewTab(WindowContext context, Inputs inputs, OverviewActions actions, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), inputs_(std::move(inputs)), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("overview-tab"));
  steps_ = ReleaseStep::steps(inputs_.app, inputs_.targets, inputs_.ascAppId.has_value(), inputs_.access);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("overview-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the columns follow the width
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  auto* canvas = new QWidget(scroll);
  auto* centred = new QHBoxLayout(canvas);
  centred->setContentsMargins(0, 0, 0, 0);
  auto* page = new QWidget(canvas);
  page->setMaximumWidth(1360);
  centred->addWidget(page);
  auto* sections = new QVBoxLayout(page);
  sections->setContentsMargins(24, 24, 24, 32);
  sections->setSpacing(32);

  sections->addWidget(section("overview-section-glance", localized("At a glance"),
                              localized("Where each store stands and what to do next."), glanceSection()));
  sections->addWidget(section(
      "overview-section-performance", localized("Performance"),
      localized("Daily users, retention and earnings — from Google Analytics, AdMob and Play Console."),
      analyticsSection({{"overview-analytics-dau", "Daily active users"},
                        {"overview-analytics-retention", "Retention"},
                        {"overview-analytics-admob", "AdMob revenue"},
                        {"overview-analytics-play", "Play Console"}},
                       1)));
  sections->addWidget(section(
      "overview-section-stability", localized("Stability & competition"),
      localized("Crash reports from Crashlytics, and how rival apps are rating and shipping."),
      analyticsSection({{"overview-analytics-crashes", "Top crashes"}, {"overview-analytics-competitors", "Competitors"}},
                       5)));
  std::string agent = "Claude Code";
  if (const auto config = context_.services->config(); config && config->codingAgent == "codex") agent = "Codex";
  sections->addWidget(section("overview-section-integrations", localized("Integrations"),
                              localized("Optional SDKs wired into the app's code. Each runs a guided setup in the "
                                        "embedded ") + agent + localized(" session."),
                              integrationsSection()));
  sections->addWidget(section(
      "overview-section-release-setup", localized("Release setup"),
      localized("What each store needs before you can deploy: signing, the store record and version details."),
      releaseSetupSection()));
  sections->addWidget(section(
      "overview-section-listing", localized("Store listing & web"),
      localized("What people see: the privacy policy, store languages and the app's landing page."), listingSection()));
  sections->addWidget(section("overview-section-project", localized("Project"),
                              localized("Where the code lives, which stores it ships to, and its git state."),
                              projectSection()));
  sections->addStretch(1);
  scroll->setWidget(canvas);

  stager_ = new QTimer(this);
  stager_->setInterval(20);
  connect(stager_, &QTimer::timeout, this, [this] { advanceStage(); });
}

QWidget* OverviewTab::section(const char* identifier, const std::string& title, const std::string& subtitle,
                              QWidget* content) {
  auto* box = new QWidget(this);
  box->setObjectName(QString::fromLatin1(identifier));
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(16);
  layout->addWidget(new SectionHeading(title, subtitle, nullptr, box));
  content->setParent(box);
  layout->addWidget(content);
  return box;
}

// ---- At a glance ----

QWidget* OverviewTab::glanceSection() {
  auto* box = new QWidget(this);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  std::vector<QWidget*> tiles;
  const auto openStore = [this](std::optional<Platform> store) -> std::function<void()> {
    if (!store) return {};
    return [this, store] {
      if (actions_.openTab) actions_.openTab(DetailTab::storeState, store);
    };
  };
  if (storeTargetsInclude(inputs_.targets, Platform::android)) {
    const GlanceTile tile = GlanceTiles::googlePlay(inputs_.app);
    auto* card = new TileCard(tile, openStore(tile.opens), box);
    card->setObjectName(QStringLiteral("overview-glance-play"));
    tiles.push_back(card);
  }
  if (storeTargetsInclude(inputs_.targets, Platform::ios)) {
    const GlanceTile tile = GlanceTiles::appStore(inputs_.app);
    auto* card = new TileCard(tile, openStore(tile.opens), box);
    card->setObjectName(QStringLiteral("overview-glance-app-store"));
    tiles.push_back(card);
  }
  auto* readiness = new TileCard(GlanceTiles::readiness(steps_), {}, box);
  readiness->setObjectName(QStringLiteral("overview-glance-readiness"));
  const auto [done, total] = GlanceTiles::progress(steps_);
  auto* bar = new QProgressBar(readiness);
  bar->setObjectName(QStringLiteral("overview-readiness-bar"));
  bar->setRange(0, total);
  bar->setValue(done);
  bar->setTextVisible(false);
  bar->setFixedHeight(6);
  const bool complete = std::all_of(steps_.begin(), steps_.end(), [](const ReleaseStep& s) { return s.done; });
  bar->setProperty("complete", complete);
  bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 3px; background: rgba(127,127,127,0.18); }"
                                    "QProgressBar::chunk { border-radius: 3px; background: %1; }")
                         .arg(complete ? QStringLiteral("#34c759") : Theme::cssColor(palette().color(QPalette::Highlight))));
  readiness->body()->addWidget(bar);
  tiles.push_back(readiness);
  GlanceTile git{localized("Git"), "arrow.triangle.branch", localized("Open the Git tab"),
                 localized("Branch, changes and history of the project."), std::nullopt,
                 localized("Open the Git tab"), std::nullopt};
  auto* gitTile = new TileCard(git, [this] {
    if (actions_.openTab) actions_.openTab(DetailTab::git, std::nullopt);
  }, box);
  gitTile->setObjectName(QStringLiteral("overview-glance-git"));
  tiles.push_back(gitTile);
  layout->addWidget(overviewColumns(220, 4, 12, true, tiles, box));
  layout->addWidget(nextStepsCard());
  return box;
}

QWidget* OverviewTab::nextStepsCard() {
  QFrame* card = makeCard("overview-next-steps", this);
  overviewColumn(card)->addWidget(new CardTitle(localized("Next steps"), "list.bullet", std::nullopt, std::nullopt, card));
  const auto open = ReleaseStep::openSteps(steps_);
  if (open.empty()) {
    overviewColumn(card)->addWidget(overviewSecondary(localized("Every release step is done. Deploy from the Deploy tab."), card));
  }
  int index = 0;
  for (const ReleaseStep& step : open) {
    auto* row = new QHBoxLayout();
    auto* texts = new QVBoxLayout();
    auto* title = new PlainLabel(overviewText(step.title), card);
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    texts->addWidget(title);
    if (!step.detail.empty()) texts->addWidget(overviewSecondary(step.detail, card));
    row->addLayout(texts, 1);
    if (step.blocking) row->addWidget(new StatusBadge(overviewLoc("Blocks upload"), Theme::Tone::critical, std::nullopt, card));
    auto* button = new QPushButton(overviewLoc("Open"), card);
    button->setObjectName(QStringLiteral("overview-step-") + overviewText(std::string(ReleaseSteps::toString(step.kind))));
    connect(button, &QPushButton::clicked, this, [this, action = step.action] { perform(action); });
    row->addWidget(button);
    overviewColumn(card)->addLayout(row);
    ++index;
  }
  auto* footer = new QHBoxLayout();
  footer->addStretch(1);
  addButton(card, footer, "Open Deploy", "overview-open-deploy", [this] {
    if (actions_.openTab) actions_.openTab(DetailTab::deploy, std::nullopt);
  });
  overviewColumn(card)->addLayout(footer);
  return card;
}

void OverviewTab::perform(const ReleaseStep::Action& action) {
  using Kind = ReleaseStep::ActionKind;
  const auto call = [](const std::function<void()>& callback) {
    if (callback) callback();
  };
  switch (action.kind) {
    case Kind::questionnaires:
      if (actions_.openTab) actions_.openTab(DetailTab::questionnaires, action.platform);
      break;
    case Kind::manual:
      if (actions_.manualStep) actions_.manualStep(action.manualStep);
      break;
    case Kind::wireAndroidSigning: call(actions_.wireAndroidSigning); break;
    case Kind::wireIosSigning: call(actions_.wireIosSigning); break;
    case Kind::shipToIos: call(actions_.shipToIos); break;
    case Kind::registerAsc: call(actions_.registerAsc); break;
    case Kind::metadata:
      if (actions_.openTab) actions_.openTab(DetailTab::metadata, std::nullopt);
      break;
    case Kind::revealProject: revealProject(); break;
  }
}

void OverviewTab::revealProject() {
  OffGuiRunner::shared().post([services = context_.services, path = inputs_.app.path](std::stop_token) {
    services->revealInFinder(path);  // reports its own failure as a toast
  });
}

// ---- Performance; Stability & competition ----

// Each analytics card keeps its place from the first frame and gets its content at its stage.
// A card that is not in the window yet keeps a slot that says what it will hold.
QWidget* OverviewTab::analyticsSection(const std::vector<std::pair<const char*, const char*>>& cards, int firstStage) {
  std::vector<QWidget*> cells;
  int stage = firstStage;
  for (const auto& [identifier, title] : cards) {
    QWidget* insight = std::string_view(identifier) == "overview-analytics-competitors"
                           ? makeCompetitorsCard(context_, inputs_.app, this)
                           : makeOverviewInsightCard(identifier, context_, inputs_.app, this);
    if (insight) {
      auto* place = new QWidget(this);
      place->setObjectName(QString::fromLatin1(identifier));
      auto* fill = new QVBoxLayout(place);
      fill->setContentsMargins(0, 0, 0, 0);
      fill->addWidget(insight);
      insight->setVisible(false);
      place->setProperty("stage", stage++);
      staged_.push_back(insight);
      cells.push_back(place);
      continue;
    }
    QFrame* card = makeCard(identifier, this);
    overviewColumn(card)->addWidget(new CardTitle(localized(title), "chart.line.uptrend.xyaxis", std::nullopt, std::nullopt, card));
    auto* note = overviewSecondary(localized("This card is not in the window yet. Its figures come from the store and "
                                     "analytics services once it is."),
                           card);
    note->setObjectName(QStringLiteral("overview-analytics-note"));
    note->setVisible(false);
    overviewColumn(card)->addWidget(note);
    card->setProperty("stage", stage++);
    staged_.push_back(note);
    cells.push_back(card);
  }
  return overviewColumns(320, 2, 16, true, cells, this);
}

void OverviewTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (stage_ < lastStage) stager_->start();
}

void OverviewTab::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  stager_->stop();  // counting goes on from here when the tab shows again
}

void OverviewTab::advanceStage() {
  if (stage_ >= lastStage) {
    stager_->stop();
    return;
  }
  ++stage_;
  for (QWidget* note : staged_) {
    if (note->parentWidget()->property("stage").toInt() <= stage_) note->setVisible(true);
  }
}

// ---- Integrations ----

QWidget* OverviewTab::integrationsSection() {
  QFrame* card = makeCard("overview-integrations", this);
  const auto& health = inputs_.app.health;
  struct Row {
    const char* identifier;
    const char* title;
    const char* detail;
    bool wired;
    std::function<void()> action;
  };
  const std::vector<Row> rows = {
      {"overview-integration-firebase", "Firebase", "Analytics, Crashlytics and App Check.",
       health.android.firebase || health.ios.firebase, actions_.firebase},
      {"overview-integration-admob", "AdMob", "Ads and their revenue.", health.android.admob || health.ios.admob,
       actions_.admobFull},
      {"overview-integration-review-prompt", "In-app review prompt", "Asks happy users for a store rating.", false,
       actions_.reviewPrompt},
  };
  for (const Row& entry : rows) {
    auto* row = new QHBoxLayout();
    auto* texts = new QVBoxLayout();
    texts->addWidget(new PlainLabel(overviewLoc(entry.title), card));
    texts->addWidget(overviewSecondary(localized(entry.detail), card));
    row->addLayout(texts, 1);
    if (entry.wired) row->addWidget(new StatusBadge(overviewLoc("Wired"), Theme::Tone::positive, std::nullopt, card));
    addButton(card, row, entry.wired ? "Open…" : "Set up…", entry.identifier, entry.action);
    overviewColumn(card)->addLayout(row);
  }
  return card;
}

// ---- Release setup ----

QWidget* OverviewTab::releaseSetupSection() {
  std::vector<QWidget*> cards;
  const AppSummary& app = inputs_.app;
  if (storeTargetsInclude(inputs_.targets, Platform::android)) {
    QFrame* card = makeCard("overview-play-card", this);
    overviewColumn(card)->addWidget(new CardTitle(localized("Google Play"), "play.fill", std::nullopt, std::nullopt, card));
    addFact(card, "Package", app.androidApplicationId.value_or(localized("none")));
    addFact(card, "Signing", app.health.android.signing ? localized("Release signing wired") : localized("Not wired"));
    addFact(card, "fastlane", app.health.android.fastlane ? localized("Set up") : localized("Not set up"));
    addFact(card, "Play access", inputs_.access.playKeyConfigured ? localized("Service-account key configured")
                                                                  : localized("No service-account key"));
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    addButton(card, row, "Wire Signing…", "overview-wire-android-signing", actions_.wireAndroidSigning);
    overviewColumn(card)->addLayout(row);
    cards.push_back(card);
  }
  if (storeTargetsInclude(inputs_.targets, Platform::ios)) {
    QFrame* card = makeCard("overview-app-store-card", this);
    overviewColumn(card)->addWidget(new CardTitle(localized("App Store"), "apple.logo", std::nullopt, std::nullopt, card));
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    if (!overviewHas(app, Platform::ios)) {
      overviewColumn(card)->addWidget(overviewSecondary(localized("This project has no iOS app yet."), card));
      addButton(card, row, "Ship to iOS…", "overview-ship-to-ios", actions_.shipToIos);
    } else {
      addFact(card, "Bundle ID", app.iosBundleId.value_or(localized("none")));
      addFact(card, "App Store Connect id", inputs_.ascAppId.value_or(localized("not known yet")));
      addFact(card, "Signing", app.health.ios.signing ? localized("Set up") : localized("Not set up"));
      // Four actions wrap onto a second line in a narrow column.
      auto* actions = new QWidget(card);
      auto* flow = new FlowLayout(8, 8, actions);
      for (const auto& [title, identifier, action] :
           std::vector<std::tuple<const char*, const char*, std::function<void()>>>{
               {"Audit…", "overview-audit-ios", actions_.auditIos},
               {"Register Bundle…", "overview-register-asc", actions_.registerAsc},
               {"Sync from App Store Connect", "overview-sync-asc", actions_.syncAsc},
               {"Wire Signing…", "overview-wire-ios-signing", actions_.wireIosSigning}}) {
        auto* button = new QPushButton(overviewLoc(title), actions);
        button->setObjectName(QString::fromLatin1(identifier));
        connect(button, &QPushButton::clicked, this, [call = action] {
          if (call) call();
        });
        flow->addWidget(button);
      }
      overviewColumn(card)->addWidget(actions);
    }
    overviewColumn(card)->addLayout(row);
    cards.push_back(card);
  }
  return overviewColumns(460, 2, 16, false, cards, this);
}

// ---- Store listing & web ----

QWidget* OverviewTab::listingSection() {
  const AppSummary& app = inputs_.app;
  QFrame* listing = makeCard("overview-listing-card", this);
  overviewColumn(listing)->addWidget(new CardTitle(localized("Listing"), "text.alignleft", std::nullopt, std::nullopt, listing));
  addFact(listing, "Privacy policy", app.privacyPolicyUrl.value_or(localized("none yet")));
  std::string locales;
  for (const auto& locale : app.locales) locales += (locales.empty() ? "" : ", ") + locale;
  addFact(listing, "Languages", locales.empty() ? localized("none yet") : locales);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  addButton(listing, row, "Open Metadata", "overview-open-metadata", [this] {
    if (actions_.openTab) actions_.openTab(DetailTab::metadata, std::nullopt);
  });
  overviewColumn(listing)->addLayout(row);

  QFrame* landing = makeCard("overview-landing-card", this);
  overviewColumn(landing)->addWidget(new CardTitle(localized("Landing page"), "globe", std::nullopt, std::nullopt, landing));
  overviewColumn(landing)->addWidget(overviewSecondary(
      localized("The state of the app's page on GitHub Pages shows here once the landing page card is in the window."),
      landing));
  return overviewColumns(420, 2, 16, true, {listing, landing}, this);
}

// ---- Project ----

QWidget* OverviewTab::projectSection() {
  const AppSummary& app = inputs_.app;
  QFrame* project = makeCard("overview-project-card", this);
  overviewColumn(project)->addWidget(new CardTitle(localized("Project"), "folder", std::nullopt, std::nullopt, project));
  addFact(project, "Folder", app.path);
  addFact(project, "Id", app.id);
  if (app.rootLabel) addFact(project, "Root", *app.rootLabel);
  overviewColumn(project)->addWidget(new StoreTargetsRow(context_, app.id, inputs_.targets, project));
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  addButton(project, row, "Show in Files", "overview-reveal-project", [this] { revealProject(); });
  overviewColumn(project)->addLayout(row);

  auto* git = new GitStatusCard(context_, app.path, [this] {
    if (actions_.openTab) actions_.openTab(DetailTab::git, std::nullopt);
  }, this);
  return overviewColumns(420, 2, 16, true, {project, git}, this);
}

}  // namespace tw
