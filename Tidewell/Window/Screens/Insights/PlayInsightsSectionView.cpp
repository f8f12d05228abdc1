#include "Tidewell/Window/Screens/Insights/PlayInsightsSectionView.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "TWCore/Localization.hpp"
#include "TWCore/TWFormatters.hpp"
#include "Tidewell/Window/Kit/AsOfPill.hpp"
#include "Tidewell/Window/Kit/AskAgentButton.hpp"
#include "Tidewell/Window/Kit/AskAgentTarget.hpp"
#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/IconButton.hpp"
#include "Tidewell/Window/Kit/Controls/SegmentedPicker.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/Insight/AnalyticsSkeleton.hpp"
#include "Tidewell/Window/Kit/Insight/DayChart.hpp"
#include "Tidewell/Window/Kit/Insight/InsightsHeadline.hpp"
#include "Tidewell/Window/Kit/Insight/NeedsBucketGrantView.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Kit/StatBlock.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/WebPageOpener.hpp"
#include "Tidewell/Window/Screens/Insights/PlayInsightsSectionModel.hpp"

namespace tw {

namespace {

using ViewTab = PlayInsightsSectionModel::ViewTab;

std::string playCount(std::int64_t count) { return TWFormatters::compactNumber(count); }

QLabel* playText(const std::string& text, const QFont& font, const QColor& colour, QWidget* parent, const char* name = "") {
  auto* label = new PlainLabel(QString::fromStdString(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(font);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(colour)));
  return label;
}

// One stage of the funnel: a faint track and the stage's share in the accent colour, its end
// marked in the tint.
class FunnelBar final : public QWidget {
 public:
  FunnelBar(double share, QWidget* parent) : QWidget(parent), share_(share) {
    setFixedHeight(14);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  double share() const { return share_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.06f);
    painter.fillRect(rect(), track);
    const QColor accent = palette().color(QPalette::Highlight);
    QColor fill = accent;
    fill.setAlphaF(0.25f);
    const double filled = width() * share_;
    painter.fillRect(QRectF(0, 0, filled, height()), fill);
    painter.fillRect(QRectF(std::max(0.0, filled - 2), 0, 2, height()), accent);
  }

 private:
  double share_;
};

DayChart* playChart(const std::vector<std::string>& dates, const std::vector<double>& values, const std::string& suffix,
                    bool ratings, const char* name, QWidget* parent) {
  std::vector<std::string> labels;
  for (const std::string& date : dates) labels.push_back(TWFormatters::dayLabel(date));
  auto* chart = new DayChart(parent);
  chart->setObjectName(QString::fromLatin1(name));
  chart->setFixedHeight(140);
  DayChartSeries series;
  series.values = values;
  series.colour = parent->palette().color(QPalette::Highlight);
  series.fillOpacity = 0.18;
  chart->setData(
      labels, {series},
      [ratings](double value) {
        if (ratings) {
          char text[16];
          std::snprintf(text, sizeof text, "%.1f", value);
          return std::string(text);
        }
        return TWFormatters::compactNumber(static_cast<std::int64_t>(value));
      },
      [labels, values, suffix, ratings](int point) {
        const double value = values[static_cast<std::size_t>(point)];
        std::string amount;
        if (ratings) {
          char text[16];
          std::snprintf(text, sizeof text, "%.2f", value);
          amount = text;
        } else {
          amount = TWFormatters::compactNumber(static_cast<std::int64_t>(value));
        }
        return std::pair{QString::fromStdString(labels[static_cast<std::size_t>(point)]),
                         QStringList{QString::fromStdString(amount + localized(suffix.c_str()))}};
      },
      ratings ? std::optional(std::pair{0.0, 5.0}) : std::nullopt);
  return chart;
}

}  // namespace

std::optional<std::int64_t> playStaleInstallsProxy(const PlayInsightsAppResponse& response) {
  if (!response.audience || !response.audience->asOf || !response.acquisition || !response.acquisition->asOf) return std::nullopt;
  if (!(*response.audience->asOf < *response.acquisition->asOf) || response.acquisition->series.empty()) return std::nullopt;
  const auto& series = response.acquisition->series;
  std::int64_t sum = 0;
  for (std::size_t index = series.size() > 7 ? series.size() - 7 : 0; index < series.size(); ++index) sum += series[index].installers;
  return sum;
}

PlayInsightsSectionView::PlayInsightsSectionView(std::shared_ptr<PlayInsightsSectionModel> model, InsightCardEnv env, QWidget* parent)
    : QFrame(parent), model_(std::move(model)), env_(std::move(env)) {
  setObjectName(QStringLiteral("analytics-play-insights"));
  auto* column = new QVBoxLayout(this);
  column->setSpacing(12);
  Theme::applyCardLook(this, 14);

  controls_ = makeInsightControls(this);
  std::vector<PickerOption> options;
  for (const ViewTab tab : {ViewTab::audience, ViewTab::acquisition, ViewTab::quality})
    options.push_back({QString::fromStdString(PlayInsightsSectionModel::label(tab)),
                       QString::fromStdString(PlayInsightsSectionModel::rawValue(tab))});
  picker_ = new SegmentedPicker(
      QString::fromStdString(localized("Play Console view")),
      Binding<QVariant>{[this] { return QVariant(QString::fromStdString(PlayInsightsSectionModel::rawValue(model_->tab()))); },
                        [this](const QVariant& value) {
                          if (const auto tab = PlayInsightsSectionModel::tabFromRawValue(value.toString().toStdString()))
                            model_->setTab(*tab);
                        }},
      std::move(options), controls_);
  picker_->setObjectName(QStringLiteral("overview-insights-tab"));
  ControlEnvironment::setLabelsHidden(picker_, true);
  picker_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  controls_->layout()->addWidget(picker_);
  refresh_ = makeInsightRefreshButton("analytics-play-insights-refresh", controls_);
  refresh_->setToolTip(plainToolTip(localized("Refetch Play Console data")));
  connect(refresh_, &QAbstractButton::clicked, this, [this] { model_->load(); });
  controls_->layout()->addWidget(refresh_);
  column->addWidget(makeInsightHeader(localized("Play Console"), "play.rectangle.fill", QColor(48, 176, 199), controls_, this));

  content_ = new QWidget();
  new QVBoxLayout(content_);
  content_->layout()->setContentsMargins(0, 0, 0, 0);
  swap_ = new SkeletonSwap(makeAnalyticsSkeleton(QString::fromStdString(localized("Loading Play Console")),
                                                 {SkeletonShapes::Chart::Kind::line, 140, 2, true}),
                           content_, this);
  swap_->setObjectName(QStringLiteral("analytics-play-insights-body"));
  column->addWidget(swap_, 1);
  observer_ = model_->addObserver([this] { render(); });
  render();
}

PlayInsightsSectionView::~PlayInsightsSectionView() { model_->removeObserver(observer_); }

void PlayInsightsSectionView::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  model_->appeared();
}

void PlayInsightsSectionView::render() {
  refresh_->setEnabled(!model_->isLoading());
  picker_->refresh();
  const auto asOf = model_->tabAsOf();
  if (asOf != shownAsOf_ || (asOf && !asOf_)) {
    delete asOf_;
    asOf_ = nullptr;
    shownAsOf_ = asOf;
    if (asOf) {
      asOf_ = new AsOfPill(*asOf, controls_);
      asOf_->setObjectName(QStringLiteral("analytics-play-insights-as-of"));
      static_cast<QHBoxLayout*>(controls_->layout())->insertWidget(1, asOf_);
    }
  }
  const auto& data = model_->data();
  swap_->setLoading(!data);
  swap_->setMinimumHeight(data ? 0 : 120);
  if (link_) {
    link_->setText(QString::fromStdString(localized(model_->linking() ? "Linking…" : "Link Bucket")));
    link_->setEnabled(!model_->linking() && !model_->bucketUri().empty());
    link_->setToolTip(plainToolTip(localized(model_->bucketUri().empty() ? "Paste the gs:// URI first" : "Link this bucket")));
  }
  if (!data) return;
  const auto shown = std::make_tuple(*data, static_cast<int>(model_->tab()), model_->linking(), model_->linkError());
  if (rendered_ == shown) return;
  // Typing in the bucket field changes nothing here: the form is rebuilt only for a new answer,
  // tab or link outcome, and keeps what was typed.
  rendered_ = shown;
  bucket_ = nullptr;
  link_ = nullptr;
  QLayout* layout = content_->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  layout->addWidget(stateContent());
  static_cast<QVBoxLayout*>(layout)->addStretch(1);
}

QWidget* PlayInsightsSectionView::stateContent() {
  const PlayInsightsAppResponse& data = *model_->data();
  switch (data.status) {
    case PlayInsightsStatus::ok:
      return tabContent(data);
    case PlayInsightsStatus::needsProvisioning:
      return linkForm();
    case PlayInsightsStatus::needsPermission:
      return makeNeedsBucketGrantView(data.detail);
    case PlayInsightsStatus::badUri:
      return makeAnalyticsEmptyState("exclamationmark.triangle", localized("Bad bucket URI"),
                                     data.detail.value_or(localized("Saved URI doesn't match gs://pubsite_prod_rev_<id>.")),
                                     std::optional<AskAgentTarget>());
    case PlayInsightsStatus::noData:
      return makeAnalyticsEmptyState("info.circle", localized("No Play data yet"),
                                     localized("No bulk-report rows for this app's package in the last month. New apps may take "
                                               "a day or two before Play writes the first CSV."),
                                     std::optional<AskAgentTarget>());
    case PlayInsightsStatus::error:
      return makeInsightErrorText(data.detail.value_or(localized("Unknown error")), nullptr);
  }
  return makeInsightErrorText(localized("Unknown error"), nullptr);
}

QWidget* PlayInsightsSectionView::tabContent(const PlayInsightsAppResponse& data) {
  auto* body = new QWidget();
  body->setObjectName(QStringLiteral("analytics-play-insights-tab"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  switch (model_->tab()) {
    case ViewTab::audience: {
      if (!data.audience) break;
      const AudienceSeries& audience = *data.audience;
      column->addWidget(new InsightsHeadline(playCount(audience.installedAudience),
                                             TW_L("installed", "Play Console: devices with the app installed"),
                                             {{localized("30d installs"), playCount(audience.installsWindow)},
                                              {localized("30d uninstalls"), playCount(audience.uninstallsWindow)}},
                                             body));
      if (const auto proxy = playStaleInstallsProxy(data)) {
        auto* note = new QFrame(body);
        note->setObjectName(QStringLiteral("analytics-play-stale-installs"));
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.04f);
        note->setStyleSheet(QStringLiteral("QFrame#analytics-play-stale-installs { background: %1; border-left: 2px solid %2; }")
                                .arg(Theme::cssColor(fill), Theme::cssColor(palette().color(QPalette::Highlight))));
        auto* row = new QHBoxLayout(note);
        row->setContentsMargins(6, 6, 6, 6);
        auto* symbol = new PlainLabel(note);
        symbol->setPixmap(Theme::tintedSymbol("info.circle", Theme::secondaryText(), 12));
        row->addWidget(symbol);
        row->addWidget(playText(playCount(*proxy) + localized(" store-listing installers in the last 7 days (through ") +
                                    *data.acquisition->asOf + ")",
                                Theme::calloutFont(), palette().color(QPalette::WindowText), note, "analytics-play-stale-proxy"),
                       1);
        auto* stuck = playText(localized("installs CSV stuck at ") + *audience.asOf, Theme::captionFont(), Theme::tertiaryText(), note);
        stuck->setToolTip(plainToolTip(localized("Play hasn't published a fresh installs CSV since ") + *audience.asOf +
                                       localized("; this proxy is sourced from the daily store_performance report.")));
        row->addWidget(stuck);
        column->addWidget(note);
      }
      std::vector<std::string> dates;
      std::vector<double> values;
      for (const InstallsPoint& point : audience.series) {
        dates.push_back(point.date);
        values.push_back(static_cast<double>(point.installedAudience));
      }
      column->addWidget(playChart(dates, values, " · installed", false, "analytics-play-audience-chart", body));
      break;
    }
    case ViewTab::acquisition: {
      if (!data.acquisition) break;
      const AcquisitionFunnel& funnel = *data.acquisition;
      std::string primary = "—";
      if (funnel.visitorToInstallerPct) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f%%", *funnel.visitorToInstallerPct);
        primary = text;
      }
      column->addWidget(new InsightsHeadline(primary, localized("visitors → installers"),
                                             {{localized("visitors 30d"), playCount(funnel.storeListingVisitorsWindow)},
                                              {localized("acquisitions 30d"), playCount(funnel.storeListingAcquisitionsWindow)},
                                              {localized("installers 30d"), playCount(funnel.installersWindow)}},
                                             body));
      const std::pair<const char*, std::int64_t> stages[] = {{"visitors", funnel.storeListingVisitorsWindow},
                                                              {"acquisitions", funnel.storeListingAcquisitionsWindow},
                                                              {"installers", funnel.installersWindow}};
      std::int64_t scale = 1;
      for (const auto& [name, value] : stages) scale = std::max(scale, value);
      auto* rows = new QVBoxLayout();
      rows->setSpacing(6);
      for (const auto& [name, value] : stages) {
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        auto* stage = playText(localized(name), Theme::captionFont(), Theme::secondaryText(), body);
        stage->setFixedWidth(110);
        row->addWidget(stage);
        auto* bar = new FunnelBar(static_cast<double>(value) / static_cast<double>(scale), body);
        bar->setObjectName(QStringLiteral("analytics-play-funnel-") + QString::fromLatin1(name));
        row->addWidget(bar, 1);
        auto* shown = playText(playCount(value), Theme::captionFont(), palette().color(QPalette::WindowText), body);
        shown->setFixedWidth(80);
        shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(shown);
        rows->addLayout(row);
      }
      column->addLayout(rows);
      break;
    }
    case ViewTab::quality: {
      if (!data.quality) break;
      const QualitySnapshot& quality = *data.quality;
      std::string primary = "—";
      if (quality.cumulativeAvgRating > 0) {
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", std::min(quality.cumulativeAvgRating, 5.0));
        primary = text;
      }
      column->addWidget(new InsightsHeadline(primary, localized("avg rating"),
                                             {{localized("days with data 30d"), playCount(quality.ratingPointsWindow)}}, body));
      std::vector<std::string> dates;
      std::vector<double> values;
      for (const RatingPoint& point : quality.avgRatingSeries) {
        dates.push_back(point.date);
        values.push_back(std::clamp(point.cumulativeAvgRating, 0.0, 5.0));  // stars stay within the 0...5 scale
      }
      column->addWidget(playChart(dates, values, " · avg rating", true, "analytics-play-quality-chart", body));
      break;
    }
  }
  return body;
}

QWidget* PlayInsightsSectionView::linkForm() {
  auto* form = new QWidget();
  form->setObjectName(QStringLiteral("analytics-play-link-form"));
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  QFont heading = Theme::calloutFont();
  heading.setWeight(QFont::DemiBold);
  column->addWidget(playText(localized("Link your Play Console bulk-report bucket"), heading, palette().color(QPalette::WindowText), form));
  auto* askRow = new QHBoxLayout();
  askRow->setSpacing(8);
  askRow->addWidget(new AskAgentButton(AskAgentTarget{SetupTask::playReports, model_->app(), "analytics-play-reports", false},
                                       localized("Ask Your Agent"), form));
  askRow->addWidget(playText(localized("Your AI agent can find the bucket and link it — or paste it yourself below."),
                             Theme::calloutFont(), Theme::secondaryText(), form),
                    1);
  column->addLayout(askRow);
  auto* hintRow = new QHBoxLayout();
  hintRow->setSpacing(8);
  // The window's own hint: only its *emphasised* words are markup.
  QString hint = QString::fromStdString(localized("Open Play Console → Download reports → click *Copy Cloud Storage URI*. Paste it "
                                                  "here."))
                     .toHtmlEscaped();
  hint.replace(QRegularExpression(QStringLiteral("\\*(.+?)\\*")), QStringLiteral("<i>\\1</i>"));
  auto* hintText = new QLabel(hint, form);
  hintText->setTextFormat(Qt::RichText);
  hintText->setWordWrap(true);
  hintText->setFont(Theme::calloutFont());
  hintText->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  hintRow->addWidget(hintText, 1);
  auto* open = new QPushButton(QString::fromStdString(localized("Open Play Console")), form);
  open->setObjectName(QStringLiteral("analytics-open-play-console"));
  open->setFlat(true);
  open->setFont(Theme::calloutFont());
  connect(open, &QPushButton::clicked, this, [] { openWebPageInBackground(playConsoleAddress); });
  hintRow->addWidget(open);
  column->addLayout(hintRow);
  bucket_ = new QLineEdit(QString::fromStdString(model_->bucketUri()), form);
  bucket_->setObjectName(QStringLiteral("analytics-bucket-uri"));
  bucket_->setPlaceholderText(QStringLiteral("gs://pubsite_prod_rev_1234567890123456789"));
  bucket_->setAccessibleName(QString::fromStdString(localized("Play reports bucket URI")));
  QFont mono = Theme::fixedPitchFont();
  mono.setPointSizeF(Theme::calloutFont().pointSizeF());
  bucket_->setFont(mono);
  connect(bucket_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setBucketUri(text.toStdString()); });
  connect(bucket_, &QLineEdit::returnPressed, this, [this] { startLink(); });
  column->addWidget(bucket_);
  auto* linkRow = new QHBoxLayout();
  link_ = new QPushButton(form);
  link_->setObjectName(QStringLiteral("analytics-link-bucket"));
  Theme::styleButton(link_, Theme::ButtonKind::secondary);
  connect(link_, &QPushButton::clicked, this, [this] { startLink(); });
  linkRow->addWidget(link_);
  if (const auto& error = model_->linkError()) {
    auto* failed = makeInsightErrorText(*error, form);
    failed->setObjectName(QStringLiteral("analytics-link-error"));
    linkRow->addWidget(failed, 1);
  }
  linkRow->addStretch(1);
  column->addLayout(linkRow);
  link_->setText(QString::fromStdString(localized(model_->linking() ? "Linking…" : "Link Bucket")));
  link_->setEnabled(!model_->linking() && !model_->bucketUri().empty());
  link_->setToolTip(plainToolTip(localized(model_->bucketUri().empty() ? "Paste the gs:// URI first" : "Link this bucket")));
  return form;
}

void PlayInsightsSectionView::startLink() {
  if (model_->linking() || model_->bucketUri().empty()) return;
  model_->linkBucket();
}

}  // namespace tw
