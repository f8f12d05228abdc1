#include "Tidewell/Window/Screens/Competitors/FeatureTourGalleryView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "TWDomain/Gateway/AgentContext.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/AsyncThumbnail.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"

namespace tw {

namespace {

QString tourText(const std::string& text) { return QString::fromStdString(text); }
QString tourLoc(const char* english) { return tourText(localized(english)); }

QPushButton* tourCloseButton(QWidget* parent, const std::function<void()>& onClose) {
  auto* close = new QPushButton(tourLoc("Close"), parent);
  close->setObjectName(QStringLiteral("feature-tour-close"));
  close->setFont(Theme::captionFont());
  QObject::connect(close, &QPushButton::clicked, parent, [onClose] {
    if (onClose) onClose();
  });
  return close;
}

}  // namespace

std::string FeatureTourGalleryView::sendKey(const AppSummary& app, const FeatureTourRun& run) {
  return app.id + "/feature_tour_to_assets/" + run.timestamp;
}

std::string FeatureTourGalleryView::countText(std::int64_t pngCount) {
  return pngCount == 1 ? localized("1 screen") : std::to_string(pngCount) + localized(" screens");
}

HandoffService::Request FeatureTourGalleryView::request(const AppSummary& app, const FeatureTourRun& run) {
  JSONValue::Array paths;
  for (const auto& path : run.pngPaths) paths.push_back(JSONValue(path));
  HandoffService::Request request;
  request.appId = app.id;
  request.portfolio = false;
  request.feature = "feature_tour_to_assets";
  request.params["pngPaths"] = JSONValue(std::move(paths));
  request.params["run"] = JSONValue(run.timestamp);
  request.inject = true;
  request.openPanel = true;
  request.restart = false;
  request.evict = true;
  return request;
}

FeatureTourGalleryView::Env FeatureTourGalleryView::liveEnv(const std::shared_ptr<AppServices>& services,
                                                            const AppSummary& app) {
  std::weak_ptr<AppServices> weak = services;
  Env env;
  env.inFlight = [weak](const std::string& key) {
    const auto held = weak.lock();
    return held && held->agentSendsInFlight().count(key) > 0;
  };
  env.send = [weak, app](const std::string& key, const FeatureTourRun& run) {
    const auto held = weak.lock();
    if (!held || !held->beginAgentSend(key)) return;
    const auto config = held->config();
    const std::string agent = config && config->effectiveCodingAgent() == "codex" ? "Codex" : "Claude";
    const auto sending =
        held->toasts ? held->toasts->post(ToastTone::info, localized("Sending to ") + agent + "…", std::string(skillDetail))
                     : std::nullopt;
    OffGuiRunner::shared().post([held, key, run, app, agent, sending](std::stop_token) {
      held->runAgentSend(
          key, sending,
          [&] {
            if (!held->handoffs) throw std::runtime_error(localized("the hand-off service is not running"));
            held->handoffs->start(FeatureTourGalleryView::request(app, run), app, std::filesystem::path(app.path), AgentContext::gui());
          },
          agent, skillDetail, localized("Prompt build failed"));
    });
  };
  return env;
}

FeatureTourGalleryView::FeatureTourGalleryView(Env env, AppSummary app, std::vector<FeatureTourRun> runs,
                                               std::function<void()> onClose, QWidget* parent)
    : QFrame(parent), env_(std::move(env)), app_(std::move(app)), runs_(std::move(runs)), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("feature-tour-gallery"));
  setStyleSheet(QStringLiteral("#feature-tour-gallery { background: %1; border-radius: 4px; }")
                    .arg(Theme::cssColor(Theme::panelFill())));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(8);
  auto* header = new QHBoxLayout();
  if (runs_.empty()) {
    auto* none = new PlainLabel(tourLoc("No feature-tour runs found. Run the \"Capture features\" skill first."), this);
    none->setObjectName(QStringLiteral("feature-tour-empty"));
    none->setFont(Theme::calloutFont());
    none->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
    header->addWidget(none);
    header->addStretch(1);
    header->addWidget(tourCloseButton(this, onClose_));
    column->addLayout(header);
    return;
  }
  auto* title = new PlainLabel(tourLoc("Past feature-tour runs"), this);
  QFont bold = Theme::calloutFont();
  bold.setWeight(QFont::DemiBold);
  title->setFont(bold);
  header->addWidget(title);
  header->addStretch(1);
  header->addWidget(tourCloseButton(this, onClose_));
  column->addLayout(header);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("feature-tour-runs"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setMaximumHeight(360);
  auto* list = new QWidget(scroll);
  auto* entries = new QVBoxLayout(list);
  entries->setContentsMargins(0, 0, 0, 0);
  entries->setSpacing(10);
  for (const FeatureTourRun& run : runs_) {
    auto* entry = new QWidget(list);
    entry->setObjectName(tourText("feature-tour-run-" + AXID::slug(run.timestamp)));
    auto* entryColumn = new QVBoxLayout(entry);
    entryColumn->setContentsMargins(0, 0, 0, 0);
    entryColumn->setSpacing(6);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    auto* stamp = new PlainLabel(tourText(run.timestamp), entry);
    QFont medium = Theme::calloutFont();
    medium.setWeight(QFont::Medium);
    stamp->setFont(medium);
    row->addWidget(stamp);
    auto* count = new PlainLabel(tourText(countText(run.pngCount)), entry);
    count->setObjectName(QStringLiteral("feature-tour-count"));
    count->setFont(Theme::captionFont());
    count->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
    row->addWidget(count);
    row->addStretch(1);
    auto* use = new QPushButton(symbolIcon("sparkles"), tourLoc("Use as base"), entry);
    use->setObjectName(tourText("feature-tour-use-as-base-" + AXID::slug(run.timestamp)));
    use->setFont(Theme::captionFont());
    use->setToolTip(plainToolTip(localized("Inject /kel-app-store-assets with these screenshots as visual reference")));
    connect(use, &QPushButton::clicked, this, [this, run] { useAsBase(run); });
    row->addWidget(use);
    buttons_.emplace_back(sendKey(app_, run), use);
    entryColumn->addLayout(row);
    if (!run.pngPaths.empty()) {
      auto* strip = new QHBoxLayout();
      strip->setSpacing(6);
      const std::size_t shown = std::min<std::size_t>(3, run.pngPaths.size());
      for (std::size_t index = 0; index < shown; ++index) {
        const std::string& path = run.pngPaths[index];
        auto* thumb = new AsyncThumbnail(200, entry);
        thumb->setObjectName(QStringLiteral("feature-tour-thumbnail"));
        thumb->setFixedSize(60, 100);
        thumb->setToolTip(plainToolTip(std::filesystem::path(path).filename().string()));
        thumb->setPath((std::filesystem::path(app_.path) / path).string());
        strip->addWidget(thumb);
      }
      if (run.pngPaths.size() > 3) {
        auto* more = new PlainLabel(tourText("+" + std::to_string(run.pngPaths.size() - 3)), entry);
        more->setObjectName(QStringLiteral("feature-tour-more"));
        more->setFont(Theme::calloutFont());
        more->setAlignment(Qt::AlignCenter);
        more->setFixedSize(60, 100);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.08f);
        more->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::cssColor(fill)));
        strip->addWidget(more);
      }
      strip->addStretch(1);
      entryColumn->addLayout(strip);
    }
    entries->addWidget(entry);
  }
  entries->addStretch(1);
  scroll->setWidget(list);
  column->addWidget(scroll);
  refresh();
}

void FeatureTourGalleryView::follow(MainQueueBridge* bridge) {
  if (bridge) connect(bridge, &MainQueueBridge::servicesChanged, this, [this](int) { refresh(); });
}

void FeatureTourGalleryView::refresh() {
  for (const auto& [key, button] : buttons_) button->setEnabled(!(env_.inFlight && env_.inFlight(key)));
}

void FeatureTourGalleryView::useAsBase(const FeatureTourRun& run) {
  const std::string key = sendKey(app_, run);
  if (env_.inFlight && env_.inFlight(key)) return;
  if (env_.send) env_.send(key, run);
  refresh();
}

}  // namespace tw
