#include "Tidewell/Window/Screens/Insights/RetentionSectionView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

#include "Platform/UserDefaults.hpp"
#include "TWCore/Localization.hpp"
#include "TWDomain/Analytics/AnalyticsChartSettings.hpp"
#include "Tidewell/Window/Kit/AskAgentTarget.hpp"
#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/IconButton.hpp"
#include "Tidewell/Window/Kit/Controls/SegmentedPicker.hpp"
#include "Tidewell/Window/Kit/Headings.hpp"
#include "Tidewell/Window/Kit/Insight/AnalyticsSkeleton.hpp"
#include "Tidewell/Window/Kit/Insight/DayChart.hpp"
#include "Tidewell/Window/Kit/NeedsReauthView.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Kit/StatBlock.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Insights/AnalyticsNotConnected.hpp"
#include "Tidewell/Window/Screens/Insights/RetentionSectionModel.hpp"

namespace tw {

namespace {

using RetentionStatus = DauProvisionResult::Status;

std::string retentionPercent(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", fraction * 100);
  return text;
}

std::string retentionTitle(std::int64_t metric) {
  return localizedFormat("Day %lld retention", {static_cast<long long>(metric)});
}

}  // namespace

RetentionSectionView::RetentionSectionView(std::shared_ptr<RetentionSectionModel> model, InsightCardEnv env, QWidget* parent)
    : QFrame(parent),
      model_(std::move(model)),
      env_(std::move(env)),
      metric_(env_.defaults ? AnalyticsChartSettings::retentionMetric(*env_.defaults)
                            : AnalyticsChartSettings::defaultRetentionMetric) {
  setObjectName(QStringLiteral("analytics-retention"));
  auto* column = new QVBoxLayout(this);
  column->setSpacing(12);
  Theme::applyCardLook(this, 14);

  auto* controls = makeInsightControls(this);
  std::vector<PickerOption> options;
  for (const std::int64_t metric : metrics)
    options.push_back({QString::number(metric) + QStringLiteral("d"), QVariant::fromValue<qlonglong>(metric)});
  picker_ = new SegmentedPicker(QString::fromStdString(localized("Retention metric")),
                                Binding<QVariant>{[this] { return QVariant::fromValue<qlonglong>(metric_); },
                                                  [this](const QVariant& value) { setMetric(value.toLongLong()); }},
                                std::move(options), controls);
  picker_->setObjectName(QStringLiteral("analytics-retention-metric"));
  ControlEnvironment::setLabelsHidden(picker_, true);
  picker_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  controls->layout()->addWidget(picker_);
  refresh_ = makeInsightRefreshButton("analytics-retention-refresh", controls);
  refresh_->setAccessibleName(QString::fromStdString(localized("Refresh retention")));
  refresh_->setToolTip(plainToolTip(localized("Re-read retention (drops the cached series)")));
  connect(refresh_, &QAbstractButton::clicked, this, [this] { model_->refresh(metric_); });
  controls->layout()->addWidget(refresh_);
  auto* header = makeInsightHeader(retentionTitle(metric_), "arrow.uturn.backward.circle.fill", QColor(50, 173, 230),
                                   controls, this);
  title_ = header->findChild<QLabel*>(QStringLiteral("card-title-text"));
  column->addWidget(header);

  content_ = new QWidget();
  new QVBoxLayout(content_);
  content_->layout()->setContentsMargins(0, 0, 0, 0);
  swap_ = new SkeletonSwap(makeAnalyticsSkeleton(QString::fromStdString(localized("Loading retention")),
                                                 {SkeletonShapes::Chart::Kind::line, 160, 3, false}),
                           content_, this);
  column->addWidget(swap_, 1);
  observer_ = model_->addObserver([this] { render(); });
  render();
}

RetentionSectionView::~RetentionSectionView() { model_->removeObserver(observer_); }

void RetentionSectionView::setMetric(std::int64_t metric) {
  if (metric == metric_) return;
  metric_ = metric;
  if (env_.defaults) env_.defaults->set(AnalyticsChartSettings::retentionMetricKey, JSONValue(metric));
  title_->setText(QString::fromStdString(retentionTitle(metric_)));
  picker_->refresh();
  model_->load(metric_);
}

void RetentionSectionView::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  model_->load(metric_);
}

void RetentionSectionView::render() {
  refresh_->setEnabled(!model_->isLoading());
  const auto& data = model_->data();
  swap_->setLoading(!data);
  swap_->setMinimumHeight(data ? 0 : 200);
  // The empty card names the metric, so a new metric redraws it; the figures wait for their answer.
  if (!data || (rendered_ && rendered_->first == *data && rendered_->second == metric_)) return;
  rendered_.emplace(*data, metric_);
  QLayout* layout = content_->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  layout->addWidget(stateContent());
  static_cast<QVBoxLayout*>(layout)->addStretch(1);  // the content hangs from the top
}

QWidget* RetentionSectionView::stateContent() {
  const RetentionResponse& data = *model_->data();
  switch (data.status) {
    case RetentionStatus::needsFirebaseAnalytics:
      return makeAnalyticsEmptyState("info.circle", localized("Firebase Analytics not wired"),
                                     data.detail.value_or(localized("Run flutterfire configure + enable Analytics.")),
                                     AskAgentTarget{SetupTask::firebase, model_->app(), "analytics-retention", false});
    case RetentionStatus::needsReauth:
      return new NeedsReauthView(NeedsReauthView::Deps::live(env_.services), data.detail,
                                 localized("ADC token expired — re-authenticate to view retention"));
    case RetentionStatus::error:
      if (meansNotConnected(data.detail))
        return makeAnalyticsNotConnected("analytics-retention", model_->app(), env_.navigation);
      return makeAnalyticsEmptyState("exclamationmark.triangle", localized("Retention read failed"),
                                     data.detail.value_or(localized("Unknown error.")), std::optional<AskAgentTarget>());
    case RetentionStatus::ok:
      break;
  }
  if (retentionFigures(data.points).values.empty()) {
    return makeAnalyticsEmptyState(
        "info.circle", localized("No retention data"),
        localizedFormat("No cohorts with acquisitions in the last %lld days have observable D%lld retention.",
                        {static_cast<long long>(RetentionSectionModel::cohortDays), static_cast<long long>(metric_)}),
        std::optional<AskAgentTarget>());
  }
  return figures(data);
}

QWidget* RetentionSectionView::figures(const RetentionResponse& data) {
  const std::vector<GaTrendPoint>& points = *data.points;
  const RetentionFigures figures = retentionFigures(data.points);
  auto* body = new QWidget();
  body->setObjectName(QStringLiteral("analytics-retention-figures"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  auto* headline = new QHBoxLayout();
  headline->setSpacing(8);
  auto* latest = new PlainLabel(QString::fromStdString(data.latestValue ? retentionPercent(*data.latestValue) : "—"), body);
  latest->setObjectName(QStringLiteral("analytics-retention-latest"));
  latest->setFont(Theme::metricFont());
  headline->addWidget(latest, 0, Qt::AlignBaseline);
  auto* caption = new PlainLabel(QString::fromStdString(localized("latest cohort")), body);
  caption->setFont(Theme::calloutFont());
  caption->setForegroundRole(QPalette::PlaceholderText);
  headline->addWidget(caption, 0, Qt::AlignBaseline);
  if (data.deltaVsPrior) {
    char number[32];
    std::snprintf(number, sizeof number, "%s%.1f", *data.deltaVsPrior >= 0 ? "+" : "", *data.deltaVsPrior * 100);
    auto* change = new PlainLabel(QString::fromUtf8(number) + QString::fromStdString(localized("% vs prior 7d")), body);
    change->setObjectName(QStringLiteral("analytics-retention-change"));
    QFont font = Theme::calloutFont();
    font.setWeight(QFont::DemiBold);
    change->setFont(font);
    const Theme::Tone tone = *data.deltaVsPrior >= 0 ? Theme::Tone::positive : Theme::Tone::critical;
    change->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::toneColor(tone))));
    change->setToolTip(plainToolTip(localized("Change vs. the average of the preceding 7 populated days")));
    headline->addWidget(change, 0, Qt::AlignBaseline);
  }
  headline->addStretch(1);
  column->addLayout(headline);

  std::vector<std::string> labels;
  DayChartSeries retention;
  retention.colour = palette().color(QPalette::Highlight);
  retention.fillOpacity = 0.35;
  for (const GaTrendPoint& point : points) {
    labels.push_back(retentionLabel(point.date));
    retention.values.push_back(point.retention ? *point.retention * 100 : std::numeric_limits<double>::quiet_NaN());
  }
  auto* chart = new DayChart(body);
  chart->setObjectName(QStringLiteral("analytics-retention-chart"));
  chart->setFixedHeight(160);
  chart->setData(
      labels, {std::move(retention)},
      [](double value) { return std::isfinite(value) ? std::to_string(static_cast<long long>(value)) + "%" : std::string(); },
      [points](int index) {
        const GaTrendPoint& point = points[static_cast<std::size_t>(index)];
        std::string line = localized("— · retention");
        if (point.retention) {
          char value[32];
          std::snprintf(value, sizeof value, "%.1f", *point.retention * 100);
          line = value + localized("% (n=") + std::to_string(point.cohortSize) + localized(") · retention");
        }
        return std::pair{QString::fromStdString(localized("Cohort acquired ") + point.date),
                         QStringList{QString::fromStdString(line)}};
      },
      std::pair{0.0, figures.yUpper});
  column->addWidget(chart);

  auto* stats = new QHBoxLayout();
  stats->setSpacing(16);
  stats->addWidget(new StatBlock(localized("avg"), retentionPercent(figures.mean), std::nullopt, std::nullopt, body));
  stats->addWidget(new StatBlock(localized("peak"), retentionPercent(figures.peak), std::nullopt, std::nullopt, body));
  stats->addWidget(new StatBlock(localized("cohorts"),
                                 std::to_string(figures.values.size()) + "/" + std::to_string(RetentionSectionModel::cohortDays),
                                 std::nullopt, std::nullopt, body));
  stats->addStretch(1);
  column->addLayout(stats);
  return body;
}

}  // namespace tw
