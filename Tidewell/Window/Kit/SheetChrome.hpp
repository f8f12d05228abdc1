#pragma once
#include <QColor>
#include <QLabel>
#include <QWidget>

#include <optional>
#include <string>

namespace tw {

// A symbol on a rounded square of its tint at 15 %, the square's side given.
class IconBadge final : public QWidget {
 public:
  IconBadge(const char* systemImage, QColor tint, int side, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const char* systemImage_;
  QColor tint_;
};

// The header row every sheet opens with: badge, title (and subtitle), then trailing content.
class SheetTitleBar final : public QWidget {
 public:
  SheetTitleBar(const std::string& title, const std::optional<std::string>& subtitle, const char* systemImage,
                std::optional<QColor> tint = std::nullopt, QWidget* trailing = nullptr, QWidget* parent = nullptr);
};

QLabel* makeSheetSectionTitle(const std::string& text, QWidget* parent);
QLabel* makeSheetFieldLabel(const std::string& text, QWidget* parent);

}  // namespace tw
