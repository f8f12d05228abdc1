#pragma once
#include <QWidget>

#include <functional>
#include <string>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/StoreTargets.hpp"

class QLabel;
class QToolButton;

namespace tw {

// The Android/iOS choice above an app's tabs, with a hint on the stores it ships to or the
// platform folders it has. It only asks; the host owns the selection.
class PlatformSelectorBar final : public QWidget {
 public:
  using Select = std::function<void(Platform)>;
  explicit PlatformSelectorBar(Select select, QWidget* parent = nullptr);

  void present(const AppSummary& app, StoreTargets targets, Platform selected);
  // The hint's text and its help, from the targets and the project's platforms.
  static std::pair<std::string, std::string> hint(const AppSummary& app, StoreTargets targets);

 private:
  void showSegment(QToolButton* segment, Platform platform, const AppSummary& app, StoreTargets targets,
                   Platform selected);

  Select select_;
  QToolButton* android_ = nullptr;
  QToolButton* ios_ = nullptr;
  QLabel* hint_ = nullptr;
};

}  // namespace tw
