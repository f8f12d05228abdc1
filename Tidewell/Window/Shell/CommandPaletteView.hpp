#pragma once
#include <QFrame>

#include <optional>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Shell/CommandPalette.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QLineEdit;
class QListWidget;
class QLabel;

namespace tw {

// The palette's cache: items and their search rows rebuilt only when the apps or the current app
// change, the ranking only when those or the query change.
struct PaletteMemo {
  std::vector<AppSummary> apps;
  std::optional<std::string> currentAppId;
  std::vector<CommandPalette::Item> items;
  std::vector<CommandPalette::SearchRow> rows;
  std::optional<std::string> query;
  std::vector<CommandPalette::Item> ranked;
  bool built = false;
  int builds = 0;
  int rankings = 0;

  const std::vector<CommandPalette::Item>& ranking(const std::vector<AppSummary>& apps,
                                                   const std::optional<std::string>& currentAppId,
                                                   const std::string& query);
};

// The Ctrl+K overlay over the window: a search field and the ranked rows; Return or a click runs
// a row, Escape or a click on the backdrop closes it.
class CommandPaletteView final : public QFrame {
 public:
  CommandPaletteView(WindowContext context, QWidget* parent);

  void perform(const CommandPalette::Action& action);
  const std::vector<CommandPalette::Item>& ranked() const { return ranked_; }
  int selectedIndex() const { return selectedIndex_; }
  QLineEdit* searchField() const { return search_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void requery();
  void select(int index);
  void runSelected();
  void close();
  void injectPrompt(const CommandPalette::Action& action);
  void syncPlay(const CommandPalette::Action& action);

  WindowContext context_;
  PaletteMemo memo_;
  std::vector<CommandPalette::Item> ranked_;
  int selectedIndex_ = 0;
  QFrame* panel_ = nullptr;
  QLineEdit* search_ = nullptr;
  QListWidget* list_ = nullptr;
  QLabel* noMatch_ = nullptr;
};

}  // namespace tw
