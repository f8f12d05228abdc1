#include "Tidewell/Window/Screens/Doctor/CertWatchdogPill.hpp"

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Doctor/CertWatchdogMonitor.hpp"

namespace tw {

namespace CertWatchdogPillText {

std::vector<CertWatchdog::CertItem> attentionItems(const std::optional<CertWatchdog::CertState>& state) {
  std::vector<CertWatchdog::CertItem> items;
  if (!state) return items;
  for (const auto& item : state->items)
    if (item.severity != "ok") items.push_back(item);
  return items;
}

std::optional<std::int64_t> soonestDays(const std::vector<CertWatchdog::CertItem>& attention) {
  std::optional<std::int64_t> soonest;
  for (const auto& item : attention)
    if (item.daysRemaining && (!soonest || *item.daysRemaining < *soonest)) soonest = item.daysRemaining;
  return soonest;
}

std::string worstSeverity(const std::optional<CertWatchdog::CertState>& state) {
  if (!state || state->items.empty()) return "ok";
  const CertWatchdog::CertItem* worst = &state->items.front();
  for (const auto& item : state->items)
    if (CertWatchdog::severityRank(item.severity) < CertWatchdog::severityRank(worst->severity)) worst = &item;
  return worst->severity;
}

std::string shortLabel(const std::vector<CertWatchdog::CertItem>& attention) {
  const auto days = soonestDays(attention);
  if (!days) {
    const auto count = std::to_string(attention.size());
    return attention.size() == 1 ? localized("cert ") + count + localized(" item")
                                 : localized("cert ") + count + localized(" items");
  }
  if (*days < 0) return localized("cert expired ") + std::to_string(-*days) + localized("d ago");
  if (*days == 0) return localized("cert expires today");
  return localized("cert ") + std::to_string(*days) + localized("d");
}

std::string spokenSummary(const std::vector<CertWatchdog::CertItem>& attention) {
  const auto days = soonestDays(attention);
  if (!days) return localized("iOS signing assets need attention");
  if (*days < 0) return localized("iOS signing asset EXPIRED ") + std::to_string(-*days) + localized(" day(s) ago");
  if (*days == 0) return localized("iOS signing asset expires TODAY");
  return localized("iOS signing asset expires in ") + std::to_string(*days) + localized(" day(s)");
}

std::string helpText(const std::vector<CertWatchdog::CertItem>& attention) {
  return spokenSummary(attention) + localized(" — click for details");
}

}  // namespace CertWatchdogPillText

CertWatchdogPill::CertWatchdogPill(CertWatchdogMonitor& monitor, std::function<void()> openDetails, QWidget* parent)
    : QPushButton(parent), monitor_(monitor), openDetails_(std::move(openDetails)) {
  setObjectName(QStringLiteral("cert-watchdog-pill"));
  QFont font = Theme::captionFont();
  font.setWeight(QFont::DemiBold);
  setFont(font);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QPushButton::clicked, this, [this] {
    modalOpen_ = true;
    if (openDetails_) openDetails_();
  });
  observer_ = monitor_.addObserver([this] { refresh(); });
  monitor_.start();
  refresh();
}

CertWatchdogPill::~CertWatchdogPill() { monitor_.removeObserver(observer_); }

void CertWatchdogPill::refresh() {
  const auto& state = monitor_.state();
  const auto attention = CertWatchdogPillText::attentionItems(state);
  if (attention.empty()) {
    hide();
    return;
  }
  critical_ = CertWatchdogPillText::worstSeverity(state) == "critical";
  const QColor colour = Theme::toneColor(critical_ ? Theme::Tone::critical : Theme::Tone::caution);
  QColor fill = colour;
  fill.setAlphaF(0.14f);
  const int side = fontMetrics().height();
  setIcon(QIcon(Theme::tintedSymbol(critical_ ? "exclamationmark.triangle.fill" : "info.circle", colour, side)));
  setIconSize(QSize(side - 2, side - 2));
  setText(QString::fromStdString(CertWatchdogPillText::shortLabel(attention)));
  setToolTip(plainToolTip(QString::fromStdString(CertWatchdogPillText::helpText(attention))));
  setAccessibleName(QString::fromStdString(CertWatchdogPillText::spokenSummary(attention)));
  setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px;"
                               " padding: 3px 8px; }"
                               "QPushButton:hover { background: %3; }")
                    .arg(Theme::cssColor(colour), Theme::cssColor(fill),
                         Theme::cssColor(QColor(colour.red(), colour.green(), colour.blue(), 56))));
  show();
}

}  // namespace tw
