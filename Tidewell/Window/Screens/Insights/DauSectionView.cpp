#include "Tidewell/Window/Screens/Insights/DauSectionView.hpp"

#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

#include <cmath>

#include "Platform/UserDefaults.hpp"
#include "TWCore/Localization.hpp"
#include "TWDomain/Analytics/AnalyticsChartSettings.hpp"
#include "Tidewell/Window/Kit/AskAgentTarget.hpp"
#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/IconButton.hpp"
#include "Tidewell/Window/Kit/Controls/SegmentedPicker.hpp"
#include "Tidewell/Window/Kit/Insight/AnalyticsSkeleton.hpp"
#include "Tidewell/Window/Kit/Insight/DayChart.hpp"
#include "Tidewell/Window/Kit/Insight/PlatformColors.hpp"
#include "Tidewell/Window/Kit/NeedsReauthView.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Kit/StatBlock.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Insights/AnalyticsNotConnected.hpp"
#include "Tidewell/Window/Screens/Insights/DauSectionModel.hpp"

namespace tw {

namespace {

using DauStatus = DauProvisionResult::Status;

QString dauCount(std::int64_t count) { return QLocale().toString(static_cast<qlonglong>(count)); }

QLabel* dauCaption(const QString& text, const char* identifier, const QColor& colour, QWidget* parent) {
  auto* label = new PlainLabel(text, parent);
  label->setObjectName(QString::fromLatin1(identifier));
  label->setFont(Theme::captionFont());
  label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(colour)));
  return label;
}

QWidget* dauLegendItem(const QString& name, const QColor& colour, QWidget* parent) {
  auto* item = new QWidget(parent);
  auto* row = new QHBoxLayout(item);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  auto* swatch = new QWidget(item);
  swatch->setFixedSize(10, 10);
  swatch->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(Theme::cssColor(colour)));
  row->addWidget(swatch, 0, Qt::AlignVCenter);
  row->addWidget(dauCaption(name, "", Theme::secondaryText(), item), 0, Qt::AlignVCenter);
  return item;
}

}  // namespace

DauSectionView::DauSectionView(std::shared_ptr<DauSectionModel> model, InsightCardEnv env, QWidget* parent)
    : QFrame(parent),
      model_(std::move(model)),
      env_(std::move(env)),
      days_(env_.defaults ? AnalyticsChartSettings::dauRange(*env_.defaults) : AnalyticsChartSettings::defaultDauRange) {
  setObjectName(QStringLiteral("analytics-dau"));
  auto* column = new QVBoxLayout(this);
  column->setSpacing(12);
  Theme::applyCardLook(this, 14);

  auto* controls = makeInsightControls(this);
  refresh_ = makeInsightRefreshButton("analytics-dau-refresh", controls);
  refresh_->setToolTip(plainToolTip(localized("Drop the cached series and fetch again")));
  connect(refresh_, &QAbstractButton::clicked, this, [this] { model_->refresh(days_); });
  controls->layout()->addWidget(refresh_);
  std::vector<PickerOption> options;
  for (const std::int64_t range : ranges)
    options.push_back({QString::number(range) + QStringLiteral("d"), QVariant::fromValue<qlonglong>(range)});
  range_ = new SegmentedPicker(QString::fromStdString(localized("DAU range")),
                               Binding<QVariant>{[this] { return QVariant::fromValue<qlonglong>(days_); },
                                                 [this](const QVariant& value) { setDays(value.toLongLong()); }},
                               std::move(options), controls);
  range_->setObjectName(QStringLiteral("analytics-dau-range"));
  ControlEnvironment::setLabelsHidden(range_, true);
  range_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  controls->layout()->addWidget(range_);
  column->addWidget(makeInsightHeader(localized("Daily Active Users"), "person.2.fill",
                                      Theme::toneColor(Theme::Tone::info), controls, this));

  content_ = new QWidget();
  new QVBoxLayout(content_);
  content_->layout()->setContentsMargins(0, 0, 0, 0);
  swap_ = new SkeletonSwap(makeAnalyticsSkeleton(QString::fromStdString(localized("Loading daily active users")),
                                                 {SkeletonShapes::Chart::Kind::line, 160, 2, false}),
                           content_, this);
  swap_->setObjectName(QStringLiteral("analytics-dau-body"));
  column->addWidget(swap_, 1);
  observer_ = model_->addObserver([this] { render(); });
  render();
}

DauSectionView::~DauSectionView() { model_->removeObserver(observer_); }

void DauSectionView::setDays(std::int64_t days) {
  if (days == days_) return;
  days_ = days;
  if (env_.defaults) env_.defaults->set(AnalyticsChartSettings::dauRangeKey, JSONValue(days));
  range_->refresh();
  render();
  model_->load(days_);
}

void DauSectionView::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  model_->load(days_);
}

void DauSectionView::render() {
  refresh_->setEnabled(!model_->isLoading());
  if (refreshing_) refreshing_->setVisible(model_->isLoading());
  const auto& data = model_->data();
  swap_->setLoading(!data);
  swap_->setMinimumHeight(data ? 0 : 200);
  if (!data || (rendered_ && rendered_->first == *data && rendered_->second == days_)) return;
  rendered_.emplace(*data, days_);
  refreshing_ = nullptr;
  QLayout* layout = content_->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  layout->addWidget(stateContent());
  static_cast<QVBoxLayout*>(layout)->addStretch(1);  // the content hangs from the top
  if (refreshing_) refreshing_->setVisible(model_->isLoading());
}

QWidget* DauSectionView::stateContent() {
  const DauResponse& data = *model_->data();
  switch (data.status) {
    case DauStatus::needsFirebaseAnalytics:
      return makeAnalyticsEmptyState(
          "plus.circle", localized("Firebase Analytics not wired"),
          data.detail.value_or(localized("This app has no linked GA4 property. Set up Firebase Analytics first — "
                                         "Integrations below → Firebase Analytics + Crashlytics → Set Up…")),
          AskAgentTarget{SetupTask::firebase, model_->app(), "analytics-dau", false});
    case DauStatus::needsReauth:
      return new NeedsReauthView(NeedsReauthView::Deps::live(env_.services), data.detail,
                                 localized("ADC token expired — re-run the gcloud command"));
    case DauStatus::error:
      if (meansNotConnected(data.detail)) return makeAnalyticsNotConnected("analytics-dau", model_->app(), env_.navigation);
      return makeInsightErrorText(data.detail.value_or(localized("Unknown error")), nullptr);
    case DauStatus::ok:
      break;
  }
  if (!data.series || data.series->empty()) {
    const std::string detail =
        localizedFormat("The property is wired and reachable, but hasn't received any events in the last %lld days. First "
                        "events appear within a few hours of an active install.",
                        {static_cast<long long>(days_)});
    return makeAnalyticsEmptyState("info.circle", localized("No GA4 traffic yet"), detail, std::optional<AskAgentTarget>());
  }
  return figures(data);
}

QWidget* DauSectionView::figures(const DauResponse& data) {
  const std::vector<DauPoint>& series = *data.series;
  const DauFigures figures = dauFigures(series, data.lastFinalizedDate);
  auto* body = new QWidget();
  body->setObjectName(QStringLiteral("analytics-dau-figures"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  auto* headline = new QHBoxLayout();
  headline->setSpacing(8);
  auto* today = new PlainLabel(dauCount(figures.today), body);
  today->setObjectName(QStringLiteral("analytics-dau-today"));
  today->setFont(Theme::metricFont());
  headline->addWidget(today, 0, Qt::AlignBaseline);
  auto* todayCaption = new PlainLabel(QString::fromStdString(localized("today")), body);
  todayCaption->setFont(Theme::calloutFont());
  todayCaption->setForegroundRole(QPalette::PlaceholderText);
  headline->addWidget(todayCaption, 0, Qt::AlignBaseline);
  if (figures.partial) {
    auto* partial = dauCaption(QString::fromStdString(localized("partial")), "analytics-dau-partial",
                               Theme::toneColor(Theme::Tone::caution), body);
    QFont italic = partial->font();
    italic.setItalic(true);
    partial->setFont(italic);
    headline->addWidget(partial, 0, Qt::AlignBaseline);
  }
  if (figures.change) {
    char number[32];
    std::snprintf(number, sizeof number, "%s%.1f", *figures.change >= 0 ? "+" : "", *figures.change);
    auto* change = new PlainLabel(QString::fromUtf8(number) + QString::fromStdString(localized("% vs yesterday")), body);
    change->setObjectName(QStringLiteral("analytics-dau-change"));
    QFont font = Theme::calloutFont();
    font.setWeight(QFont::DemiBold);
    change->setFont(font);
    const Theme::Tone tone = *figures.change >= 0 ? Theme::Tone::positive : Theme::Tone::critical;
    change->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::toneColor(tone))));
    headline->addWidget(change, 0, Qt::AlignBaseline);
  }
  headline->addStretch(1);
  column->addLayout(headline);

  std::vector<std::string> labels;
  std::vector<double> users, android, ios;
  for (const DauPoint& point : series) {
    labels.push_back(gaDayLabel(point.date));
    users.push_back(static_cast<double>(point.users));
    android.push_back(static_cast<double>(point.android.value_or(0)));
    ios.push_back(static_cast<double>(point.ios.value_or(0)));
  }
  const QColor accent = palette().color(QPalette::Highlight);
  std::vector<DayChartSeries> drawn;
  if (figures.split) {
    drawn.push_back({android, androidColor(), 1.5, false, 0.75});
    drawn.push_back({ios, iosColor(), 1.5, true, 0.75});
  } else {
    drawn.push_back({users, accent, 1.5, false, 0.35});
  }
  auto* chart = new DayChart(body);
  chart->setObjectName(QStringLiteral("analytics-dau-chart"));
  chart->setFixedHeight(160);
  chart->setMarkerColour(accent);
  chart->setData(
      labels, std::move(drawn),
      [](double value) { return value == std::round(value) ? std::to_string(static_cast<long long>(value)) : std::string(); },
      [series, labels, split = figures.split](int index) {
        const DauPoint& point = series[static_cast<std::size_t>(index)];
        QStringList lines{QString::number(point.users) + QString::fromStdString(localized(" · users"))};
        if (split)
          lines.append(QStringLiteral("android %1 · ios %2").arg(point.android.value_or(0)).arg(point.ios.value_or(0)));
        return std::pair{QString::fromStdString(labels[static_cast<std::size_t>(index)]), lines};
      });
  column->addWidget(chart);

  if (figures.split) {
    auto* legend = new QWidget(body);
    legend->setObjectName(QStringLiteral("analytics-dau-legend"));
    legend->setAccessibleName(QString::fromStdString(localized("DAU platform legend")));
    auto* row = new QHBoxLayout(legend);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(dauLegendItem(QStringLiteral("Android"), androidColor(), legend));
    row->addWidget(dauLegendItem(QStringLiteral("iOS"), iosColor(), legend));
    row->addStretch(1);
    column->addWidget(legend);
  }

  auto* stats = new QHBoxLayout();
  stats->setSpacing(16);
  stats->addWidget(new StatBlock(std::to_string(days_) + localized("d total"), dauCount(data.total.value_or(0)).toStdString(),
                                 std::nullopt, std::nullopt, body),
                   0, Qt::AlignBaseline);
  char average[32];
  std::snprintf(average, sizeof average, "%.1f", data.avg.value_or(0));
  stats->addWidget(new StatBlock(localized("avg/day"), average, std::nullopt, std::nullopt, body), 0, Qt::AlignBaseline);
  stats->addStretch(1);
  if (data.propertyId)
    stats->addWidget(dauCaption(QString::fromStdString(localized("GA4 prop ") + *data.propertyId), "analytics-dau-property",
                                Theme::tertiaryText(), body),
                     0, Qt::AlignBaseline);
  refreshing_ = dauCaption(QString::fromStdString(localized("refreshing…")), "analytics-dau-refreshing", Theme::tertiaryText(), body);
  stats->addWidget(refreshing_, 0, Qt::AlignBaseline);
  column->addLayout(stats);
  return body;
}

}  // namespace tw
