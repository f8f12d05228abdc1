#pragma once
#include <QWidget>

#include <functional>
#include <optional>

#include "Tidewell/Window/Shell/WindowContext.hpp"

class QCheckBox;
class QLabel;

namespace tw {

// Switches the desktop notifications and says whether the desktop can show them at all: a
// notification service must answer on the session bus. The probe runs off the GUI thread.
class NotificationsSection final : public QWidget {
 public:
  using Probe = std::function<bool()>;

  NotificationsSection(WindowContext context, QWidget* parent = nullptr, Probe probe = {});
  std::optional<bool> serviceAvailable() const { return available_; }

 private:
  void sync();
  void refreshPermission();

  WindowContext context_;
  Probe probe_;
  std::optional<bool> available_;
  QCheckBox* enabled_;
  QWidget* permission_;
  QLabel* permissionIcon_;
  QLabel* permissionText_;
  QCheckBox* deploy_;
};

}  // namespace tw
