#include "Tidewell/Window/Kit/AsOfPill.hpp"

#include <QApplication>
#include <QDateTime>
#include <QPalette>

#include <algorithm>

#include "TWCore/CivilDay.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWFormatters.hpp"
#include "Tidewell/Window/Kit/AgeTicker.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

AsOfPill::AsOfPill(std::string asOf, QWidget* parent, AgeTicker* ticker)
    : PlainLabel(parent), asOf_(std::move(asOf)), ticker_(ticker ? ticker : &AgeTicker::shared()) {
  setObjectName(QStringLiteral("as-of-pill"));
  setFont(Theme::captionStrongFont());
  setToolTip(plainToolTip(QString::fromStdString(localized("Latest CSV row date for this tab: ") + asOf_)));
  connect(ticker_, &AgeTicker::ticked, this, [this] { refresh(); });
  refresh();
}

std::optional<std::int64_t> AsOfPill::ageInDays(const std::string& asOf, std::chrono::system_clock::time_point now) {
  const std::optional<CivilDay> day = CivilDay::fromString(asOf);
  if (!day) return std::nullopt;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const QString localToday = QDateTime::fromMSecsSinceEpoch(ms).date().toString(Qt::ISODate);
  const std::optional<CivilDay> today = CivilDay::fromString(localToday.toStdString());
  if (!today) return std::nullopt;
  return std::max<std::int64_t>(0, CivilDay::days(*day, *today));
}

AsOfPill::Tint AsOfPill::tintFor(std::optional<std::int64_t> ageInDays) {
  if (!ageInDays) return Tint::secondary;
  if (*ageInDays <= 2) return Tint::accent;
  if (*ageInDays <= 7) return Tint::primary;
  if (*ageInDays <= 30) return Tint::orange;
  return Tint::red;
}

std::string AsOfPill::textFor(const std::string& asOf, std::optional<std::int64_t> ageInDays) {
  std::string text = localized("as of ") + asOf;
  const std::string age = TWFormatters::dataAge(ageInDays);
  if (!age.empty()) text += " · " + age;
  return text;
}

void AsOfPill::refresh() {
  const std::optional<std::int64_t> age = ageInDays(asOf_, ticker_->now());
  tint_ = tintFor(age);
  setText(QString::fromStdString(textFor(asOf_, age)));
  const QPalette palette = QApplication::palette();
  QColor colour;
  switch (tint_) {
    case Tint::secondary: colour = Theme::secondaryText(); break;
    case Tint::accent: colour = palette.color(QPalette::Highlight); break;
    case Tint::primary: colour = palette.color(QPalette::WindowText); break;
    case Tint::orange: colour = Theme::toneColor(Theme::Tone::caution); break;
    case Tint::red: colour = Theme::toneColor(Theme::Tone::critical); break;
  }
  QColor fill = colour;
  fill.setAlphaF(0.12f);
  setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 9px; padding: 3px 8px; }")
                    .arg(colour.name(QColor::HexArgb), fill.name(QColor::HexArgb)));
}

}  // namespace tw
