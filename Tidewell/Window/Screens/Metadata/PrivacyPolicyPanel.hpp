#pragma once
// The Metadata tab's card for the app's one privacy-policy URL: whether it is set, the address
// with Open, and an editor that checks and saves it; a differing value from the last App Store
// Connect pull shows its badge here.
#include <QFrame>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TWCore/TWConfig.hpp"

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tw {

class MetadataTabModel;
class NavigationModel;

class PrivacyPolicyPanel final : public QFrame {
 public:
  explicit PrivacyPolicyPanel(MetadataTabModel& model, QWidget* parent = nullptr);

  // What the card reaches beyond the tab: the configuration (GitHub Pages), the window's
  // navigation and the screen's policy generator.
  struct Context {
    std::function<std::optional<TWConfig>()> config;
    std::weak_ptr<NavigationModel> navigation;
    std::function<void()> onGenerate;
  };
  void setContext(Context context);

  // Redraws when the URL, the divergence, the editing state or the Pages set-up changed.
  void refresh();
  // A GitHub Pages repo and an http(s) base URL are configured.
  static bool pagesReady(const std::optional<TWConfig>& config);

 private:
  void rebuild();
  void beginEdit();
  void cancelEdit();
  void saveURL();

  MetadataTabModel& model_;
  Context context_;
  QVBoxLayout* layout_;
  bool editing_ = false;
  bool saving_ = false;
  std::string draft_;
  std::optional<std::string> saveError_;
  std::string shownKey_;
};

}  // namespace tw
