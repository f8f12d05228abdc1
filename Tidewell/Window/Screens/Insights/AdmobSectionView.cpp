#include "Tidewell/Window/Screens/Insights/AdmobSectionView.hpp"

#include <QHBoxLayout>
#include <QLayout>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "TWCore/TWFormatters.hpp"
#include "Tidewell/Window/Kit/AskAgentTarget.hpp"
#include "Tidewell/Window/Kit/Controls/IconButton.hpp"
#include "Tidewell/Window/Kit/Insight/AnalyticsSkeleton.hpp"
#include "Tidewell/Window/Kit/Insight/EarningsChart.hpp"
#include "Tidewell/Window/Kit/NeedsApiEnabledView.hpp"
#include "Tidewell/Window/Kit/NeedsReauthView.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/RefreshedAtLabel.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Kit/StatBlock.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Insights/AdmobSectionModel.hpp"
#include "Tidewell/Window/Screens/Insights/InsightCardParts.hpp"

namespace tw {

namespace {

std::string admobWithArgument(const char* key, const std::string& value) {
  std::string text = localized(key);
  if (const auto slot = text.find("%@"); slot != std::string::npos) text.replace(slot, 2, value);
  return text;
}

QLabel* admobCaption(const std::string& text, const char* identifier, const QColor& colour, QWidget* parent) {
  auto* label = new PlainLabel(QString::fromStdString(text), parent);
  label->setObjectName(QString::fromLatin1(identifier));
  label->setFont(Theme::captionFont());
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(colour)));
  return label;
}

}  // namespace

AdmobSectionView::AdmobSectionView(std::shared_ptr<AdmobSectionModel> model, InsightCardEnv env,
                                   QWidget* parent)
    : QFrame(parent), model_(std::move(model)), env_(std::move(env)) {
  setObjectName(QStringLiteral("analytics-admob"));
  auto* column = new QVBoxLayout(this);
  column->setSpacing(12);
  Theme::applyCardLook(this, 14);

  controls_ = makeInsightControls(this);
  refresh_ = makeInsightRefreshButton("analytics-admob-refresh", controls_);
  controls_->layout()->addWidget(refresh_);
  connect(refresh_, &QAbstractButton::clicked, this, [this] { model_->load(true); });
  column->addWidget(makeInsightHeader(localized("AdMob revenue"), "dollarsign.circle.fill",
                                      Theme::toneColor(Theme::Tone::positive), controls_, this));

  auto* skeleton = makeAnalyticsSkeleton(QString::fromStdString(localized("Loading AdMob revenue")),
                                         {SkeletonShapes::Chart::Kind::bars, 160, 4, false});
  content_ = new QWidget();
  new QVBoxLayout(content_);
  content_->layout()->setContentsMargins(0, 0, 0, 0);
  swap_ = new SkeletonSwap(skeleton, content_, this);
  swap_->setObjectName(QStringLiteral("analytics-admob-body"));
  column->addWidget(swap_, 1);
  observer_ = model_->addObserver([this] { render(); });
  render();
}

AdmobSectionView::~AdmobSectionView() { model_->removeObserver(observer_); }

void AdmobSectionView::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  model_->appeared();
}

void AdmobSectionView::render() {
  setInsightRefreshBusy(refresh_, model_->isLoading(), localized("Refreshing AdMob…"),
                        localized("Refetch this app's AdMob revenue"));
  const auto& data = model_->data();
  delete refreshedAt_;
  refreshedAt_ = nullptr;
  if (data && data->lastRefreshedAt) {
    refreshedAt_ = new RefreshedAtLabel(*data->lastRefreshedAt, controls_);
    refreshedAt_->setObjectName(QStringLiteral("analytics-admob-refreshed-at"));
    static_cast<QHBoxLayout*>(controls_->layout())->insertWidget(0, refreshedAt_);
  }
  swap_->setLoading(!data);
  swap_->setMinimumHeight(data ? 0 : 120);
  // The content is rebuilt only for a new answer: observers hear of loading too.
  if (!data || rendered_ == data) return;
  rendered_ = data;
  QLayout* layout = content_->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  layout->addWidget(stateContent());
  static_cast<QVBoxLayout*>(layout)->addStretch(1);  // the content hangs from the top
}

QWidget* AdmobSectionView::stateContent() {
  const AdmobAppResponse& data = *model_->data();
  const AppSummary& app = model_->app();
  switch (data.status) {
    case AdmobAppStatus::needsReauth:
      return new NeedsReauthView(NeedsReauthView::Deps::live(env_.services), data.detail,
                                 localized("Google sign-in needed for AdMob"));
    case AdmobAppStatus::needsApiEnabled:
      return new NeedsApiEnabledView(data.activationURL, data.detail);
    case AdmobAppStatus::noAdmobSetup:
      return makeAnalyticsEmptyState(
          "info.circle", localized("No AdMob in this app"),
          data.detail.value_or(localized("AndroidManifest.xml has no com.google.android.gms.ads.APPLICATION_ID meta-data. "
                                         "Wire AdMob via /kel-flutter-admob first.")),
          AskAgentTarget{SetupTask::ads, app, "analytics-admob", false});
    case AdmobAppStatus::appNotLinked:
      return makeAnalyticsEmptyState(
          "plus.circle", localized("App not registered in AdMob"),
          data.detail.value_or(admobWithArgument("%@ is in your manifest but not in your AdMob account.",
                                                 data.admobAppID.value_or(""))),
          AskAgentTarget{SetupTask::admobRevenue, app, "analytics-admob", false});
    case AdmobAppStatus::noData:
      return makeAnalyticsEmptyState("info.circle", localized("No impressions yet"),
                                     localized("AdMob hasn't recorded any impressions for this app in the last 30 days."),
                                     std::optional<AskAgentTarget>());
    case AdmobAppStatus::error:
      return makeInsightErrorText(data.detail.value_or(localized("Unknown error")), nullptr);
    case AdmobAppStatus::ok:
      return revenueLayout();
  }
  return makeInsightErrorText(localized("Unknown error"), nullptr);
}

QWidget* AdmobSectionView::revenueLayout() {
  const AdmobAppResponse& data = *model_->data();
  const auto money = [&](double amount) { return TWFormatters::money(amount, data.currency); };
  auto* revenue = new QWidget();
  revenue->setObjectName(QStringLiteral("analytics-admob-revenue"));
  auto* column = new QVBoxLayout(revenue);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  auto* headline = new QHBoxLayout();
  headline->setSpacing(8);
  auto* today = new PlainLabel(QString::fromStdString(money(data.today)), revenue);
  today->setObjectName(QStringLiteral("analytics-admob-today"));
  today->setFont(Theme::metricFont());
  headline->addWidget(today, 0, Qt::AlignBaseline);
  auto* todayCaption = new PlainLabel(QString::fromStdString(localized("today")), revenue);
  todayCaption->setFont(Theme::calloutFont());
  todayCaption->setForegroundRole(QPalette::PlaceholderText);
  headline->addWidget(todayCaption, 0, Qt::AlignBaseline);
  if (data.todayProvisional) {
    const QColor orange = Theme::toneColor(Theme::Tone::caution);
    QColor fill = orange;
    fill.setAlphaF(0.15f);
    auto* estimate = new PlainLabel(QString::fromStdString(localized("est")), revenue);
    estimate->setObjectName(QStringLiteral("analytics-admob-est"));
    estimate->setFont(Theme::captionStrongFont());
    estimate->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 7px; padding: 1px 6px;")
                                .arg(Theme::cssColor(orange), Theme::cssColor(fill)));
    headline->addWidget(estimate, 0, Qt::AlignBaseline);
  }
  headline->addStretch(1);
  column->addLayout(headline);

  column->addWidget(new EarningsChart(data.series, data.currency, 1.75, 160, false, revenue));

  auto* stats = new QHBoxLayout();
  stats->setSpacing(16);
  stats->addWidget(new StatBlock(localized("yesterday"), money(data.yesterday), std::nullopt, std::nullopt, revenue));
  stats->addWidget(new StatBlock(TW_L("7d", "Stat label: the last 7 days"), money(data.weekTotal), data.weekVsPriorWeekPct,
                                 localized("vs prior 7d"), revenue));
  stats->addWidget(new StatBlock(TW_L("30d", "Stat label: the last 30 days"), money(data.monthTotal),
                                 data.monthVsPriorMonthPct, localized("vs prior 30d"), revenue));
  stats->addWidget(new StatBlock("eCPM", money(data.ecpmToday), std::nullopt, std::nullopt, revenue));
  stats->addStretch(1);
  column->addLayout(stats);

  if (data.mediationAvailable && data.mediationMonthTotal > 0) {
    std::string split = localized("30d split: Network %@ · Mediation %@");
    for (const std::string& amount : {money(data.monthTotal - data.mediationMonthTotal), money(data.mediationMonthTotal)})
      if (const auto slot = split.find("%@"); slot != std::string::npos) split.replace(slot, 2, amount);
    column->addWidget(admobCaption(split, "analytics-admob-split", Theme::secondaryText(), revenue));
  }
  if (data.mediationDetail) {
    auto* notice = admobCaption(localized("Mediation revenue unavailable. Showing network-only totals."),
                                "analytics-admob-mediation-notice", Theme::toneColor(Theme::Tone::caution), revenue);
    notice->setToolTip(plainToolTip(*data.mediationDetail));
    column->addWidget(notice);
  }
  return revenue;
}

}  // namespace tw
