#pragma once
#include <QWidget>

#include <functional>
#include <optional>

#include "Tidewell/Window/Kit/Controls/CommandLabel.hpp"
#include "Tidewell/Window/Kit/Controls/InteractiveButton.hpp"

class QMenu;

namespace tw {

// One half of a split command: a highlight rounded only on its outer side, no press shrink.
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

}  // namespace tw
