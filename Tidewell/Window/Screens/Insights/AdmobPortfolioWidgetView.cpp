#include "Tidewell/Window/Screens/Insights/AdmobPortfolioWidgetView.hpp"

#include <QBoxLayout>
#include <QFrame>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

#include "TWCore/Localization.hpp"
#include "TWCore/TWFormatters.hpp"
#include "Tidewell/Window/Kit/AskAgentTarget.hpp"
#include "Tidewell/Window/Kit/Controls/IconButton.hpp"
#include "Tidewell/Window/Kit/Headings.hpp"
#include "Tidewell/Window/Kit/Insight/EarningsChart.hpp"
#include "Tidewell/Window/Kit/NeedsApiEnabledView.hpp"
#include "Tidewell/Window/Kit/NeedsReauthView.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/RefreshedAtLabel.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Kit/StatBlock.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Insights/AdmobPortfolioModel.hpp"

namespace tw {

namespace {

QLabel* portfolioText(const std::string& text, const QFont& font, const QColor& colour, QWidget* parent, const char* name = "") {
  auto* label = new PlainLabel(QString::fromStdString(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(font);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(colour)));
  return label;
}

// Today's share of one earner: a faint full-width capsule, the share in the accent colour over it.
class ShareBar final : public QWidget {
 public:
  ShareBar(double share, QWidget* parent) : QWidget(parent), share_(share) { setFixedHeight(3); }
  double share() const { return share_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.045f);
    painter.setBrush(track);
    painter.drawRoundedRect(rect(), 1.5, 1.5);
    QColor fill = palette().color(QPalette::Highlight);
    fill.setAlphaF(0.65f);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(0, 0, width() * share_, height()), 1.5, 1.5);
  }

 private:
  double share_;
};

}  // namespace

QWidget* makeAdmobPortfolioSkeleton(QWidget* parent) {
  auto* skeleton = new SkeletonCanvas(
      QString::fromStdString(localized("Loading ad revenue")),
      [](double width) {
        SkeletonShapes::Pieces pieces;
        const auto bar = [&](double x, double y, double w, double h) {
          pieces.push_back({QRectF(x, y, std::max(0.0, w), h), SkeletonShapes::barRadius(h), 1, std::nullopt, false});
        };
        const bool wide = width >= AdmobPortfolioWidgetView::wideWidth;
        const double right = wide ? std::clamp(width * 0.28, 220.0, 320.0) : width;
        const double left = wide ? width - right - 20 : width;
        bar(0, 5, 120, 22);
        bar(128, 12, 38, 8);
        double x = 0;
        for (int index = 0; index < 3; ++index) {
          bar(x, 44, 44, 7);
          bar(x, 56, 64 + 6 * index, 11);
          x += 64 + 6 * index + 16;
        }
        for (auto piece : SkeletonShapes::chart({SkeletonShapes::Chart::Kind::bars, 140, true}, left)) {
          piece.rect.translate(0, 79);
          pieces.push_back(piece);
        }
        const double rightX = wide ? left + 20 : 0;
        double y = wide ? 0 : 79 + 140 + 14;
        bar(rightX, y, 120, 7);
        y += 16;
        for (int index = 0; index < 5; ++index) {
          bar(rightX, y, 100 + 20 * (index % 3), 9);
          bar(rightX + right - 48, y, 48, 9);
          bar(rightX + 20, y + 13, (right - 20) * (0.9 - 0.16 * index), 3);
          y += 16 + 9;
        }
        return pieces;
      },
      true, parent);
  skeleton->setObjectName(QStringLiteral("intel-admob-skeleton"));
  return skeleton;
}

AdmobPortfolioWidgetView::AdmobPortfolioWidgetView(std::shared_ptr<AdmobPortfolioModel> model, InsightCardEnv env, QWidget* parent)
    : QFrame(parent), model_(std::move(model)), env_(std::move(env)) {
  setObjectName(QStringLiteral("intel-admob"));
  auto* column = new QVBoxLayout(this);
  column->setSpacing(12);
  Theme::applyCardLook(this, 14);
  controls_ = makeInsightControls(this);
  refresh_ = makeInsightRefreshButton("intel-admob-refresh", controls_);
  controls_->layout()->addWidget(refresh_);
  connect(refresh_, &QAbstractButton::clicked, this, [this] { model_->load(true); });
  column->addWidget(new PanelHeader(new CardTitle(localized("Ad revenue"), "dollarsign.circle.fill",
                                                  Theme::toneColor(Theme::Tone::positive), localized("All apps · last 30 days")),
                                    controls_, this));
  content_ = new QWidget();
  new QVBoxLayout(content_);
  content_->layout()->setContentsMargins(0, 0, 0, 0);
  swap_ = new SkeletonSwap(makeAdmobPortfolioSkeleton(), content_, this);
  column->addWidget(swap_, 1);
  observer_ = model_->addObserver([this] { render(); });
  render();
}

AdmobPortfolioWidgetView::~AdmobPortfolioWidgetView() { model_->removeObserver(observer_); }

bool AdmobPortfolioWidgetView::wide() const { return columns_ && columns_->direction() == QBoxLayout::LeftToRight; }

void AdmobPortfolioWidgetView::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  model_->appeared();
}

void AdmobPortfolioWidgetView::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  arrange();
}

void AdmobPortfolioWidgetView::arrange() {
  if (!columns_) return;
  const bool isWide = content_->width() >= wideWidth;
  columns_->setDirection(isWide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  columns_->setSpacing(isWide ? 20 : 14);
  if (isWide) {
    rightColumn_->setMinimumWidth(220);
    rightColumn_->setMaximumWidth(320);
    rightColumn_->setMinimumHeight(0);
  } else {
    rightColumn_->setMinimumWidth(0);
    rightColumn_->setMaximumWidth(QWIDGETSIZE_MAX);
    rightColumn_->setMinimumHeight(160);
  }
}

void AdmobPortfolioWidgetView::render() {
  const bool loading = model_->isLoading();
  refresh_->setEnabled(!loading);
  refresh_->setToolTip(plainToolTip(localized(loading ? "Refreshing ad revenue…" : "Refetch the portfolio's AdMob revenue")));
  const auto& data = model_->data();
  delete refreshedAt_;
  refreshedAt_ = nullptr;
  if (data && data->lastRefreshedAt) {
    refreshedAt_ = new RefreshedAtLabel(*data->lastRefreshedAt, controls_);
    refreshedAt_->setObjectName(QStringLiteral("intel-admob-refreshed-at"));
    static_cast<QHBoxLayout*>(controls_->layout())->insertWidget(0, refreshedAt_);
  }
  swap_->setLoading(!data);
  swap_->setMinimumHeight(data ? 0 : 140);
  if (!data || rendered_ == data) return;
  rendered_ = data;
  columns_ = nullptr;
  rightColumn_ = nullptr;
  QLayout* layout = content_->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  layout->addWidget(stateContent());
  arrange();
}

QWidget* AdmobPortfolioWidgetView::stateContent() {
  const AdmobPortfolioResponse& data = *model_->data();
  switch (data.status) {
    case AdmobPortfolioStatus::needsReauth:
      return new NeedsReauthView(NeedsReauthView::Deps::live(env_.services), data.detail,
                                 localized("Google sign-in needed for AdMob"));
    case AdmobPortfolioStatus::needsApiEnabled:
      return new NeedsApiEnabledView(data.activationURL, data.detail);
    case AdmobPortfolioStatus::needsAdmobAccount:
      return makeAnalyticsEmptyState("info.circle", localized("No AdMob account"),
                                     data.detail.value_or(localized("Sign in at admob.google.com to create one, then refresh.")),
                                     std::optional<AskAgentTarget>());
    case AdmobPortfolioStatus::noAppsLinked:
      return makeAnalyticsEmptyState(
          "info.circle", localized("No Flutter apps linked to AdMob"),
          data.detail.value_or(localizedFormat("Linked 0 of %lld Flutter apps to AdMob entries.",
                                               {static_cast<long long>(data.totalAppCount)})),
          std::optional<AskAgentTarget>());
    case AdmobPortfolioStatus::error:
      return makeInsightErrorText(data.detail.value_or(localized("Unknown error")), nullptr);
    case AdmobPortfolioStatus::ok:
      return figures();
  }
  return makeInsightErrorText(localized("Unknown error"), nullptr);
}

QWidget* AdmobPortfolioWidgetView::figures() {
  const AdmobPortfolioResponse& data = *model_->data();
  const auto money = [&](double amount) { return TWFormatters::money(amount, data.currency); };
  const QColor primary = palette().color(QPalette::WindowText);
  auto* body = new QWidget();
  body->setObjectName(QStringLiteral("intel-admob-figures"));
  columns_ = new QBoxLayout(QBoxLayout::TopToBottom, body);
  columns_->setContentsMargins(0, 0, 0, 0);

  auto* left = new QWidget(body);
  auto* leftColumn = new QVBoxLayout(left);
  leftColumn->setContentsMargins(0, 0, 0, 0);
  leftColumn->setSpacing(10);
  auto* headline = new QHBoxLayout();
  headline->setSpacing(8);
  headline->addWidget(portfolioText(money(data.totalToday), Theme::metricFont(), primary, left, "intel-admob-today"), 0,
                      Qt::AlignBaseline);
  headline->addWidget(portfolioText(localized("today"), Theme::calloutFont(), Theme::secondaryText(), left), 0, Qt::AlignBaseline);
  if (data.todayProvisional) {
    const QColor orange = Theme::toneColor(Theme::Tone::caution);
    QColor fill = orange;
    fill.setAlphaF(0.15f);
    auto* estimate = portfolioText(localized("est"), Theme::captionFont(), orange, left, "intel-admob-est");
    estimate->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 7px; padding: 1px 6px;")
                                .arg(Theme::cssColor(orange), Theme::cssColor(fill)));
    headline->addWidget(estimate, 0, Qt::AlignBaseline);
  }
  headline->addStretch(1);
  leftColumn->addLayout(headline);
  auto* stats = new QHBoxLayout();
  stats->setSpacing(16);
  stats->addWidget(new StatBlock(localized("yesterday"), money(data.totalYesterday), std::nullopt, std::nullopt, left));
  stats->addWidget(new StatBlock(TW_L("7d", "Revenue stat: last 7 days"), money(data.total7d), data.total7dVsPriorPct,
                                 localized("vs prior 7d"), left));
  stats->addWidget(new StatBlock(TW_L("30d", "Revenue stat: last 30 days"), money(data.total30d), data.total30dVsPriorPct,
                                 localized("vs prior 30d"), left));
  stats->addStretch(1);
  leftColumn->addLayout(stats);
  if (data.mediationAvailable && data.mediationTotal30d > 0) {
    std::string split = localized("30d split: Network %@ · Mediation %@");
    for (const std::string& amount : {money(data.total30d - data.mediationTotal30d), money(data.mediationTotal30d)})
      if (const auto slot = split.find("%@"); slot != std::string::npos) split.replace(slot, 2, amount);
    leftColumn->addWidget(portfolioText(split, Theme::captionFont(), Theme::secondaryText(), left, "intel-admob-split"));
  }
  if (data.mediationDetail) {
    auto* note = portfolioText(localized("Mediation revenue unavailable. Showing network-only totals."), Theme::captionFont(),
                               Theme::toneColor(Theme::Tone::caution), left, "intel-admob-mediation-notice");
    note->setToolTip(plainToolTip(*data.mediationDetail));
    leftColumn->addWidget(note);
  }
  leftColumn->addWidget(new EarningsChart(data.series, data.currency, 1.5, 140, true, left), 1);
  columns_->addWidget(left, 1);

  rightColumn_ = new QWidget(body);
  rightColumn_->setObjectName(QStringLiteral("intel-admob-top-earners"));
  auto* right = new QVBoxLayout(rightColumn_);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(8);
  right->addWidget(portfolioText(localized("TOP EARNERS TODAY"), Theme::captionFont(), Theme::tertiaryText(), rightColumn_));
  if (data.topEarners.empty())
    right->addWidget(portfolioText(localized("No revenue yet today."), Theme::calloutFont(), Theme::secondaryText(), rightColumn_,
                                   "intel-admob-no-earners"));
  int position = 0;
  for (const AdmobAppEarningsSummary& earner : data.topEarners) {
    const double share = admobEarnerShare(earner.todayEarnings, data.totalToday);
    auto* row = new QWidget(rightColumn_);
    row->setObjectName(QString::fromStdString("intel-admob-earner-" + earner.appID));
    auto* lines = new QVBoxLayout(row);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(3);
    auto* line = new QHBoxLayout();
    line->setSpacing(6);
    auto* number = portfolioText(std::to_string(++position) + ".", Theme::captionFont(), Theme::tertiaryText(), row);
    number->setFixedWidth(14);
    line->addWidget(number);
    QFont nameFont = Theme::calloutFont();
    nameFont.setWeight(QFont::DemiBold);
    auto* name = portfolioText(earner.appName, nameFont, primary, row, "intel-admob-earner-name");
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(name, 1);
    line->addWidget(portfolioText(money(earner.todayEarnings), Theme::calloutFont(), primary, row, "intel-admob-earner-amount"));
    auto* percent = portfolioText(std::to_string(std::llround(share * 100)) + "%", Theme::captionFont(), Theme::tertiaryText(), row,
                                  "intel-admob-earner-share");
    percent->setFixedWidth(36);
    percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(percent);
    lines->addLayout(line);
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(20, 0, 0, 0);
    bar->addWidget(new ShareBar(share, row));
    lines->addLayout(bar);
    right->addWidget(row);
  }
  right->addSpacing(12);
  right->addStretch(1);
  auto* divider = new QFrame(rightColumn_);
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::hairline())));
  right->addWidget(divider);
  right->addWidget(portfolioText(localizedFormat("%lld of %lld apps linked", {static_cast<long long>(data.linkedAppCount),
                                                                                static_cast<long long>(data.totalAppCount)}),
                                 Theme::captionFont(), Theme::tertiaryText(), rightColumn_, "intel-admob-linked"));
  columns_->addWidget(rightColumn_);
  return body;
}

}  // namespace tw
