#pragma once
#include <QColor>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace tw::Theme {

// The appearance-adaptive colour tokens; dark when the application palette's window is dark.
bool isDarkAppearance();
QColor windowBackground();
QColor controlFill();
QColor controlShadow();
QColor controlBorder();
QColor controlRaisedFill();
QColor fieldFill();
QColor fieldBorder();
QColor hairline();
QColor cardFill();

// The tones of badges and notices.
enum class Tone { positive, caution, critical, info, neutral, accent };
QColor toneColor(Tone tone);

enum class ButtonKind { primary, secondary, destructive };
// The standard push-button look of the given kind at the regular control size.
void styleButton(QPushButton* button, ButtonKind kind);
// The application-wide style sheet: button kinds, cards, badges, fields.
QString applicationStyleSheet();

// A small capsule badge coloured by its tone.
QLabel* makeStatusBadge(const QString& text, Tone tone, QWidget* parent);
void setStatusBadge(QLabel* badge, const QString& text, Tone tone);
// The capsule fill behind a badge of the tone, and a colour as a style-sheet value.
QColor badgeFill(Tone tone);
QString cssColor(const QColor& colour);
// Pads the widget's content and gives it the card look (rounded, filled, hairline border).
void applyCardLook(QWidget* widget, int padding);

}  // namespace tw::Theme
