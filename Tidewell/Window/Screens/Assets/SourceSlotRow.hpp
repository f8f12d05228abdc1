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

class QFileDialog;
class QMimeData;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tw {

class AssetsTabModel;
class AssetThumbCard;
class IconButton;
class InlineNotice;
class SlotTitle;

// A seat card carries this type when dragged; plain text from other programs never swaps.
inline constexpr const char* seatMimeType = "application/x-tidewell-asset-seat";

struct SourceRowActions {
  std::function<void()> onLauncherIcons;
  std::function<void()> onGptPrompt;
  std::function<void()> onRegenSlot;
  std::function<void(std::optional<std::int64_t>, std::optional<std::string>)> onRegenSingle;
};

class SourceSeatTile final : public QWidget {
 public:
  SourceSeatTile(AssetsTabModel& model, const std::string& slot, std::int64_t seat, const std::optional<AssetFile>& file,
                 std::int64_t total, bool mirrorable, const SourceRowActions& actions,
                 std::function<void(std::int64_t)> onUpload, QWidget* parent = nullptr);
  std::int64_t seat() const { return seat_; }
  AssetThumbCard* card() const { return card_; }
  // Swaps when the text is a seat card of this slot and not this seat; false refuses the drop.
  bool acceptDrop(const QString& payload);
  bool dropTargeted() const { return dropTargeted_; }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  AssetsTabModel& model_;
  std::string slot_;
  std::int64_t seat_;
  AssetThumbCard* card_ = nullptr;
  bool dropTargeted_ = false;
  QPoint pressAt_;
  bool pressed_ = false;
};

class SourceSlotRow final : public QFrame {
 public:
  SourceSlotRow(AssetsTabModel& model, const std::string& slot, SourceRowActions actions, QWidget* parent = nullptr);
  void setStaged(bool staged);
  bool staged() const { return staged_; }
  void refresh();
  bool showsSkeleton() const;
  bool dropTargeted() const { return dropTargeted_; }
  std::vector<AssetThumbCard*> cards() const { return cards_; }
  std::vector<SourceSeatTile*> seats() const { return seats_; }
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
  QWidget* buildSingle(const std::vector<AssetFile>& files);
  QWidget* buildSeats(const std::vector<AssetFile>& files);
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
  QLabel* dropText_ = nullptr;
  std::string bodyKey_;
  std::vector<AssetThumbCard*> cards_;
  std::vector<SourceSeatTile*> seats_;
};

}  // namespace tw
