#include "Tidewell/Window/Screens/Signing/SigningSheetParts.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QDialog>
#include <QLayout>
#include <QPushButton>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw::SigningSheetParts {

const QColor& orange() {
  static const QColor colour(0xE6, 0x7E, 0x22);
  return colour;
}

QFont monoCallout() {
  QFont font = Theme::fixedPitchFont();
  font.setPointSizeF(Theme::calloutFont().pointSizeF());
  return font;
}

QFont monoCaption() {
  QFont font = Theme::fixedPitchFont();
  font.setPointSizeF(Theme::captionFont().pointSizeF());
  return font;
}

QWidget* symbolLine(const char* symbol, const std::string& text, const QColor& colour, const QFont& font, QWidget* parent,
                    QLabel** textLabel) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  auto* icon = new QLabel(row);
  icon->setPixmap(Theme::tintedSymbol(symbol, colour, 14));
  layout->addWidget(icon, 0, Qt::AlignTop);
  auto* label = new PlainLabel(QString::fromStdString(text), row);
  label->setFont(font);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(colour)));
  layout->addWidget(label, 1);
  if (textLabel) *textLabel = label;
  return row;
}

namespace {
QLabel* secondary(const std::string& text, const QFont& font, QWidget* parent) {
  auto* label = new PlainLabel(QString::fromStdString(text), parent);
  label->setFont(font);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  return label;
}
}  // namespace

QLabel* caption(const std::string& text, QWidget* parent) { return secondary(text, Theme::captionFont(), parent); }
QLabel* explanation(const std::string& text, QWidget* parent) { return secondary(text, Theme::calloutFont(), parent); }

void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Out of the tree at once, so that nothing finds or draws the old row; deleted later, as
      // the click that asked for this redraw may still be running in it.
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    if (QLayout* inner = item->layout()) clearLayout(inner);
    delete item;
  }
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::hairline())));
  return line;
}

SkillFooter skillFooter(QDialog* sheet, const char* applyId, std::function<void()> apply) {
  auto* footer = new QWidget(sheet);
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(18, 12, 18, 12);
  row->setSpacing(12);
  row->addWidget(symbolLine("lock.fill", localized("secrets stay in ") + "Tidewell" + localized(" — never sent to the AI agent"),
                            Theme::secondaryText(), Theme::captionFont(), footer));
  row->addStretch(1);
  auto* close = new QPushButton(qs(localized("Close")), footer);
  close->setObjectName(QStringLiteral("sheet-done"));
  Theme::styleButton(close, Theme::ButtonKind::secondary);
  QObject::connect(close, &QPushButton::clicked, sheet, &QDialog::reject);
  row->addWidget(close);
  auto* run = new QPushButton(symbolIcon("play.fill"), QString(), footer);
  run->setObjectName(QString::fromLatin1(applyId));
  Theme::styleButton(run, Theme::ButtonKind::primary);
  QObject::connect(run, &QPushButton::clicked, sheet, std::move(apply));
  row->addWidget(run);
  return {footer, close, run};
}

}  // namespace tw::SigningSheetParts
