#pragma once
// The sheet that fills the other platform's store-image slots from this platform's source images
// (pixel resize with letterbox padding, no skill run): the slot pairs with their counts, a probe
// of the files already in the target slots, an overwrite acknowledgement when there are any, and
// the run, which holds the app's content lane and refuses under a deploy lock.
#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

#include <map>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Assets/AssetSlots.hpp"

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tw {

class AssetsTabModel;

class MirrorModal final : public QDialog {
 public:
  struct Row {
    std::string slot;
    std::string sourceLine;                // "store-assets/<slot>/ · <size>"
    std::vector<std::string> targetLines;  // "store-assets/<target>/ · exact <size>"
    std::vector<std::string> targets;
    std::int64_t count = 0;
    std::string countText;
  };

  explicit MirrorModal(AssetsTabModel& model, QWidget* parent = nullptr);

  // ---- Derived from the model's listing ----
  static std::vector<Row> rows(Platform platform, const std::map<std::string, std::vector<AssetFile>>& source);
  static std::string summaryText(std::int64_t totalSource, std::int64_t totalOutput);
  std::int64_t totalSourceFiles() const;
  std::int64_t totalOutputFiles() const;
  bool runEnabled() const;
  QString runToolTip() const;

  bool probed() const { return probed_; }
  bool running() const { return running_; }
  std::int64_t existingTargetFiles() const { return existingTargetFiles_; }

  void probeTargets();
  void runMirror();

 private:
  void refresh();
  std::string sourceLabel() const;
  std::string targetLabel() const;

  AssetsTabModel& model_;
  Platform from_;
  bool running_ = false;
  std::int64_t existingTargetFiles_ = 0;
  bool probed_ = false;
  QWidget* probePlaceholder_;
  QWidget* warning_;
  QCheckBox* acknowledge_;
  QLabel* acknowledgeText_;
  QLabel* summary_;
  QPushButton* apply_;
};

}  // namespace tw
