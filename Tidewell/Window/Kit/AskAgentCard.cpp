#include "Tidewell/Window/Kit/AskAgentCard.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Tidewell/Window/Kit/AskAgentPanel.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/WrapsVertically.hpp"

namespace tw {

AskAgentCard::AskAgentCard(SetupTask task, std::optional<AppSummary> app, std::string place, const std::string& title,
                           const std::optional<std::string>& detail, std::function<void()> onLeave, QWidget* parent)
    : TintedPanel(Theme::toneColor(Theme::Tone::accent), 12, parent) {
  setObjectName(QStringLiteral("ask-agent-card"));
  setCornerRadius(10);
  content()->setSpacing(8);

  auto* heading = new QHBoxLayout();
  heading->setSpacing(8);
  auto* symbol = new PlainLabel(this);
  symbol->setPixmap(Theme::tintedSymbol("sparkles", Theme::toneColor(Theme::Tone::accent), 16));
  symbol->setAccessibleName(QString());
  heading->addWidget(symbol);
  title_ = new PlainLabel(QString::fromStdString(title), this);
  title_->setObjectName(QStringLiteral("ask-agent-card-title"));
  title_->setFont(Theme::cardTitleFont());
  heading->addWidget(title_, 1);
  content()->addLayout(heading);

  if (detail) {
    detail_ = new PlainLabel(QString::fromStdString(*detail), this);
    detail_->setObjectName(QStringLiteral("ask-agent-card-detail"));
    detail_->setFont(Theme::calloutFont());
    detail_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
    content()->addWidget(wrapsVertically(detail_, this));
  }

  panel_ = new AskAgentPanel(task, std::move(app), std::move(place), std::move(onLeave), this);
  content()->addWidget(panel_);
  content()->addStretch(1);
}

}  // namespace tw
