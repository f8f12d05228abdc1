#pragma once
// The Metadata tab's card for the app's one privacy-policy URL: whether it is set, the address
// with Open, and an editor that checks and saves it; a differing value from the last App Store
// Connect pull shows its badge here.
#include <QFrame>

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
};

}  // namespace tw
