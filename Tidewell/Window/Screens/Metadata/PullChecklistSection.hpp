#pragma once
// A titled list of checkboxes over a set of texts, with "All" and "None", a loading placeholder,
// an empty text and a footnote. The selection lives with the caller; the section changes it only
// through its binding.
#include <QWidget>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Tidewell/Window/Kit/Controls/SelectionBinding.hpp"

class QPushButton;
class QVBoxLayout;

namespace tw {

class TWCheckbox;

class PullChecklistSection final : public QWidget {
 public:
  struct Content {
    std::vector<std::string> items;
    bool loading = false;
  };

  PullChecklistSection(const std::string& key, const std::string& legend, Binding<std::set<std::string>> selection,
                       std::optional<std::string> footnote = std::nullopt,
                       std::optional<std::string> emptyText = std::nullopt, QWidget* parent = nullptr);

  // Rebuilds the rows when the items or the loading state changed; redraws the ticks otherwise.
  void setContent(Content content);
  void refresh();
  QPushButton* allButton() const { return all_; }
  QPushButton* noneButton() const { return none_; }
  // Widths of the placeholder's skeleton bars, in order.
  static std::vector<int> skeletonBarWidths();

 private:
  void rebuild();

  std::string key_;
  std::string legend_;
  Binding<std::set<std::string>> selection_;
  std::optional<std::string> emptyText_;
  Content content_;
  bool built_ = false;
  QPushButton* all_;
  QPushButton* none_;
  QWidget* rows_;
  QVBoxLayout* rowsLayout_;
  std::vector<std::pair<std::string, TWCheckbox*>> boxes_;
};

}  // namespace tw
