#pragma once
#include <QWidget>

#include <cstdint>
#include <vector>

#include "Tidewell/Window/Shell/WindowContext.hpp"

class QCheckBox;
class QPushButton;

namespace tw {

class SegmentedPicker;

// The window's look, kept in the user defaults: accent, row density, portfolio layout, sidebar.
// Each choice is written at once; the views reading the same key redraw.
class AppearanceSection final : public QWidget {
 public:
  static const std::vector<const char*>& accentSwatches();

  AppearanceSection(WindowContext context, QWidget* parent = nullptr);
  ~AppearanceSection() override;

 private:
  void sync();
  void write(const std::string& key, const std::string& value);

  WindowContext context_;
  std::vector<std::pair<std::string, QPushButton*>> accents_;
  SegmentedPicker* density_;
  SegmentedPicker* layout_;
  QCheckBox* sidebar_;
  std::uint64_t observer_ = 0;
};

}  // namespace tw
