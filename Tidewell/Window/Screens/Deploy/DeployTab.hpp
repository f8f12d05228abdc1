#pragma once
// The Deploy tab of one app: the status strip, the lanes (or the callout without any), and
// under a divider the console over the history band. Tells its model when it is on screen and
// presents the deploy confirmation while a lane is picked.
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QScrollArea;

namespace tw {

class DeployConfirmSheet;
class DeployConsoleSection;
class DeployLaneRow;
class DeployRecentList;
class DeployStatusStrip;
class DeployTabModel;
class NoFastlaneCallout;
class PlainLabel;
struct DeployTabBackend;

class DeployTab final : public QWidget {
 public:
  static constexpr int bandCeiling = 240;
  static constexpr int consoleFloor = 230;

  DeployTab(const WindowContext& context, const AppSummary& app, QWidget* parent = nullptr);
  DeployTab(DeployTabBackend backend, const AppSummary& app, std::optional<Platform> platform,
            QWidget* parent = nullptr);
  ~DeployTab() override;

  DeployTabModel& model() const { return *model_; }
  DeployConfirmSheet* confirmSheet() const { return sheet_; }
  // The signing sheets the status strip's set-up button opens.
  void setSigningOpener(std::function<void(Platform, std::function<void()>)> opener);

  // The history band's height for the space under the header and the band's wished height.
  static int bandHeight(int available, int wished);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void render();
  void layoutLower();
  void presentSheet();

  std::unique_ptr<DeployTabModel> model_;
  QWidget* platformSwitch_ = nullptr;
  DeployStatusStrip* strip_ = nullptr;
  NoFastlaneCallout* callout_ = nullptr;
  DeployLaneRow* lanes_ = nullptr;
  QWidget* lower_ = nullptr;
  DeployConsoleSection* console_ = nullptr;
  QScrollArea* band_ = nullptr;
  QWidget* bandContent_ = nullptr;
  DeployRecentList* recent_ = nullptr;
  PlainLabel* releasesSlot_ = nullptr;
  DeployConfirmSheet* sheet_ = nullptr;
};

}  // namespace tw
