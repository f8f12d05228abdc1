#pragma once
// The sheet that checks an app's launcher icons against the platform's 1024-pixel source icon,
// icon by icon, and re-installs them from it. The install holds the project's tree lane and
// refuses under a deploy lock, as the agent tool does; its toast outlives the sheet.
#include <QDialog>
#include <QImage>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Assets/LauncherIcons.hpp"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tw {

class AppServices;

class LauncherIconsModal final : public QDialog {
 public:
  enum class SummaryLook { secondary, green, orange };
  struct Summary {
    std::string text;
    SummaryLook look = SummaryLook::secondary;
  };

  LauncherIconsModal(std::shared_ptr<AppServices> services, AppSummary app, Platform platform, QWidget* parent = nullptr);

  // ---- Rules over a state ----
  static Summary summary(const LauncherIcons::State& state);
  static std::string installHelp(const std::optional<LauncherIcons::State>& state);
  static bool installEnabled(const std::optional<LauncherIcons::State>& state, bool installing);
  static std::string statusMark(LauncherIcons::EntryStatus status);
  static std::string digestText(const std::string& sha256);
  // The groups in order of first appearance, each with its entries in order.
  static std::vector<std::pair<std::string, std::vector<LauncherIcons::Entry>>> groups(
      const std::vector<LauncherIcons::Entry>& entries);
  // A Base64 PNG as an image; none for empty, corrupt or non-image text.
  static std::optional<QImage> thumbnail(const std::string& base64);

  const std::optional<LauncherIcons::State>& state() const { return state_; }
  bool installing() const { return installing_; }
  void load();
  void reinstall();

 private:
  void showState();

  std::shared_ptr<AppServices> services_;
  AppSummary app_;
  Platform platform_;
  std::optional<LauncherIcons::State> state_;
  bool installing_ = false;
  QVBoxLayout* bodyLayout_;
  QWidget* body_ = nullptr;
  QPushButton* install_;
};

}  // namespace tw
