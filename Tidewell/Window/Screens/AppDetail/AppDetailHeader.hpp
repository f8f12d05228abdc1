#pragma once
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/StoreTargets.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QToolButton;
class QHBoxLayout;

namespace tw {

// The strip above an app's tabs: the way back and who the app is on the left, its commands on the
// right; when narrow, the commands move below and shed their labels step by step.
class AppDetailHeader final : public QWidget {
 public:
  enum class Density { full, shortConsoles, iconConsoles, iconOnly };
  struct Actions {
    std::function<void()> replyToReview;
    std::function<void()> replyToFeature;
    std::function<void()> openReviewInbox;
    std::function<void()> deleteApp;
  };

  static constexpr int leadingCap = 560;
  static constexpr int spacing = 24;
  static constexpr int rowSpacing = 12;

  AppDetailHeader(WindowContext context, const AppSummary& app, StoreTargets targets,
                  std::optional<std::string> ascAppId, Actions actions, QWidget* parent = nullptr);

  // The first density whose row fits the width; the last when none does.
  static Density chooseDensity(int offered, const std::array<int, 4>& rowWidths);
  // The console addresses the two console buttons open.
  static std::string playConsoleURL(const AppSummary& app);
  static std::string appStoreConnectURL(const std::optional<std::string>& ascAppId);

  Density density() const { return density_; }
  bool commandsBelow() const { return commandsBelow_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* buildIdentity(const AppSummary& app, StoreTargets targets);
  QWidget* buildCommands(const AppSummary& app, StoreTargets targets);
  QToolButton* command(const char* title, const char* symbol, const char* help, const char* identifier);
  void applyDensity(Density density);
  void place(int width);
  static void openInBackground(WindowContext context, std::function<void()> work, std::string failureTitle);

  WindowContext context_;
  std::optional<std::string> ascAppId_;
  Actions actions_;
  QWidget* identity_ = nullptr;
  QWidget* commands_ = nullptr;
  QToolButton* playConsole_ = nullptr;
  QToolButton* appStoreConnect_ = nullptr;
  std::array<int, 4> rowWidths_{};
  Density density_ = Density::full;
  bool commandsBelow_ = false;
};

}  // namespace tw
