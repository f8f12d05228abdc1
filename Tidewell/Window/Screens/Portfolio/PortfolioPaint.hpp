#pragma once
#include <QColor>
#include <QRect>
#include <QString>

#include <optional>
#include <string>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Developer/GitStatus.hpp"
#include "Tidewell/Window/Screens/Portfolio/AppCardText.hpp"

class QFont;
class QImage;
class QPainter;

namespace tw::PortfolioPaint {

QColor toneColor(AppCardText::Tone tone);
// The fill of an app's glyph placeholder: its tint when that is "#rrggbb", else a dark grey.
QColor iconTint(const std::string& tint);
// The icon, or the glyph on the tint, in a rounded square.
void icon(QPainter& painter, const QRect& rect, int radius, const AppSummary& app, const std::optional<QImage>& image);
// A capsule with the track's display name; returns its width.
int trackPill(QPainter& painter, QPoint topLeft, const std::string& track, AppCardText::Tone tone);
int trackPillWidth(const std::string& track);
// A tick or an empty circle, then the label; returns the width used.
int check(QPainter& painter, QPoint topLeft, int height, const QString& label, bool ok, const QFont& font);
// "Android" then "iOS" capsules (Android first whatever the order); drawn right-aligned to `right`.
void platformBadges(QPainter& painter, int right, int top, const std::vector<Platform>& platforms);

}  // namespace tw::PortfolioPaint
