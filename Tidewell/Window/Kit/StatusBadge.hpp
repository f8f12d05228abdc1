#pragma once
// A small capsule badge: an optional symbol before its text, both in the tone's colour on the
// tone's tint. The text is shown literally.
#include <QColor>
#include <QWidget>

#include <optional>
#include <string>

#include "Tidewell/Window/Kit/Theme.hpp"

class QLabel;

namespace tw {

class StatusBadge final : public QWidget {
 public:
  StatusBadge(const QString& text, Theme::Tone tone, std::optional<std::string> systemImage = std::nullopt,
              QWidget* parent = nullptr);

  void setContent(const QString& text, Theme::Tone tone, std::optional<std::string> systemImage = std::nullopt);
  QString text() const;
  Theme::Tone tone() const { return tone_; }
  bool showsSymbol() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* symbol_;
  QLabel* text_;
  Theme::Tone tone_ = Theme::Tone::neutral;
  QColor fill_;
};

}  // namespace tw
