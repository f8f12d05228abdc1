#pragma once
#include <QScrollArea>

#include <cstdint>
#include <vector>

#include "Tidewell/Window/Shell/WindowContext.hpp"

class QPushButton;
class QVBoxLayout;
class QLabel;

namespace tw {

// The sidebar: six fixed destinations, then the scanned apps (a placeholder before the first
// scan). Clicks and the arrow keys go through the navigation model.
class SidebarView final : public QScrollArea {
 public:
  SidebarView(WindowContext context, QWidget* parent = nullptr);
  ~SidebarView() override;

  void rebuildApps();
  void refreshSelection();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::vector<std::string> listedAppIds() const;
  int rowHeight() const;
  void toggleApps();
  void showAppMenu(QPushButton* row, const std::string& appId, const QPoint& at);

  WindowContext context_;
  QVBoxLayout* rows_ = nullptr;
  QWidget* appsPart_ = nullptr;
  QLabel* portfolioCount_ = nullptr;
  std::vector<QPushButton*> itemRows_;
  std::vector<std::pair<std::string, QPushButton*>> appRows_;
  std::uint64_t navigationObserver_ = 0;
};

}  // namespace tw
