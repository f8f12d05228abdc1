#pragma once
// Small pieces the signing sheets draw alike: warning lines with a symbol, captions, dividers.
#include <QColor>
#include <QFont>
#include <QString>

#include <functional>
#include <string>

class QDialog;
class QFrame;
class QPushButton;
class QLabel;
class QLayout;
class QWidget;

namespace tw::SigningSheetParts {

inline QString qs(const std::string& text) { return QString::fromStdString(text); }

const QColor& orange();
QFont monoCallout();
QFont monoCaption();
// A symbol before wrapped text, both in the colour; `textLabel` receives the text's label.
QWidget* symbolLine(const char* symbol, const std::string& text, const QColor& colour, const QFont& font, QWidget* parent,
                    QLabel** textLabel = nullptr);
// Caption-sized secondary text that wraps.
QLabel* caption(const std::string& text, QWidget* parent);
// Callout-sized secondary text that wraps.
QLabel* explanation(const std::string& text, QWidget* parent);
void clearLayout(QLayout* layout);
QFrame* divider(QWidget* parent);

// The skill sheets' footer: the secrets note, Close (rejects the sheet) and the apply button
// (identifier `applyId`, titled by the caller), which runs `apply`.
struct SkillFooter {
  QWidget* footer;
  QPushButton* close;
  QPushButton* apply;
};
SkillFooter skillFooter(QDialog* sheet, const char* applyId, std::function<void()> apply);

}  // namespace tw::SigningSheetParts
