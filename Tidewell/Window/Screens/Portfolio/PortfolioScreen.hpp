#pragma once
#include <QWidget>

#include <cstdint>
#include <memory>

#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QButtonGroup;
class QLabel;
class QModelIndex;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QStackedWidget;

namespace tw {

class AppCardDelegate;
class AppTableDelegate;
class PortfolioAppsModel;
class ContentUnavailableView;
class PortfolioGlances;
class PortfolioGridView;
class PortfolioHeader;
class PortfolioModel;
class PortfolioTableView;
class SkeletonCanvas;

// The window's home: every app the last scan found, as a grid of cards or a table, with the
// header, the roots warnings, the refresh-all strip and the filter bar above them, or the
// skeleton before the first scan and an empty state when no app is visible. The shell keeps one
// for the window's life, so its state survives the other routes.
class PortfolioScreen final : public QWidget {
 public:
  explicit PortfolioScreen(WindowContext context, QWidget* parent = nullptr);
  ~PortfolioScreen() override;

  PortfolioModel& model() { return *model_; }
  PortfolioGlances& glances() { return *glances_; }
  PortfolioAppsModel& apps() { return *apps_; }
  // Rereads the scan, the configuration and the store targets from the services.
  void pullInputs();
  void presentDelete(const AppSummary& app);
  void presentAddApp();

 private:
  QWidget* buildWarningsBanner();
  QWidget* buildSweepStrip();
  QWidget* buildFilterBar();
  QWidget* buildAppsArea();
  void render();
  void renderSweep();
  void renderEmptyState();
  void routeChanged();
  void openApp(const std::string& appId);
  void showAppMenu(const QModelIndex& index, const QPoint& globalPos, const char* deleteName);
  void rescan();

  WindowContext context_;
  std::unique_ptr<PortfolioModel> model_;
  PortfolioGlances* glances_;
  PortfolioAppsModel* apps_;
  QSortFilterProxyModel* sorted_;
  PortfolioHeader* header_;
  QWidget* warnings_;
  QLabel* warningsText_;
  QPushButton* warningsRescan_;
  QWidget* sweep_;
  QProgressBar* sweepBar_;
  QLabel* sweepText_;
  QPushButton* sweepStop_;
  QWidget* filterBar_;
  QButtonGroup* platformButtons_;
  QButtonGroup* layoutButtons_;
  QLabel* filterCount_;
  QStackedWidget* area_;
  SkeletonCanvas* skeleton_;
  QWidget* gridPage_;
  QLabel* appCount_;
  PortfolioGridView* grid_;
  QWidget* tablePage_;
  PortfolioTableView* table_;
  ContentUnavailableView* empty_;
  int emptyShown_ = -1;
  bool active_ = false;
  std::uint64_t navigationObserver_ = 0;
};

}  // namespace tw
