#include "Tidewell/Window/Kit/AskAgentButton.hpp"

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/AskAgentPopover.hpp"
#include "Tidewell/Window/Kit/Popover.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"

namespace tw {

QString AskAgentButton::identifier(std::string_view place, SetupTask task) {
  return QString::fromStdString(AXID::askAgent(place, SetupTasks::rawValue(task)));
}

AskAgentButton::AskAgentButton(AskAgentTarget target, const std::string& title, QWidget* parent)
    : QPushButton(symbolIcon("sparkles"), QString::fromStdString(title), parent), target_(std::move(target)) {
  setObjectName(identifier(target_.place, target_.task));
  setToolTip(QString::fromStdString(localized("Get a message to paste into your AI agent — it does this for you.")));
  Theme::styleButton(this, target_.prominent ? Theme::ButtonKind::primary : Theme::ButtonKind::secondary);
  connect(this, &QPushButton::clicked, this, [this] { open(); });
}

bool AskAgentButton::isOpen() const { return popover_ && popover_->isVisible(); }

AskAgentPopover* AskAgentButton::popoverContent() const { return content_; }

void AskAgentButton::open() {
  if (isOpen()) return;
  QPointer<AskAgentButton> guarded(this);
  auto close = [guarded] {
    if (guarded && guarded->popover_) guarded->popover_->close();
  };
  content_ = new AskAgentPopover(target_.task, target_.app, target_.place, close);
  popover_ = new Popover(content_, this);
  popover_->setFixedWidth(AskAgentPopover::width);
  popover_->open();
}

}  // namespace tw
