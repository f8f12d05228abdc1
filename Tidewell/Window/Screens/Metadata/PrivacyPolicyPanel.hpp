#pragma once
// The Metadata tab's card for the app's one privacy-policy URL: whether it is set, the address
// with Open, and an editor that checks and saves it; a differing value from the last App Store
// Connect pull shows its badge here.
#include <QFrame>

#include <functional>
#include <optional>
#include <string>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tw {

class MetadataTabModel;

class PrivacyPolicyPanel final : public QFrame {
 public:
  explicit PrivacyPolicyPanel(MetadataTabModel& model, QWidget* parent = nullptr);

  // Redraws when the URL, the divergence or the editing state changed.
  void refresh();
  // "Generate & Publish": writes a policy for the tab's locale in the privacy-policy sheet; its
  // help text is read when the card is drawn.
  void setGenerateAction(std::function<void()> action, std::function<std::string()> help);

 private:
  void rebuild();
  void beginEdit();
  void cancelEdit();
  void saveURL();

  MetadataTabModel& model_;
  QVBoxLayout* layout_;
  bool editing_ = false;
  bool saving_ = false;
  std::string draft_;
  std::optional<std::string> saveError_;
  std::string shownKey_;
  std::function<void()> generate_;
  std::function<std::string()> generateHelp_;
};

}  // namespace tw
