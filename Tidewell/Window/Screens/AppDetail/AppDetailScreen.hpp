#pragma once
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Tidewell/Window/Screens/AppDetail/AppDetailModel.hpp"
#include "Tidewell/Window/Screens/Overview/OverviewActions.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tw {

class AppDetailHeader;
class OverviewTab;
class PlatformSelectorBar;
class SwitchVeil;

// One app's screen: its skeleton before the first scan, "App not found" for an id the scan lacks,
// else the header, the platform bar, the tab bar and the committed tab.
class AppDetailScreen final : public QWidget {
 public:
  AppDetailScreen(WindowContext context, std::string appId, QWidget* parent = nullptr);
  ~AppDetailScreen() override;

  AppDetailModel& model() { return *model_; }
  QString title() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* buildNotFound();
  QWidget* buildSkeleton();
  QWidget* buildLoaded();
  void refresh();
  void modelChanged(AppDetailModel::Field field);
  void rebuildHeader();
  void rebuildOverview();
  void showTabBar();
  void showContent();
  void showSheet();
  void startLoads();
  OverviewActions overviewActions();
  QWidget* slotFor(DetailTab tab);

  WindowContext context_;
  std::unique_ptr<AppDetailModel> model_;
  std::uint64_t modelObserver_ = 0;
  QStackedWidget* pages_ = nullptr;
  QWidget* skeleton_ = nullptr;
  QWidget* notFound_ = nullptr;
  QWidget* loaded_ = nullptr;
  QVBoxLayout* loadedLayout_ = nullptr;
  AppDetailHeader* header_ = nullptr;
  PlatformSelectorBar* platformBar_ = nullptr;
  std::map<DetailTab, QPushButton*> tabButtons_;
  QStackedWidget* content_ = nullptr;
  SwitchVeil* dimmer_ = nullptr;
  QWidget* sheetSlot_ = nullptr;
  OverviewTab* overview_ = nullptr;
  std::map<DetailTab, QWidget*> slots_;
  // What the shown header and overview were built from; a change rebuilds them.
  std::optional<AppSummary> shownApp_;
  std::uint64_t presentedSheet_ = 0;  // the request whose sheet is open as a window
  StoreTargets shownTargets_ = StoreTargets::both;
  std::optional<AppDetailModel::StoreAccessKey> accessKey_;
  std::optional<std::pair<std::optional<std::string>, std::optional<std::string>>> ascKey_;
};

}  // namespace tw
