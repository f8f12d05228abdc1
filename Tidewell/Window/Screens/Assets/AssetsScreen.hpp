#pragma once
// The Assets tab of an app's detail screen: the header with the locale picker, the size badge and
// the action bar; the source section with one row per slot, then the published section of the
// active locale. Rows are mounted one every 20 ms so opening the tab never stalls on drawing
// every image; the listing reloads when shown, on a platform switch and after asset file changes.
#include <QWidget>

#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Handoffs/FeatureTourRuns.hpp"

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace tw {

class AssetsTabModel;
class ConfirmDialog;
class PublishedSlotRow;
class SourceSlotRow;
class StatusBadge;
class UserDefaults;
struct WindowContext;

class AssetsScreen final : public QWidget {
 public:
  static constexpr int mountStepMs = 20;

  AssetsScreen(const WindowContext& context, const AppSummary& app, std::optional<Platform> platform = std::nullopt,
               QWidget* parent = nullptr);
  ~AssetsScreen() override;

  AssetsTabModel& model() const { return *model_; }
  // The detail screen's platform selector.
  void setPlatform(Platform platform);

  int mountedRows() const { return mountedRows_; }
  const std::vector<SourceSlotRow*>& sourceRows() const { return sourceRows_; }
  const std::vector<PublishedSlotRow*>& publishedRows() const { return publishedRows_; }
  StatusBadge* sizeBadge() const { return badge_; }
  bool galleryOpen() const { return galleryOpen_; }
  const std::optional<std::vector<std::string>>& gptPromptSlots() const { return gptPromptSlots_; }
  // What the regeneration sheet would be opened on: none for every slot.
  struct RegenTarget {
    std::string slot;
    std::optional<std::int64_t> index;
    std::optional<std::string> locale;
    std::optional<std::string> filename;
    std::optional<std::string> sourceDir;
    bool operator==(const RegenTarget&) const = default;
  };
  const std::optional<RegenTarget>& regenTarget() const { return regenTarget_; }
  QWidget* openSheet() const { return sheet_; }

  // ---- Actions the bar and the rows start ----
  void askPullAll();
  void askFixOrder();
  void openMirrorSheet();
  void openLauncherSheet();
  void openRegenSheet(std::optional<RegenTarget> target);
  void openGptPrompt(std::vector<std::string> slots);
  void revealSource();
  void revealPublished();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void modelChanged();
  void buildRows();
  void startMounting();
  void mountStep();
  void applyStaging();
  void refreshHeader();
  void refreshMirrorConfirm();
  void reveal(const std::string& relative);
  void presentSheet(QWidget* sheet);
  QWidget* buildActionBar();

  std::unique_ptr<AssetsTabModel> model_;
  UserDefaults* defaults_;
  std::vector<FeatureTourRun> tourRuns_;
  bool galleryOpen_ = false;
  std::optional<std::vector<std::string>> gptPromptSlots_;
  std::optional<RegenTarget> regenTarget_;
  int mountedRows_ = 1;
  Platform rowsPlatform_;
  QTimer* mountTimer_;

  QComboBox* locale_;
  StatusBadge* badge_;
  QPushButton* publishAll_;
  QPushButton* pullAll_;
  QPushButton* mirror_;
  QToolButton* orderMenu_;
  QPushButton* pastTours_;
  QWidget* gallery_;
  QWidget* sourceHeading_ = nullptr;
  QWidget* publishedHeading_ = nullptr;
  QLabel* publishedFolder_;
  QWidget* emptyNotice_;
  QVBoxLayout* headingSlot_;
  QVBoxLayout* sourceLayout_;
  QVBoxLayout* publishedHeadingLayout_;
  QVBoxLayout* publishedLayout_;
  std::vector<SourceSlotRow*> sourceRows_;
  std::vector<PublishedSlotRow*> publishedRows_;
  ConfirmDialog* mirrorDialog_ = nullptr;
  QWidget* sheet_ = nullptr;
  std::string sourceHeadingKey_;
};

}  // namespace tw
