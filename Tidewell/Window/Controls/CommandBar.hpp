#pragma once
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "Tidewell/Window/Controls/InteractiveButton.hpp"

class QMenu;
class QVariantAnimation;

namespace tw {

// What a command shows: a tinted icon tile, an optional title, an optional trailing glyph
// ("chevron.down" on menus, "arrow.up.right" on web links) and a busy animation.
struct CommandLabel {
  QString title;  // also the icon's accessible name
  std::string systemImage;
  QColor tint;
  std::optional<std::string> accessory;
  bool showsTitle = true;
  bool busy = false;
};

// Where the parts of a command label go; an icon-only command is a 32-point square.
struct CommandLabelGeometry {
  QRectF tile;
  QRectF title;      // empty when the title is not shown
  QRectF accessory;  // empty when there is none
  QSizeF size;
};
CommandLabelGeometry commandLabelGeometry(const CommandLabel& label, double titleWidth);

// How a command's icon is animated while busy: turning, or pulsing under Reduce Motion.
enum class BusyEffect { none, rotate, pulse };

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
  BusyEffect busyEffect() const;
  CommandLabelGeometry geometry() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintButton(QPainter& painter) override;
  void paintLabel(QPainter& painter);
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

class CommandHalf;

// A command with a primary action on its leading half and a menu on a chevron half, on one
// shared plate that never lights or shrinks; each half highlights on its own.
class CommandSplitButton final : public QWidget {
 public:
  CommandSplitButton(CommandLabel label, std::function<void()> primary, const QString& menuLabel, QMenu* items,
                     QWidget* parent = nullptr);
  CommandHalf* primaryHalf() const { return primaryHalf_; }
  CommandHalf* menuHalf() const { return menuHalf_; }
  QMenu* items() const { return items_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CommandHalf* primaryHalf_;
  CommandHalf* menuHalf_;
  QMenu* items_;
};

// One half of a split command: a highlight rounded only on its outer side.
class CommandHalf final : public InteractiveButton {
 public:
  enum class Edge { leading, trailing };
  CommandHalf(Edge edge, std::optional<CommandLabel> label, QWidget* parent);
  Edge edge() const { return edge_; }
  QColor stateFill() const;
  QSize sizeHint() const override;

 protected:
  void paintButton(QPainter& painter) override;

 private:
  Edge edge_;
  std::optional<CommandLabel> label_;
};

// A thin vertical rule between groups of commands.
class CommandBarSeparator final : public QWidget {
 public:
  explicit CommandBarSeparator(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {3, 20}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tw
