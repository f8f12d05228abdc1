#pragma once
#include <optional>
#include <string>

#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/TintedPanel.hpp"

class QLabel;

namespace tw {

// A tinted note: the tone's symbol, a title, an optional detail and optional actions below them.
// A neutral notice has a secondary symbol on the untinted panel fill.
class InlineNotice final : public TintedPanel {
 public:
  InlineNotice(const char* systemImage, Theme::Tone tone, const std::string& title,
               const std::optional<std::string>& detail = std::nullopt, QWidget* actions = nullptr,
               QWidget* parent = nullptr);

  QColor symbolColor() const { return symbolColor_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* detailLabel() const { return detail_; }

 private:
  QColor symbolColor_;
  QLabel* title_;
  QLabel* detail_ = nullptr;
};

}  // namespace tw
