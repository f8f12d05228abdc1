#pragma once
#include <QWidget>

#include <optional>
#include <string>

#include "TWDomain/StoreTargets.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QComboBox;
class QLabel;

namespace tw {

// "Ships to": which stores the app is released on, saved per app and published to the window.
class StoreTargetsRow final : public QWidget {
 public:
  StoreTargetsRow(WindowContext context, std::string appId, StoreTargets targets, QWidget* parent = nullptr);

  // The stored value came back through the container.
  void setTargets(StoreTargets targets);
  // Asks for a choice: saved off the GUI thread unless it is the stored one or a save runs.
  void choose(StoreTargets choice);
  bool saving() const { return pending_.has_value(); }
  StoreTargets shown() const { return pending_.value_or(targets_); }
  static std::string label(StoreTargets targets);

 private:
  void render();

  WindowContext context_;
  std::string appId_;
  StoreTargets targets_;
  std::optional<StoreTargets> pending_;
  QComboBox* picker_ = nullptr;
  QLabel* hint_ = nullptr;
};

}  // namespace tw
