#include "Tidewell/Window/Kit/AskAgentPopover.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AskAgentPanel.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

namespace {

// The popover's frame pads its content by 12; the content adds the rest of the 16.
constexpr int framePadding = 12;
constexpr int popoverPadding = 16;

}  // namespace

AskAgentPopover::AskAgentPopover(SetupTask task, std::optional<AppSummary> app, std::string place,
                                 std::function<void()> close, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("ask-agent-popover"));
  auto* column = new QVBoxLayout(this);
  const int inset = popoverPadding - framePadding;
  column->setContentsMargins(inset, inset, inset, inset);
  column->setSpacing(12);

  auto* header = new QHBoxLayout();
  header->setSpacing(6);
  auto* symbol = new PlainLabel(this);
  symbol->setPixmap(Theme::tintedSymbol("sparkles", palette().color(QPalette::WindowText), 14));
  header->addWidget(symbol);
  auto* title = new PlainLabel(QString::fromStdString(localized("Ask your AI agent")), this);
  title->setObjectName(QStringLiteral("ask-agent-popover-title"));
  title->setFont(Theme::cardTitleFont());
  title->setAccessibleDescription(QStringLiteral("heading"));
  header->addWidget(title, 1);
  column->addLayout(header);

  panel_ = new AskAgentPanel(task, std::move(app), std::move(place), std::move(close), this);
  column->addWidget(panel_);
  column->addStretch(1);
}

}  // namespace tw
