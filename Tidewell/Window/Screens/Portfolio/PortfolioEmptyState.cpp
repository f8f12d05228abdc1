#include "Tidewell/Window/Screens/Portfolio/PortfolioEmptyState.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

PortfolioEmptyState::PortfolioEmptyState(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("portfolio-empty"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(48, 32, 48, 32);
  layout->setSpacing(10);
  layout->addStretch();
  symbol_ = new PlainLabel(this);
  symbol_->setAlignment(Qt::AlignCenter);
  layout->addWidget(symbol_);
  title_ = new PlainLabel(this);
  title_->setObjectName(QStringLiteral("portfolio-empty-title"));
  title_->setFont(Theme::screenTitleFont());
  title_->setAlignment(Qt::AlignCenter);
  title_->setWordWrap(true);
  layout->addWidget(title_);
  description_ = new PlainLabel(this);
  description_->setObjectName(QStringLiteral("portfolio-empty-description"));
  description_->setAlignment(Qt::AlignCenter);
  description_->setWordWrap(true);
  description_->setFixedWidth(520);  // aligned centre, a wrapped label would take only its hint
  description_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  description_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  layout->addWidget(description_, 0, Qt::AlignHCenter);
  actions_ = new QHBoxLayout();
  actions_->setSpacing(8);
  actions_->addStretch();
  actions_->addStretch();
  layout->addSpacing(6);
  layout->addLayout(actions_);
  layout->addStretch();
}

void PortfolioEmptyState::show(const char* symbol, const std::string& title, const std::string& description) {
  symbol_->setPixmap(Theme::tintedSymbol(symbol, Theme::secondaryText(), 36));
  title_->setText(QString::fromStdString(title));
  description_->setText(QString::fromStdString(description));
  for (QPushButton* button : buttons_) {
    button->hide();
    button->setObjectName(QString());
    button->deleteLater();  // the clicked button may be the one asking for the new state
  }
  buttons_.clear();
}

QPushButton* PortfolioEmptyState::addAction(const std::string& title, const char* name, bool primary) {
  auto* button = new QPushButton(QString::fromStdString(title), this);
  button->setObjectName(QString::fromLatin1(name));
  if (primary) Theme::styleButton(button, Theme::ButtonKind::primary);
  actions_->insertWidget(actions_->count() - 1, button);
  buttons_.push_back(button);
  return button;
}

}  // namespace tw
