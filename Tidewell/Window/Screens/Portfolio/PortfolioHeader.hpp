#pragma once
#include <QWidget>

#include <functional>

#include "Tidewell/Window/Shell/WindowContext.hpp"

class QLabel;
class QLineEdit;
class QPushButton;
class QShortcut;
class QGridLayout;

namespace tw {

// The portfolio's title strip: title and subtitle, the search field while the portfolio is the
// route, and the portfolio-wide commands (ask your agent, the portfolio agent, rescan, refresh
// all, add app).
class PortfolioHeader final : public QWidget {
 public:
  PortfolioHeader(WindowContext context, QWidget* parent = nullptr);

  void setOnAddApp(std::function<void()> onAddApp) { onAddApp_ = std::move(onAddApp); }
  void setOnFilterEdited(std::function<void(const QString&)> onEdited) { onFilterEdited_ = std::move(onEdited); }
  // Rereads what the buttons show: roots, keys, the agent, scanning and refreshing.
  void update(bool noRoots, bool storeKeysConfigured);
  // The search field and Ctrl+R exist only while the portfolio is the route.
  void setActive(bool active);
  void setFilterText(const QString& text);
  QLineEdit* search() const { return search_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void openPortfolioAgent();
  // One row when title and commands fit side by side, else the commands below the title.
  void arrange(bool force = false);

  WindowContext context_;
  QWidget* titleBlock_;
  QWidget* commands_;
  QGridLayout* grid_;
  bool stacked_ = false;
  QLineEdit* search_;
  QPushButton* agent_;
  QPushButton* rescan_;
  QPushButton* refreshAll_;
  QPushButton* addApp_;
  QShortcut* rescanShortcut_;
  bool codex_ = false;
  std::function<void()> onAddApp_;
  std::function<void(const QString&)> onFilterEdited_;
};

}  // namespace tw
