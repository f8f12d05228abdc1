#pragma once
#include <QColor>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace tw {

// A list row: icon badge (30), title with status views, optional detail, then actions that
// never shrink.
class ActionRow final : public QWidget {
 public:
  ActionRow(const char* systemImage, QColor tint, const std::string& title,
            const std::optional<std::string>& detail = std::nullopt, std::vector<QWidget*> status = {},
            std::vector<QWidget*> actions = {}, QWidget* parent = nullptr);
};

// Rows stacked without gaps, an inset divider between neighbours that starts under the text
// column of an action row (its 30 pt badge and 12 pt spacing).
class RowStack final : public QWidget {
 public:
  static constexpr int dividerInset = 42;

  explicit RowStack(QWidget* parent = nullptr);
  void addRow(QWidget* row);

 private:
  QVBoxLayout* rows_;
  int count_ = 0;
};

}  // namespace tw
