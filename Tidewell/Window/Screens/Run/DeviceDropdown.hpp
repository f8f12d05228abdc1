#pragma once
#include <QWidget>

class QMenu;
class QToolButton;

namespace tw {

class IconButton;
class RunTabModel;

// The Run tab's device picker: a menu of the devices the model knows (as it orders them) with
// the refresh button beside it; both locked while a run is live.
class DeviceDropdown final : public QWidget {
 public:
  explicit DeviceDropdown(RunTabModel& model, QWidget* parent = nullptr);

  void render();
  QToolButton* menuButton() const { return button_; }
  QMenu* menu() const { return menu_; }
  IconButton* refreshButton() const { return refresh_; }

 private:
  void rebuildMenu();

  RunTabModel& model_;
  QToolButton* button_ = nullptr;
  QMenu* menu_ = nullptr;
  IconButton* refresh_ = nullptr;
};

}  // namespace tw
