#include "Tidewell/Window/Screens/Agents/AgentActivityScreen.hpp"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "agent-protocol/catalogue/CommandCatalog.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWDomain/Onboarding/AgentSurfaceDoctor.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/ConfirmDialog.hpp"
#include "Tidewell/Window/Kit/Controls/MenuPicker.hpp"
#include "Tidewell/Window/Kit/Controls/SegmentedPicker.hpp"
#include "Tidewell/Window/Kit/Controls/ToggleStyles.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/Headings.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Agents/AgentActivityFeed.hpp"
#include "Tidewell/Window/Screens/Agents/AgentActivityModel.hpp"
#include "Tidewell/Window/Screens/Agents/AgentGraphView.hpp"
#include "Tidewell/Window/Screens/Agents/AgentOverviewSummary.hpp"
#include "Tidewell/Window/Screens/Agents/AgentOverviewText.hpp"
#include "Tidewell/Window/Screens/Agents/AgentActivityRows.hpp"
#include "Tidewell/Window/Screens/Agents/AgentBurstText.hpp"
#include "Tidewell/Window/Screens/Agents/AgentRowList.hpp"
#include "Tidewell/Window/Screens/Agents/AgentToolTable.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"

namespace tw {

namespace {

using Tab = AgentActivityModel::Tab;
using Section = AgentActivityModel::Section;

QString text(const std::string& value) { return QString::fromStdString(value); }
QString l10n(const char* english) { return text(localized(english)); }

QString capitalised(QString value) {
  if (!value.isEmpty()) value[0] = value[0].toUpper();
  return value;
}

PlainLabel* secondaryLabel(const QString& value, QWidget* parent) {
  auto* label = new PlainLabel(value, parent);
  label->setFont(Theme::calloutFont());
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

// A section's title with an optional count badge, and its subtitle under it.
QWidget* sectionHeader(const QString& title, const QString& subtitle, StatusBadge** count, QWidget* parent) {
  auto* header = new QWidget(parent);
  auto* layout = new QVBoxLayout(header);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  auto* titleLabel = new PlainLabel(title, header);
  titleLabel->setFont(Theme::sectionTitleFont());
  titleLabel->setAccessibleDescription(QStringLiteral("heading"));
  row->addWidget(titleLabel);
  if (count) {
    *count = new StatusBadge(QStringLiteral("0"), Theme::Tone::neutral, std::nullopt, header);
    row->addWidget(*count);
  }
  row->addStretch(1);
  layout->addLayout(row);
  layout->addWidget(secondaryLabel(subtitle, header));
  return header;
}

QWidget* card(QWidget* parent) {
  auto* box = new QFrame(parent);
  Theme::applyCardLook(box, 8);
  return box;
}

// A search field whose Escape empties it.
class SearchField final : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) {
      if (!text().isEmpty()) clear();
      event->accept();
      return;
    }
    QLineEdit::keyPressEvent(event);
  }
};

// Swaps the notice in a holder only when what it says changes.
void showNotice(QVBoxLayout* holder, std::string& shownKey, const std::string& key, const char* symbol,
                const std::string& title, QWidget* action = nullptr) {
  if (shownKey == key) return;
  shownKey = key;
  while (auto* item = holder->takeAt(0)) {
    if (auto* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  if (key.empty()) {
    delete action;
    return;
  }
  holder->addWidget(new InlineNotice(symbol, Theme::Tone::neutral, title, std::nullopt, action));
}

QString probeMark(const std::string& status) {
  if (status == "ok") return QStringLiteral("\u2713");
  if (status == "warn") return QStringLiteral("!");
  if (status == "fail") return QStringLiteral("\u2717");
  return QStringLiteral("\u2013");
}

}  // namespace

AgentActivityScreen::AgentActivityScreen(WindowContext context, QWidget* parent)
    : QWidget(parent),
      context_(std::move(context)),
      model_(std::make_unique<AgentActivityModel>(Tab::overview)),
      feed_(new AgentActivityFeed(*model_, context_.services, this)),
      home_(TWConfig::homeDirectory()) {
  setObjectName(QStringLiteral("agent-activity-screen"));
  setWindowTitle(l10n("Agents"));
  // One 1 s ticker for the elapsed times of calls in flight, one 30 s ticker for uptimes and ages;
  // neither does anything while the screen is hidden or, for the fast one, nothing runs.
  auto* secondTicker = new QTimer(this);
  secondTicker->setObjectName(QStringLiteral("agent-activity-second-ticker"));
  connect(secondTicker, &QTimer::timeout, this, [this] {
    if (isVisible() && !model_->inflightCalls().empty()) scheduleRefresh();
  });
  secondTicker->start(1000);
  auto* slowTicker = new QTimer(this);
  connect(slowTicker, &QTimer::timeout, this, [this] {
    if (isVisible()) scheduleRefresh();
  });
  slowTicker->start(30000);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  buildHeader(layout);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  layout->addWidget(divider);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("agent-activity-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  auto* contentLayout = new QVBoxLayout(content);
  contentLayout->setContentsMargins(24, 24, 24, 32);
  contentLayout->setSpacing(32);

  skeleton_ = new QWidget(content);
  skeleton_->setObjectName(QStringLiteral("agent-activity-skeleton"));
  {
    auto* skeletonLayout = new QVBoxLayout(skeleton_);
    skeletonLayout->setContentsMargins(0, 0, 0, 0);
    skeletonLayout->setSpacing(12);
    skeletonLayout->addWidget(makeSkeletonBar(180, 20, skeleton_));
    for (int row = 0; row < 5; ++row) skeletonLayout->addWidget(makeSkeletonBar(640, 36, skeleton_));
    applySkeletonLook(skeleton_, l10n("Loading agent activity"));
  }
  contentLayout->addWidget(skeleton_);

  body_ = new QWidget(content);
  auto* bodyLayout = new QVBoxLayout(body_);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(32);
  auto* bursts = new QWidget(body_);
  bursts->setObjectName(QStringLiteral("agent-activity-bursts"));
  burstsLayout_ = new QVBoxLayout(bursts);
  burstsLayout_->setContentsMargins(0, 0, 0, 0);
  burstsLayout_->setSpacing(8);
  bodyLayout->addWidget(bursts);
  overviewPage_ = buildOverviewPage();
  activityPage_ = buildActivityPage();
  bodyLayout->addWidget(overviewPage_);
  bodyLayout->addWidget(activityPage_);
  contentLayout->addWidget(body_);
  contentLayout->addStretch(1);
  content->setMaximumWidth(1360 + 48);
  scroll->setWidget(content);
  layout->addWidget(scroll, 1);

  model_->setObserver([this](AgentActivityModel::Field field) {
    if (field == AgentActivityModel::Field::confirmClear) {
      if (model_->confirmClear()) showClearDialog();
      return;
    }
    scheduleRefresh();
  });
  refresh();
  feed_->start();
}

AgentActivityScreen::~AgentActivityScreen() {
  // The feed's thread and deliveries end before the model they write goes away.
  delete feed_;
  feed_ = nullptr;
}

// ---- header ----

void AgentActivityScreen::buildHeader(QVBoxLayout* layout) {
  auto* header = new QWidget(this);
  auto* headerLayout = new QVBoxLayout(header);
  headerLayout->setContentsMargins(24, 16, 24, 12);
  headerLayout->setSpacing(12);

  auto* first = new QHBoxLayout();
  first->setSpacing(16);
  auto* titles = new QVBoxLayout();
  titles->setSpacing(4);
  auto* title = new PlainLabel(l10n("Agent activity"), header);
  title->setObjectName(QStringLiteral("agent-activity-title"));
  title->setFont(Theme::screenTitleFont());
  titles->addWidget(title);
  titles->addWidget(secondaryLabel(l10n("What Claude Code and Codex do through Tidewell: who is connected, which "
                                        "tools they call, and how each call ended."),
                                   header));
  first->addLayout(titles, 1);
  first->addSpacing(12);
  clearButton_ = new QPushButton(l10n("Clear history…"), header);
  clearButton_->setObjectName(QStringLiteral("agent-activity-clear-history"));
  clearButton_->setToolTip(plainToolTip(localized("Forget retained calls, closed connections and per-tool counters")));
  Theme::styleButton(clearButton_, Theme::ButtonKind::secondary);
  connect(clearButton_, &QPushButton::clicked, this, [this] { model_->setConfirmClear(true); });
  first->addWidget(clearButton_, 0, Qt::AlignTop);
  headerLayout->addLayout(first);

  auto* second = new QHBoxLayout();
  second->setSpacing(12);
  viewPicker_ = new SegmentedPicker(
      l10n("View"),
      Binding<QVariant>{[this] { return QVariant(model_->tab() == Tab::overview ? 0 : 1); },
                        [this](const QVariant& value) { model_->setTab(value.toInt() == 0 ? Tab::overview : Tab::activity); }},
      {{text(AgentActivityModel::title(Tab::overview)), 0}, {text(AgentActivityModel::title(Tab::activity)), 1}}, header);
  viewPicker_->setObjectName(QStringLiteral("agent-activity-view"));
  viewPicker_->titleLabel()->hide();
  viewPicker_->setMinimumWidth(200);
  viewPicker_->setAccessibleName(l10n("Overview or activity"));
  second->addWidget(viewPicker_);

  gatewaySkeleton_ = makeSkeletonPill(96, 18, header);
  applySkeletonLook(gatewaySkeleton_, l10n("Checking the gateway"));
  gatewayBadge_ = new StatusBadge(QString(), Theme::Tone::neutral, std::nullopt, header);
  gatewayBadge_->setObjectName(QStringLiteral("agent-activity-gateway"));
  second->addWidget(gatewaySkeleton_);
  second->addWidget(gatewayBadge_);

  countsSkeleton_ = new QWidget(header);
  {
    auto* pills = new QHBoxLayout(countsSkeleton_);
    pills->setContentsMargins(0, 0, 0, 0);
    pills->setSpacing(8);
    for (int width : {84, 84, 78}) pills->addWidget(makeSkeletonPill(width, 18, countsSkeleton_));
    applySkeletonLook(countsSkeleton_, l10n("Loading agent activity counts"));
  }
  countsSkeleton_->setObjectName(QStringLiteral("agent-activity-counts-loading"));
  second->addWidget(countsSkeleton_);
  connectedBadge_ = new StatusBadge(QString(), Theme::Tone::neutral, std::nullopt, header);
  connectedBadge_->setObjectName(QStringLiteral("agent-activity-connected"));
  inflightBadge_ = new StatusBadge(QString(), Theme::Tone::neutral, std::nullopt, header);
  inflightBadge_->setObjectName(QStringLiteral("agent-activity-inflight"));
  retainedBadge_ = new StatusBadge(QString(), Theme::Tone::neutral, std::nullopt, header);
  retainedBadge_->setObjectName(QStringLiteral("agent-activity-retained"));
  for (auto* badge : {connectedBadge_, inflightBadge_, retainedBadge_}) second->addWidget(badge);
  second->addStretch(1);
  showClosed_ = new TWCheckbox(l10n("Show closed"), header);
  showClosed_->setObjectName(QStringLiteral("agent-activity-show-closed"));
  showClosed_->setCheckable(true);
  connect(showClosed_, &QAbstractButton::toggled, this, [this](bool on) { model_->setShowClosed(on); });
  second->addWidget(showClosed_);
  headerLayout->addLayout(second);
  layout->addWidget(header);
}

void AgentActivityScreen::refreshHeader() {
  const auto& model = *model_;
  clearButton_->setEnabled(model.canClearHistory());
  viewPicker_->refresh();
  gatewaySkeleton_->setVisible(!model.gatewayKnown());
  gatewayBadge_->setVisible(model.gatewayKnown());
  if (model.gatewayLive()) {
    gatewayBadge_->setContent(capitalised(l10n("gateway live")), Theme::Tone::positive, "checkmark.circle.fill");
  } else {
    gatewayBadge_->setContent(capitalised(l10n("gateway down")), Theme::Tone::critical, "xmark.octagon.fill");
  }
  const bool loaded = model.snapshot().has_value();
  countsSkeleton_->setVisible(!loaded);
  for (auto* badge : {connectedBadge_, inflightBadge_, retainedBadge_}) badge->setVisible(loaded);
  if (loaded) {
    const long long connected = model.connectedCount();
    const long long inflight = static_cast<long long>(model.inflightCalls().size());
    connectedBadge_->setContent(text(localizedFormat("%lld connected", {connected})),
                                connected <= 0 ? Theme::Tone::neutral : Theme::Tone::positive);
    inflightBadge_->setContent(text(localizedFormat("%lld in flight", {inflight})),
                               inflight == 0 ? Theme::Tone::neutral : Theme::Tone::info);
    retainedBadge_->setContent(text(localizedFormat("%lld retained", {static_cast<long long>(model.retainedCount())})),
                               Theme::Tone::neutral);
  }
  showClosed_->setVisible(model.tab() == Tab::activity);
  if (showClosed_->isChecked() != model.showClosed()) {
    const QSignalBlocker blocker(showClosed_);
    showClosed_->setChecked(model.showClosed());
  }
}

// ---- refresh ----

void AgentActivityScreen::scheduleRefresh() {
  if (refreshPending_) return;
  refreshPending_ = true;
  QTimer::singleShot(0, this, [this] {
    refreshPending_ = false;
    refresh();
  });
}

void AgentActivityScreen::refresh() {
  refreshHeader();
  const bool loaded = model_->snapshot().has_value();
  skeleton_->setVisible(!loaded);
  body_->setVisible(loaded);
  if (!loaded) return;
  refreshBursts();
  const bool overview = model_->tab() == Tab::overview;
  overviewPage_->setVisible(overview);
  activityPage_->setVisible(!overview);
  if (overview) {
    refreshOverview();
  } else {
    refreshActivity();
  }
}

void AgentActivityScreen::refreshBursts() {
  const auto& bursts = model_->presence().bursts;
  // Rebuilt only when the bursts themselves change: a handful of notices at most.
  QStringList shown;
  for (const auto& burst : bursts) shown << text(burst.id + "#" + AgentBurstText::title(burst, home_));
  const QString key = shown.join(QLatin1Char('\n'));
  auto* holder = burstsLayout_->parentWidget();
  holder->setVisible(!bursts.empty());
  if (holder->property("burstKey").toString() == key && burstsLayout_->count() == static_cast<int>(bursts.size())) {
    return;
  }
  holder->setProperty("burstKey", key);
  while (auto* item = burstsLayout_->takeAt(0)) {
    if (auto* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  for (const auto& burst : bursts) {
    auto* action = new QPushButton(l10n("Show Calls"));
    action->setObjectName(text("agent-activity-burst-calls-" + AXID::slug(burst.id)));
    action->setToolTip(plainToolTip(localized("Show this caller's calls of this tool in History")));
    action->setAccessibleName(text(localized("Show the calls of ") + burst.tool + localized(" by ") + burst.title));
    connect(action, &QPushButton::clicked, this,
            [this, origin = burst.origin, tool = burst.tool] { model_->showCalls(origin, tool); });
    burstsLayout_->addWidget(new InlineNotice("arrow.triangle.2.circlepath", Theme::Tone::caution,
                                              AgentBurstText::title(burst, home_), AgentBurstText::detail(burst),
                                              action));
  }
}

std::string AgentActivityScreen::appName(const std::string& appID) const {
  if (auto scan = context_.services->scan()) {
    for (const auto& app : scan->apps) {
      if (app.id == appID) return app.name;
    }
  }
  return appID;
}

// ---- overview ----

QWidget* AgentActivityScreen::buildOverviewPage() {
  auto* page = new QWidget(body_);
  page->setObjectName(QStringLiteral("agent-activity-overview"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(32);

  auto* cards = new QHBoxLayout();
  cards->setSpacing(16);
  auto* gateway = card(page);
  gateway->setObjectName(QStringLiteral("agent-activity-gateway-card"));
  {
    auto* column = new QVBoxLayout(gateway);
    column->addWidget(new CardTitle(localized("Gateway"), "antenna.radiowaves.left.and.right", std::nullopt, std::nullopt, gateway));
    gatewayStatus_ = new PlainLabel(gateway);
    gatewayStatus_->setObjectName(QStringLiteral("agent-activity-gateway-status"));
    gatewayFacts_ = secondaryLabel(QString(), gateway);
    gatewayFacts_->setObjectName(QStringLiteral("agent-activity-gateway-facts"));
    gatewayErrorLabel_ = new PlainLabel(gateway);
    gatewayErrorLabel_->setObjectName(QStringLiteral("agent-activity-gateway-error"));
    gatewayErrorLabel_->setWordWrap(true);
    gatewayErrorLabel_->setFont(Theme::calloutFont());
    gatewayErrorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    gatewayErrorLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::toneColor(Theme::Tone::critical))));
    gatewayDoctorRow_ = new QWidget(gateway);
    {
      auto* row = new QHBoxLayout(gatewayDoctorRow_);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(8);
      auto* hint = secondaryLabel(text(localized("Doctor \u2192 Agent access lists the fix.")), gatewayDoctorRow_);
      row->addWidget(hint);
      auto* openDoctor = new QPushButton(text(localized("Open Doctor")), gatewayDoctorRow_);
      openDoctor->setObjectName(QStringLiteral("agent-activity-open-doctor"));
      connect(openDoctor, &QPushButton::clicked, this, [this] {
        if (context_.navigation)
          context_.navigation->navigate(NavigationModel::Route::of(NavigationModel::Route::Kind::doctor));
      });
      row->addWidget(openDoctor);
      row->addStretch(1);
    }
    column->addWidget(gatewayStatus_);
    column->addWidget(gatewayErrorLabel_);
    column->addWidget(gatewayDoctorRow_);
    column->addWidget(gatewayFacts_);
    column->addStretch(1);
  }
  auto* clients = card(page);
  {
    auto* column = new QVBoxLayout(clients);
    column->addWidget(new CardTitle(localized("Clients"), "person.2.fill", std::nullopt, std::nullopt, clients));
    clientsLabel_ = secondaryLabel(QString(), clients);
    clientsLabel_->setObjectName(QStringLiteral("agent-activity-clients"));
    column->addWidget(clientsLabel_);
    column->addStretch(1);
  }
  auto* access = card(page);
  {
    auto* column = new QVBoxLayout(access);
    column->addWidget(new CardTitle(localized("Access"), "lock.open.fill", std::nullopt, std::nullopt, access));
    accessHeadline_ = new PlainLabel(access);
    accessHeadline_->setObjectName(QStringLiteral("agent-activity-access-headline"));
    column->addWidget(accessHeadline_);
    accessFacts_ = secondaryLabel(QString(), access);
    accessFacts_->setObjectName(QStringLiteral("agent-activity-access-facts"));
    column->addWidget(accessFacts_);
    auto* probes = new QWidget(access);
    probes->setObjectName(QStringLiteral("agent-activity-probes"));
    probesLayout_ = new QVBoxLayout(probes);
    probesLayout_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(probes);
    auto* buttons = new QHBoxLayout();
    recheckButton_ = new QPushButton(l10n("Re-check"), access);
    recheckButton_->setObjectName(QStringLiteral("agent-activity-recheck"));
    connect(recheckButton_, &QPushButton::clicked, this, [this] { feed_->checkProbes(); });
    auto* settings = new QPushButton(l10n("Settings…"), access);
    settings->setObjectName(QStringLiteral("agent-activity-open-settings"));
    settings->setToolTip(plainToolTip(localized("Settings → Agent access: guardrails, helper install, registration commands")));
    connect(settings, &QPushButton::clicked, this, [this] { openAgentSettings(); });
    buttons->addWidget(recheckButton_);
    buttons->addWidget(settings);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
  }
  cards->addWidget(gateway, 1);
  cards->addWidget(clients, 1);
  cards->addWidget(access, 1);
  layout->addLayout(cards);

  auto* graph = new QWidget(page);
  {
    auto* column = new QVBoxLayout(graph);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(sectionHeader(l10n("Live graph"),
                                    l10n("clients ── gateway ── tools · a call in flight lights its path · click a "
                                         "node to filter Activity"),
                                    nullptr, graph));
    graph_ = new AgentGraphView(graph);
    graph_->onSelectClient = [this](const AgentGraphLayout::ClientNode& node) { model_->showCalls(node.origin, std::nullopt); };
    graph_->onSelectTool = [this](const AgentGraphLayout::ToolNode& node) { model_->showCalls(node.id); };
    column->addWidget(graph_);
  }
  layout->addWidget(graph);

  auto* inflight = new QWidget(page);
  {
    auto* column = new QVBoxLayout(inflight);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(sectionHeader(l10n("In flight"), l10n("Tool calls running right now."), &inflightCount_, inflight));
    inflightList_ = new AgentRowList(QStringLiteral("agent-activity-inflight-list"), inflight);
    auto* box = card(inflight);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->addWidget(inflightList_);
    column->addWidget(box);
    inflightList_->setProperty("card", QVariant::fromValue<QObject*>(box));
    inflightEmpty_ = new InlineNotice("tray", Theme::Tone::neutral, localized("No tool call is running right now."));
    inflightEmpty_->setObjectName(QStringLiteral("agent-activity-inflight-empty"));
    column->addWidget(inflightEmpty_);
  }
  layout->addWidget(inflight);
  return page;
}

void AgentActivityScreen::refreshOverview() {
  const auto& model = *model_;
  const auto now = std::chrono::system_clock::now();
  graph_->setInputs(model.snapshot().value_or(ToolActivityLog::Snapshot{}), model.presence(),
                    static_cast<std::int64_t>(model.inflightCalls().size()),
                    model.gatewayStats() && model.gatewayStats()->listening);
  const auto& stats = model.gatewayStats();
  const bool live = stats && stats->listening;
  gatewayStatus_->setText(live ? l10n("Live") : l10n("Not running"));
  AgentOverviewText::GatewayFacts facts;
  facts.stats = stats;
  facts.socketPath = model.socketPath();
  facts.home = home_;
  facts.now = now;
  if (context_.services) facts.bundleVersion = context_.services->bundleVersion();
  facts.catalogHash = CommandCatalog::catalogHash();
  gatewayFacts_->setText(text(AgentOverviewText::joined(AgentOverviewText::gatewayRows(facts, [](Instant when) {
    return QDateTime::fromSecsSinceEpoch(std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count())
        .toString(QStringLiteral("HH:mm"))
        .toStdString();
  }))));
  const bool failed = !live && model.gatewayError().has_value();
  gatewayErrorLabel_->setVisible(failed);
  gatewayErrorLabel_->setText(text(model.gatewayError().value_or("")));
  gatewayDoctorRow_->setVisible(failed);

  const auto summary = AgentOverviewSummary::make(model.snapshot(), model.presence(),
                                                  static_cast<std::int64_t>(model.inflightCalls().size()));
  std::string clients = std::to_string(summary.connected) + " " + localized("connected");
  if (summary.inflight > 0) clients += " · " + std::to_string(summary.inflight) + localized(" in flight");
  const auto clientRows = AgentOverviewText::clientRows(summary);
  clients += "\n" + (clientRows.empty() ? localized("Nothing is connected right now. A Claude Code or Codex session "
                                                     "shows up here on its first tool call.")
                                         : AgentOverviewText::joined(clientRows));
  clients += "\n\n" + AgentOverviewText::joined(AgentOverviewText::totalsRows(summary));
  clientsLabel_->setText(text(clients));

  const auto config = context_.services ? context_.services->config() : std::nullopt;
  const TWConfig::Agent agent = config ? config->effectiveAgent() : TWConfig::Agent{};
  accessHeadline_->setText(text(AgentOverviewText::accessHeadline(agent.enabled)));
  accessFacts_->setText(text(AgentOverviewText::joined(AgentOverviewText::accessRows(agent))));

  while (auto* item = probesLayout_->takeAt(0)) {
    if (auto* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  if (model.checkingProbes() && model.probes().empty()) {
    probesLayout_->addWidget(secondaryLabel(l10n("Checking…"), probesLayout_->parentWidget()));
  } else if (model.probes().empty() && model.lastProbeAt()) {
    probesLayout_->addWidget(secondaryLabel(l10n("The last check reported nothing."), probesLayout_->parentWidget()));
  }
  for (const auto& probe : model.probes()) {
    if (probe.id == AgentSurfaceDoctor::socketProbeID) continue;  // the Gateway card shows the socket
    auto* line = new PlainLabel(probeMark(probe.status) + QStringLiteral(" ") + text(probe.label) +
                                    (probe.detail.empty() ? QString() : QStringLiteral(" — ") + text(probe.detail)),
                                probesLayout_->parentWidget());
    line->setObjectName(text("agent-activity-probe-" + AXID::slug(probe.id)));
    line->setToolTip(plainToolTip(probe.label + (probe.detail.empty() ? "" : " — " + probe.detail)));
    line->setMinimumWidth(1);  // long details are cut at the card's edge; the tooltip has them whole
    probesLayout_->addWidget(line);
  }
  recheckButton_->setEnabled(!model.checkingProbes());
  recheckButton_->setText(model.checkingProbes() ? l10n("Checking…") : l10n("Re-check"));

  auto rows = inflightRows(model, [this](const std::string& id) { return appName(id); }, now);
  inflightCount_->setContent(QString::number(rows.size()), Theme::Tone::neutral);
  const bool any = !rows.empty();
  inflightList_->setRows(std::move(rows));
  qobject_cast<QWidget*>(inflightList_->property("card").value<QObject*>())->setVisible(any);
  inflightEmpty_->setVisible(!any);
}

void AgentActivityScreen::openAgentSettings() {
  auto navigation = context_.navigation;
  if (!navigation) return;
  navigation->setPendingSettingsSection(std::string("agent"));
  navigation->navigate(NavigationModel::Route::of(NavigationModel::Route::Kind::settings));
}

// ---- activity ----

QWidget* AgentActivityScreen::buildActivityPage() {
  auto* page = new QWidget(body_);
  page->setObjectName(QStringLiteral("agent-activity-activity"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(32);

  auto* connections = new QWidget(page);
  {
    auto* column = new QVBoxLayout(connections);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(sectionHeader(l10n("Connections"),
                                    l10n("Claude Code, Codex and `tw` sessions that have talked to the gateway."),
                                    &connectionsCount_, connections));
    connectionsList_ = new AgentRowList(QStringLiteral("agent-activity-connections"), connections);
    column->addWidget(connectionsList_);
    connectionsNoticeLayout_ = new QVBoxLayout();
    column->addLayout(connectionsNoticeLayout_);
  }
  layout->addWidget(connections);

  auto* calls = new QWidget(page);
  {
    auto* column = new QVBoxLayout(calls);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    auto* title = new PlainLabel(l10n("Calls"), calls);
    title->setFont(Theme::sectionTitleFont());
    titles->addWidget(title);
    titles->addWidget(secondaryLabel(l10n("Every finished tool call, newest first — or the totals per tool. Click a "
                                          "call for its details."),
                                     calls));
    column->addLayout(titles);
    column->addWidget(buildFilterBar());
    historyList_ = new AgentRowList(QStringLiteral("agent-activity-history"), calls);
    historyList_->setOnActivate([this](const AgentRow& row) {
      if (row.kind == AgentRow::Kind::run) {
        model_->toggleRun(row.id.toStdString());
      } else {
        model_->toggleSelection(row.id.toStdString());
      }
    });
    column->addWidget(historyList_);
    historyNoticeLayout_ = new QVBoxLayout();
    column->addLayout(historyNoticeLayout_);

    toolsBox_ = new QWidget(calls);
    auto* toolsLayout = new QVBoxLayout(toolsBox_);
    toolsLayout->setContentsMargins(0, 0, 0, 0);
    toolTable_ = new AgentToolTable(toolsBox_);
    toolTable_->setOnSelect([this](const std::string& tool) { model_->showCalls(std::optional<std::string>(tool)); });
    toolsLayout->addWidget(toolTable_);
    auto* note = secondaryLabel(l10n("Counts are lifetime; p50/p95 cover the retained history."), toolsBox_);
    note->setFont(Theme::captionFont());
    note->setObjectName(QStringLiteral("agent-activity-tools-note"));
    toolsLayout->addWidget(note);
    column->addWidget(toolsBox_);
    toolsEmpty_ = new InlineNotice("tray", Theme::Tone::neutral, localized("No finished calls yet."));
    toolsEmpty_->setObjectName(QStringLiteral("agent-activity-tools-empty"));
    column->addWidget(toolsEmpty_);
  }
  layout->addWidget(calls);
  return page;
}

QWidget* AgentActivityScreen::buildFilterBar() {
  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  sectionPicker_ = new SegmentedPicker(
      l10n("Section"),
      Binding<QVariant>{
          [this] { return QVariant(model_->section() == Section::history ? 0 : 1); },
          [this](const QVariant& value) { model_->setSection(value.toInt() == 0 ? Section::history : Section::tools); }},
      {{text(AgentActivityModel::title(Section::history)), 0}, {text(AgentActivityModel::title(Section::tools)), 1}},
      bar);
  sectionPicker_->setObjectName(QStringLiteral("agent-activity-section"));
  sectionPicker_->titleLabel()->hide();
  sectionPicker_->setMinimumWidth(150);
  sectionPicker_->setAccessibleName(l10n("History or by tool"));
  row->addWidget(sectionPicker_);

  historyFilters_ = new QWidget(bar);
  auto* filters = new QHBoxLayout(historyFilters_);
  filters->setContentsMargins(0, 0, 0, 0);
  filters->setSpacing(12);
  search_ = new SearchField(historyFilters_);
  search_->setObjectName(QStringLiteral("agent-activity-search"));
  search_->setPlaceholderText(l10n("tool, app, agent, error code"));
  search_->setAccessibleName(l10n("Filter history"));
  search_->setMinimumWidth(140);
  search_->setMaximumWidth(220);
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& value) { model_->setSearch(value.toStdString()); });
  clearSearch_ = new QPushButton(historyFilters_);
  clearSearch_->setObjectName(QStringLiteral("agent-activity-clear-search"));
  clearSearch_->setIcon(symbolIcon("xmark.circle.fill"));
  clearSearch_->setFlat(true);
  clearSearch_->setToolTip(plainToolTip(localized("Clear filter")));
  clearSearch_->setAccessibleName(l10n("Clear filter"));
  connect(clearSearch_, &QPushButton::clicked, this, [this] { model_->setSearch(""); });
  filters->addWidget(search_);
  filters->addWidget(clearSearch_);
  originHolder_ = new QHBoxLayout();
  filters->addLayout(originHolder_);
  std::vector<PickerOption> outcomes{{l10n("All outcomes"), QStringLiteral("all")}};
  for (const char* outcome : {"ok", "error", "cancelled", "failed"}) outcomes.push_back({l10n(outcome), QString::fromLatin1(outcome)});
  outcomePicker_ = new MenuPicker(
      l10n("Outcome"),
      Binding<QVariant>{[this] { return QVariant(text(model_->outcomeFilter())); },
                        [this](const QVariant& value) { model_->setOutcomeFilter(value.toString().toStdString()); }},
      outcomes, historyFilters_);
  outcomePicker_->setObjectName(QStringLiteral("agent-activity-outcome"));
  outcomePicker_->titleLabel()->hide();
  outcomePicker_->setMaximumWidth(170);
  filters->addWidget(outcomePicker_);
  toolChip_ = new QPushButton(historyFilters_);
  toolChip_->setObjectName(QStringLiteral("agent-activity-clear-tool-filter"));
  toolChip_->setIcon(symbolIcon("xmark.circle.fill"));
  toolChip_->setFont(Theme::fixedPitchFont());
  toolChip_->setToolTip(plainToolTip(localized("Show every tool again")));
  Theme::styleButton(toolChip_, Theme::ButtonKind::secondary);
  connect(toolChip_, &QPushButton::clicked, this, [this] { model_->setToolFilter(std::nullopt); });
  filters->addWidget(toolChip_);
  row->addWidget(historyFilters_);
  row->addStretch(1);
  countsLine_ = new PlainLabel(bar);
  countsLine_->setObjectName(QStringLiteral("agent-activity-counts"));
  countsLine_->setFont(Theme::calloutFont());
  countsLine_->setForegroundRole(QPalette::PlaceholderText);
  row->addWidget(countsLine_);
  return bar;
}

void AgentActivityScreen::refreshOriginPicker() {
  const auto choices = model_->originChoices();
  if (originPicker_ && choices == originChoicesShown_) {
    originPicker_->refresh();
    return;
  }
  originChoicesShown_ = choices;
  if (originPicker_) originPicker_->deleteLater();
  std::vector<PickerOption> options{{l10n("All agents"), QStringLiteral("all")}};
  for (const auto& origin : choices) options.push_back({text(JobOriginNames::displayName(origin)), text(origin)});
  originPicker_ = new MenuPicker(
      l10n("Agent"),
      Binding<QVariant>{[this] { return QVariant(text(model_->originFilter())); },
                        [this](const QVariant& value) { model_->setOriginFilter(value.toString().toStdString()); }},
      options, historyFilters_);
  originPicker_->setObjectName(QStringLiteral("agent-activity-origin"));
  originPicker_->titleLabel()->hide();
  originPicker_->setMaximumWidth(190);
  originHolder_->addWidget(originPicker_);
}

void AgentActivityScreen::refreshActivity() {
  auto& model = *model_;
  const AppNameOf name = [this](const std::string& id) { return appName(id); };

  auto connections = connectionRows(model, name, home_);
  connectionsCount_->setContent(QString::number(connections.size()), Theme::Tone::neutral);
  connectionsList_->setVisible(!connections.empty());
  if (connections.empty()) {
    if (model.showClosed()) {
      showNotice(connectionsNoticeLayout_, connectionsNoticeKey_, "none", "tray",
                 localized("No agent has connected yet. Register `tw` with Claude Code or Codex in Settings → Agent "
                           "access, then any tool call shows up here."));
    } else {
      showNotice(connectionsNoticeLayout_, connectionsNoticeKey_, "open", "tray",
                 localized("No open connections. Turn on “Show closed” to see recent ones."));
    }
  } else {
    showNotice(connectionsNoticeLayout_, connectionsNoticeKey_, "", "", "");
  }
  connectionsList_->setRows(std::move(connections));

  sectionPicker_->refresh();
  const bool history = model.section() == Section::history;
  historyFilters_->setVisible(history);
  countsLine_->setVisible(history);
  if (search_->text().toStdString() != model.search()) {
    const QSignalBlocker blocker(search_);
    search_->setText(text(model.search()));
  }
  clearSearch_->setVisible(!model.search().empty());
  refreshOriginPicker();
  outcomePicker_->refresh();
  toolChip_->setVisible(model.toolFilter().has_value());
  if (model.toolFilter()) {
    toolChip_->setText(text(localized("tool: ") + *model.toolFilter()));
    toolChip_->setAccessibleName(text(localized("Clear the tool filter ") + *model.toolFilter()));
  }
  countsLine_->setText(text(model.countsLine()));

  const auto& snapshot = *model.snapshot();
  if (history) {
    auto rows = historyRows(model, name, home_);
    historyList_->setVisible(!rows.empty());
    if (!rows.empty()) {
      showNotice(historyNoticeLayout_, historyNoticeKey_, "", "", "");
    } else if (snapshot.history.empty() || !model.hasActiveFilters()) {
      showNotice(historyNoticeLayout_, historyNoticeKey_, "empty", "tray", localized("No finished calls yet."));
    } else {
      auto* clear = new QPushButton(l10n("Clear Filters"));
      clear->setObjectName(QStringLiteral("agent-activity-clear-filters"));
      connect(clear, &QPushButton::clicked, this, [this] { model_->clearFilters(); });
      showNotice(historyNoticeLayout_, historyNoticeKey_, "filtered", "line.3.horizontal.decrease.circle",
                 localized("Nothing matches the current filters."), clear);
    }
    historyList_->setRows(std::move(rows));
  } else {
    historyList_->setVisible(false);
    showNotice(historyNoticeLayout_, historyNoticeKey_, "", "", "");
  }
  toolsBox_->setVisible(!history && !snapshot.tools.empty());
  toolsEmpty_->setVisible(!history && snapshot.tools.empty());
  if (!history) toolTable_->setTools(snapshot.tools);
}

// ---- clear history ----

void AgentActivityScreen::showClearDialog() {
  if (clearDialog_) return;
  clearDialog_ = new ConfirmDialog({localized("Clear the agent activity history?"),
                                    localized("Retained calls, closed connections and the per-tool counters are "
                                              "removed from this computer. Open connections and in-flight calls stay."),
                                    localized("Clear history"), true},
                                   QStringLiteral("agent-activity-clear-history-confirm"), this);
  clearDialog_->cancelButton()->setText(l10n("Keep"));
  connect(clearDialog_, &QDialog::accepted, this, [this] { clearHistory(); });
  connect(clearDialog_, &QDialog::finished, this, [this] {
    clearDialog_->deleteLater();
    clearDialog_ = nullptr;
    model_->setConfirmClear(false);
  });
  clearDialog_->open();
}

void AgentActivityScreen::clearHistory() {
  if (!context_.services->agentActivity()) return;
  model_->resetForClear();
  feed_->clearHistory();
}

}  // namespace tw
