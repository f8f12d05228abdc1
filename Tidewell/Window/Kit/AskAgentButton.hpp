#pragma once
// "Ask Your Agent" beside a set-up task: opens the ask-your-agent popover for the task below the
// button. Primary when it is the prominent one, secondary otherwise.
#include <QPointer>
#include <QPushButton>

#include <string>
#include <string_view>

#include "Tidewell/Window/Kit/AskAgentTarget.hpp"

namespace tw {

class AskAgentPopover;
class Popover;

class AskAgentButton final : public QPushButton {
 public:
  AskAgentButton(AskAgentTarget target, const std::string& title, QWidget* parent = nullptr);

  // "ask-agent-" + slug of the place + "-" + slug of the task's id.
  static QString identifier(std::string_view place, SetupTask task);

  const AskAgentTarget& target() const { return target_; }
  // True from the press until the popover is dismissed or its content closes it.
  bool isOpen() const;
  AskAgentPopover* popoverContent() const;
  void open();

 private:
  AskAgentTarget target_;
  QPointer<Popover> popover_;
  QPointer<AskAgentPopover> content_;
};

}  // namespace tw
