#include "Tidewell/Window/Screens/Insights/Tiles/CrashInboxPortfolioModal.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioCrashDetailSheet.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileClickRow.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileLook.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileSheetFrame.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileTexts.hpp"

namespace tw {

namespace {

QLabel* crashChip(const std::string& text, const QFont& font, QColor colour, std::optional<QColor> fill, QWidget* parent) {
  auto* chip = new PlainLabel(TileLook::qs(text), parent);
  chip->setFont(font);
  QColor border = colour;
  if (!fill) border.setAlphaF(0.3);
  chip->setStyleSheet(QStringLiteral("color: %1; border: 1px solid %2; border-radius: 3px; padding: 0px 4px; background: %3;")
                          .arg(Theme::cssColor(colour), Theme::cssColor(border),
                               fill ? Theme::cssColor(*fill) : QStringLiteral("transparent")));
  return chip;
}

QWidget* crashRow(const AggregatedCrashItem& item, std::function<void()> open, QWidget* parent) {
  QColor bar = item.isCurrentVersion ? TileLook::color(TileTone::red) : TileLook::color(TileTone::secondary);
  if (!item.isCurrentVersion) bar.setAlphaF(0.2);
  auto* row = new TileClickRow(std::move(open), bar, parent);
  row->setObjectName(TileLook::qs("inbox-crash-row-" + AXID::slug(item.crash.issueId)));
  auto* top = new QHBoxLayout();
  top->setSpacing(6);
  const bool android = item.crash.platform == "ANDROID";
  auto* badge = crashChip(TileTexts::crashPlatformBadge(item.crash.platform), TileLook::caption2(),
                          TileLook::color(android ? TileTone::accent : TileTone::blue), std::nullopt, row);
  badge->setObjectName(QStringLiteral("inbox-crash-platform"));
  badge->setAccessibleName(TileLook::qs(localized("platform ")) + TileLook::qs(item.crash.platform).toLower());
  top->addWidget(badge);
  top->addWidget(crashChip(item.appName, TileLook::caption2(), TileLook::color(TileTone::tertiary), std::nullopt, row));
  top->addStretch(1);
  auto* counts = TileLook::label(TileTexts::crashCounts(item.crash), TileLook::caption(), TileTone::secondary, row);
  counts->setObjectName(QStringLiteral("inbox-crash-counts"));
  counts->setToolTip(TileLook::qs(localizedFormat("%lld crash events, %lld unique installs affected",
                                                  {item.crash.eventCount, item.crash.userCount})));
  top->addWidget(counts);
  row->column()->addLayout(top);
  auto* title = TileLook::elidedLabel(item.crash.title, TileLook::callout(), TileTone::primary, row);
  title->setObjectName(QStringLiteral("inbox-crash-title"));
  row->column()->addWidget(title);
  if (!item.versions.empty()) {
    auto* versions = new QHBoxLayout();
    versions->setSpacing(4);
    for (const std::string& version : item.versions) {
      const bool current = item.appCurrentVersion && *item.appCurrentVersion == version;
      QColor green = TileLook::color(TileTone::green);
      QColor greenFill = green;
      greenFill.setAlphaF(0.10);
      auto* chip = crashChip(current ? version + "  " + localized("CURRENT") : version, TileLook::caption2(),
                             current ? green : TileLook::color(TileTone::secondary),
                             current ? std::optional<QColor>(greenFill) : std::nullopt, row);
      chip->setObjectName(current ? QStringLiteral("inbox-crash-version-current") : QStringLiteral("inbox-crash-version"));
      versions->addWidget(chip);
    }
    versions->addStretch(1);
    row->column()->addLayout(versions);
  }
  return row;
}

}  // namespace

CrashInboxPortfolioModal::CrashInboxPortfolioModal(PortfolioCrashSnapshot snapshot,
                                                   std::function<void(const std::string&)> showApp, QWidget* parent)
    : QDialog(parent), snapshot_(std::move(snapshot)), showApp_(std::move(showApp)) {
  setObjectName(QStringLiteral("inbox-crashes-modal"));
  setWindowTitle(TileLook::qs(localized("Crash Inbox")));
  setFixedWidth(720);
  setMaximumHeight(540);
  resize(720, 540);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(14, 14, 14, 14);
  column_->setSpacing(10);
  render();
}

void CrashInboxPortfolioModal::setSnapshot(PortfolioCrashSnapshot snapshot) {
  snapshot_ = std::move(snapshot);
  render();
}

void CrashInboxPortfolioModal::setExpanded(bool expanded) {
  expanded_ = expanded;
  render();
}

void CrashInboxPortfolioModal::openApp(const std::string& appId) {
  reject();
  if (showApp_) showApp_(appId);
}

void CrashInboxPortfolioModal::select(std::size_t index) {
  if (index >= snapshot_.topCrashes.size()) return;
  const AggregatedCrashItem item = snapshot_.topCrashes[index];
  if (detail_) detail_->deleteLater();
  auto* sheet = new PortfolioCrashDetailSheet(
      item,
      [this, appId = item.appId] {
        if (detail_) {
          detail_->reject();
          detail_ = nullptr;
        }
        openApp(appId);
      },
      this);
  detail_ = sheet;
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  connect(sheet, &QDialog::finished, this, [this, sheet] {
    if (detail_ == sheet) detail_ = nullptr;
  });
  sheet->setWindowModality(Qt::WindowModal);
  sheet->show();
}

void CrashInboxPortfolioModal::render() {
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    if (QLayout* layout = item->layout()) {
      while (QLayoutItem* inner = layout->takeAt(0)) {
        if (inner->widget()) inner->widget()->deleteLater();
        delete inner;
      }
    }
    delete item;
  }
  auto* header = new QWidget(this);
  auto* headerLayout = TileSheetFrame::header(this, localized("Crash Inbox"),
                                              TileTexts::crashSummary(snapshot_, std::chrono::system_clock::now()),
                                              "inbox-crashes-summary");
  headerLayout->setContentsMargins(0, 0, 0, 0);
  header->setLayout(headerLayout);
  column_->addWidget(header);
  if (snapshot_.topCrashes.empty() && snapshot_.appErrors.empty()) {
    auto* empty = TileLook::label(localized("No urgent crashes \u2014 all green."), TileLook::callout(),
                                  TileTone::tertiary, this);
    empty->setObjectName(QStringLiteral("inbox-crashes-empty"));
    empty->setAlignment(Qt::AlignCenter);
    column_->addWidget(empty);
    column_->addStretch(1);
    return;
  }
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("inbox-crashes-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll);
  auto* stack = new QVBoxLayout(body);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(6);
  const std::size_t total = snapshot_.topCrashes.size();
  const std::size_t visible = TileTexts::crashVisibleCount(total, expanded_);
  for (std::size_t index = 0; index < visible; ++index)
    stack->addWidget(crashRow(snapshot_.topCrashes[index], [this, index] { select(index); }, body));
  if (visible < total) {
    auto* more = new QPushButton(TileLook::qs(localizedFormat("view all %lld", {static_cast<long long>(total)})), body);
    more->setObjectName(QStringLiteral("inbox-crashes-view-all"));
    more->setFont(TileLook::caption());
    more->setFlat(true);
    connect(more, &QPushButton::clicked, this, [this] { setExpanded(true); });
    stack->addWidget(more, 0, Qt::AlignLeft);
  } else if (expanded_ && total > TileTexts::crashRowsShown) {
    auto* less = new QPushButton(TileLook::qs(localized("collapse")), body);
    less->setObjectName(QStringLiteral("inbox-crashes-collapse"));
    less->setFont(TileLook::caption());
    less->setFlat(true);
    connect(less, &QPushButton::clicked, this, [this] { setExpanded(false); });
    stack->addWidget(less, 0, Qt::AlignLeft);
  }
  if (!snapshot_.appErrors.empty()) {
    stack->addSpacing(8);
    for (const auto& group : TileTexts::crashErrorGroups(snapshot_.appErrors)) {
      auto* line = new QWidget(body);
      line->setObjectName(TileLook::qs("inbox-crash-error-group-" + toString(group.first)));
      auto* layout = new QHBoxLayout(line);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(6);
      std::string lead = localizedFormat("\u26a0 %lld", {static_cast<long long>(group.second.size())});
      lead += " " + TileTexts::crashStatusLabel(group.first) + " \u2014";
      auto* leadLabel = TileLook::label(lead, TileLook::caption(), TileTone::orange, line);
      leadLabel->setObjectName(QStringLiteral("inbox-crash-error-lead"));
      layout->addWidget(leadLabel);
      for (const AppCrashError& error : group.second) {
        auto* app = new QPushButton(TileLook::qs(error.appId), line);
        app->setObjectName(TileLook::qs("inbox-error-app-" + AXID::slug(error.appId)));
        app->setFlat(true);
        app->setFont(TileLook::caption());
        app->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-decoration: underline; border: none;"
                                          " padding: 0px; min-height: 0; }")
                               .arg(Theme::cssColor(TileLook::color(TileTone::accent))));
        if (const auto message = AppCrashError::displayMessage(error.detail)) app->setToolTip(plainToolTip(*message));
        connect(app, &QPushButton::clicked, this, [this, appId = error.appId] { openApp(appId); });
        layout->addWidget(app);
      }
      layout->addStretch(1);
      stack->addWidget(line);
    }
  }
  stack->addStretch(1);
  scroll->setWidget(body);
  column_->addWidget(scroll, 1);
}

}  // namespace tw
