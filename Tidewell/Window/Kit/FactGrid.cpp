#include "Tidewell/Window/Kit/FactGrid.hpp"

#include <QGridLayout>

#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

namespace {

QString factColorRule(const QColor& colour) {
  return QStringLiteral("color: rgba(%1,%2,%3,%4);").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alpha());
}

}  // namespace

FactValue::FactValue(const std::string& text, bool code, QWidget* parent)
    : QLabel(QString::fromStdString(text), parent), placeholder_(text == missing) {
  setObjectName(QStringLiteral("fact-value"));
  setTextFormat(Qt::PlainText);
  setFont(code ? Theme::codeValueFont() : Theme::calloutFont());
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setWordWrap(true);
  if (placeholder_) setStyleSheet(factColorRule(Theme::tertiaryText()));
}

FactGrid::FactGrid(QWidget* parent) : QWidget(parent), grid_(new QGridLayout(this)) {
  setObjectName(QStringLiteral("fact-grid"));
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setHorizontalSpacing(16);
  grid_->setVerticalSpacing(10);
  grid_->setColumnStretch(1, 1);
}

void FactGrid::addRow(const std::string& label, QWidget* value) {
  const int row = grid_->rowCount() - (grid_->count() == 0 ? 1 : 0);
  auto* name = new PlainLabel(QString::fromStdString(label), this);
  name->setObjectName(QStringLiteral("fact-label"));
  name->setFont(Theme::calloutFont());
  name->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  value->setParent(this);
  value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  grid_->addWidget(name, row, 0, Qt::AlignLeft | Qt::AlignBaseline);
  grid_->addWidget(value, row, 1, Qt::AlignBaseline);
}

}  // namespace tw
