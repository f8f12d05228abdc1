#pragma once
// One slot's source images for the active locale, where the developer works on the slot: files
// dropped on the card or picked are uploaded; screenshot slots show numbered seats whose cards
// are dragged onto each other to swap; the header offers add, regenerate, launcher icons, the
// image prompt, mirror, delete all and publish.
#include <QFrame>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Assets/AssetSlots.hpp"
#include "Tidewell/Window/Screens/Assets/AssetCardGrid.hpp"

class QFileDialog;
class QMimeData;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tw {

class AssetsTabModel;
class IconButton;
class InlineNotice;
class SlotTitle;

struct SourceRowActions {
  std::function<void()> onLauncherIcons;
  std::function<void()> onGptPrompt;
  std::function<void()> onRegenSlot;
  std::function<void(std::optional<std::int64_t>, std::optional<std::string>)> onRegenSingle;
};

class SourceSlotRow final : public QFrame {
 public:
  SourceSlotRow(AssetsTabModel& model, const std::string& slot, SourceRowActions actions, QWidget* parent = nullptr);
  void setStaged(bool staged);
  bool staged() const { return staged_; }
  void refresh();
  bool showsSkeleton() const;
  bool dropTargeted() const { return dropTargeted_; }
  // The seats and cards once the row shows its images; none while it shows its placeholder or
  // an empty single-file slot's drop zone.
  AssetCardGrid* grid() const { return grid_; }
  // The cells the row shows: the seats 1 to the slot's maximum, then the extras; or the one card
  // of a single-file slot.
  std::vector<AssetCardItem> cardItems() const;
  // Opens the picker for the whole slot (none) or one seat.
  QFileDialog* openImporter(std::optional<std::int64_t> seat);
  std::optional<std::int64_t> importerTarget() const { return importerTarget_; }
  void askDeleteAll();
  // The local files of a drop; anything else in it is left out.
  static std::vector<std::string> localFiles(const QMimeData* data);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string bodyKey() const;
  void rebuildBody();
  void replaceBody(QWidget* next);
  QWidget* buildDropZone();
  void runCardAction(const AssetCardItem& cell, AssetThumbCard::Part part);
  IconButton* addIconButton(const char* symbol, const std::string& id, const std::string& help,
                            const std::string& label, std::function<void()> action);

  AssetsTabModel& model_;
  std::string slot_;
  SourceRowActions actions_;
  bool staged_ = false;
  bool dropTargeted_ = false;
  std::optional<std::int64_t> importerTarget_;
  SlotTitle* title_;
  QWidget* actionGroup_;
  IconButton* mirror_ = nullptr;
  IconButton* deleteAll_;
  QPushButton* publish_;
  InlineNotice* problem_ = nullptr;
  std::string problemText_;
  QVBoxLayout* problemLayout_;
  QVBoxLayout* bodyLayout_;
  QWidget* body_ = nullptr;
  AssetCardGrid* grid_ = nullptr;
  QLabel* dropText_ = nullptr;
  std::string bodyKey_;
};

}  // namespace tw
