#pragma once
#include "Tidewell/Window/Kit/Controls/CommandLabel.hpp"
#include "Tidewell/Window/Kit/Controls/InteractiveButton.hpp"

class QMenu;
class QVariantAnimation;

namespace tw {

// A command of the bar: its label on a raised plate, or on a tinted prominent plate for the
// page's main action (white label); hover, press and disabled looks and the press shrink.
class CommandButton : public InteractiveButton {
 public:
  CommandButton(CommandLabel label, bool prominent, QWidget* parent = nullptr);
  ~CommandButton() override;

  const CommandLabel& label() const { return label_; }
  void setBusy(bool busy);
  // Whether the label draws for a prominent plate: only an enabled prominent command does.
  bool labelProminent() const { return prominent_ && isEnabled(); }
  BusyEffect busyEffect() const { return runningEffect_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintButton(QPainter& painter) override;
  void changeEvent(QEvent* event) override;

 private:
  void followBusy();

  CommandLabel label_;
  bool prominent_;
  QVariantAnimation* busyAnimation_;
  BusyEffect runningEffect_ = BusyEffect::none;
};

// A command that opens a menu built by the caller; plain plate, no platform indicator.
class CommandMenuButton final : public CommandButton {
 public:
  CommandMenuButton(CommandLabel label, QMenu* items, QWidget* parent = nullptr);
  QMenu* items() const { return items_; }

 private:
  QMenu* items_;
};

}  // namespace tw
