#pragma once
#include <QString>

#include <functional>
#include <optional>

#include "Tidewell/Window/Kit/Controls/HoverPressButton.hpp"

namespace tw {

// The close button of sheets: an x on a hover-press square; Escape runs it.
class CloseButton final : public HoverPressButton {
 public:
  explicit CloseButton(std::function<void()> action, const std::optional<QString>& help = std::nullopt,
                       QWidget* parent = nullptr);
};

}  // namespace tw
