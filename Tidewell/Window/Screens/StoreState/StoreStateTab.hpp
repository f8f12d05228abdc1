#pragma once
// The Store tab of one app: the panel of the platform the detail screen shows, over the tab's
// StoreStateModel. It loads both stores when it comes into view, loads a store whose identifier
// turns up in a rescan, checks the shown store's staleness when the application becomes active,
// reloads a store when the services announce its refresh, and opens the reply sheet.
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Screens/StoreState/StorePanelChrome.hpp"
#include "Tidewell/Window/Screens/StoreState/StoreStateModel.hpp"
#include "Tidewell/Window/Screens/StoreState/StoreStatePanel.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"


class QScrollArea;

namespace tw {


class StoreStateTab final : public QWidget {
 public:
  // `model`: none makes the live one over the container.
  StoreStateTab(const WindowContext& context, const AppSummary& app, Platform platform,
                std::unique_ptr<StoreStateModel> model = nullptr, QWidget* parent = nullptr);
  ~StoreStateTab() override;

  StoreStateModel& model() const { return *model_; }
  StoreStatePanel* panel() const { return panel_; }
  // The reply sheet while one is open.
  QDialog* replySheet() const { return replySheet_; }

  void setPlatform(Platform platform);
  // What the panels ask of the detail screen (manual steps, bundle registration).
  void setHooks(StorePanelHooks hooks);
  // The application became active.
  void applicationActivated();
  // Both stores loaded again, then both staleness checks (as when the tab comes into view; a
  // finished manual step runs it too). A tab hidden before it ends leaves the rest undone.
  void reloadAll();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void showPanel();
  void scanChanged();
  void replyChanged();

  WindowContext context_;
  std::unique_ptr<StoreStateModel> model_;
  StorePanelHooks hooks_;
  QScrollArea* scroll_ = nullptr;
  StoreStatePanel* panel_ = nullptr;
  std::uint64_t modelObserver_ = 0;
  std::uint64_t reloadToken_ = 0;
  // Raised while the tab is on show; a first load started for an earlier showing ends unheard.
  std::shared_ptr<bool> shown_;
  std::optional<std::string> seenApplicationId_;
  std::optional<std::string> seenBundleId_;
  QPointer<QDialog> replySheet_;
  std::uint64_t shownReply_ = 0;
};

}  // namespace tw
