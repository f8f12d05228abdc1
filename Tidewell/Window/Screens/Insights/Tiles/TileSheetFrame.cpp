#include "Tidewell/Window/Screens/Insights/Tiles/TileSheetFrame.hpp"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/Controls/CloseButton.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileLook.hpp"

namespace tw::TileSheetFrame {

QHBoxLayout* header(QDialog* sheet, const std::string& title, const std::string& summary, const char* summaryName,
                    int spacing) {
  auto* row = new QHBoxLayout();
  row->setSpacing(spacing);
  auto* titleLabel = TileLook::label(title, TileLook::title3(), TileTone::primary, sheet);
  titleLabel->setObjectName(QStringLiteral("sheet-title"));
  row->addWidget(titleLabel);
  auto* summaryLabel = TileLook::label(summary, TileLook::callout(), TileTone::tertiary, sheet);
  summaryLabel->setObjectName(QString::fromLatin1(summaryName));
  row->addWidget(summaryLabel);
  row->addStretch(1);
  row->addWidget(new CloseButton([sheet] { sheet->reject(); }, std::nullopt, sheet));
  return row;
}

QWidget* banner(const char* symbol, TileTone tone, const std::string& text, const char* name, QWidget* parent) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  QColor fill = TileLook::color(tone);
  fill.setAlphaF(0.10);
  panel->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; }").arg(QString::fromLatin1(name), Theme::cssColor(fill)));
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(18, 10, 18, 10);
  row->setSpacing(6);
  if (symbol) {
    auto* icon = new QLabel(panel);
    icon->setPixmap(Theme::tintedSymbol(symbol, TileLook::color(tone), 14));
    row->addWidget(icon);
  }
  auto* label = TileLook::label(text, TileLook::callout(), symbol ? TileTone::primary : tone, panel);
  label->setObjectName(QStringLiteral("banner-text"));
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  row->addWidget(label, 1);
  return panel;
}

QPushButton* closeButton(QDialog* sheet, QWidget* parent) {
  auto* button = new QPushButton(QString::fromStdString(localized("Close")), parent);
  button->setObjectName(QStringLiteral("sheet-done"));
  button->setAutoDefault(false);
  QObject::connect(button, &QPushButton::clicked, sheet, &QDialog::reject);
  return button;
}

QWidget* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::cssColor(Theme::hairline())));
  return line;
}

}  // namespace tw::TileSheetFrame
