#pragma once
#include <QColor>
#include <QWidget>

#include <optional>
#include <string>

class QLabel;

namespace tw {

// A card's heading row: an icon badge (28), the one-line title and at most two lines of subtitle;
// read by screen readers as one heading.
class CardTitle final : public QWidget {
 public:
  CardTitle(const std::string& title, const char* systemImage, std::optional<QColor> tint = std::nullopt,
            const std::optional<std::string>& subtitle = std::nullopt, QWidget* parent = nullptr);

  QLabel* titleLabel() const { return title_; }
  QLabel* subtitleLabel() const { return subtitle_; }

 private:
  QLabel* title_;
  QLabel* subtitle_ = nullptr;
};

// A section's heading: title and wrapped subtitle on the leading side, the accessory trailing.
class SectionHeading final : public QWidget {
 public:
  SectionHeading(const std::string& title, const std::optional<std::string>& subtitle = std::nullopt,
                 QWidget* accessory = nullptr, QWidget* parent = nullptr);
};

// A title with its controls on one line, or the controls below the title, leading, when the
// title, an 8 pt gap and the controls do not fit side by side.
class PanelHeader final : public QWidget {
 public:
  PanelHeader(QWidget* title, QWidget* controls, QWidget* parent = nullptr);

  bool controlsBelowTitle() const;
};

}  // namespace tw
