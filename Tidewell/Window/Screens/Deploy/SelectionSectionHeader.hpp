#pragma once
// The header row of one section of the upload selection tree: its title, for screenshot groups
// the ticked count and the subset marker, and the All and None buttons.
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>

class QPushButton;

namespace tw {

class PlainLabel;

class SelectionSectionHeader final : public QWidget {
 public:
  SelectionSectionHeader(const std::string& key, const std::string& title, std::function<void()> onAll,
                         std::function<void()> onNone, std::optional<std::pair<int, int>> count,
                         std::optional<std::string> subsetStore, const std::string& allLabel,
                         const std::string& noneLabel, QWidget* parent = nullptr);

  void setCount(std::pair<int, int> count);
  // "uploading a subset REPLACES the full set on <store>"
  static std::string subsetToolTip(const std::optional<std::string>& store);

 private:
  PlainLabel* count_ = nullptr;
  PlainLabel* subset_ = nullptr;
};

}  // namespace tw
