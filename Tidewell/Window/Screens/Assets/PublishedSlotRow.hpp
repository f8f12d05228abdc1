#pragma once
// One slot's images published for the active locale: the title with size rule and count, delete
// all and pull all behind confirmations, and a grid of published cards, a notice when nothing is
// published, or the placeholder until the row is staged and the listing is in.
#include <QFrame>

#include <string>
#include <vector>

#include "TWDomain/Assets/AssetSlots.hpp"

class QPushButton;
class QVBoxLayout;

namespace tw {

class AssetCardGrid;
class AssetsTabModel;
struct AssetCardItem;
class IconButton;
class SlotTitle;

class PublishedSlotRow final : public QFrame {
 public:
  PublishedSlotRow(AssetsTabModel& model, const std::string& slot, QWidget* parent = nullptr);
  void setStaged(bool staged);
  bool staged() const { return staged_; }
  // Redraws from the model: header texts and enabled states always, the body when it changed.
  void refresh();
  bool showsSkeleton() const;
  // The published cards once the row shows them; none otherwise.
  AssetCardGrid* grid() const { return grid_; }
  std::vector<AssetCardItem> cardItems() const;
  void askDeleteAll();
  void askPullAll();
  void askPullOne(const std::string& filename);

 private:
  std::string bodyKey() const;
  void rebuildBody();
  void replaceBody(QWidget* next);

  AssetsTabModel& model_;
  std::string slot_;
  bool staged_ = false;
  SlotTitle* title_;
  QWidget* actions_;
  IconButton* deleteAll_;
  QPushButton* pullAll_;
  QVBoxLayout* bodyLayout_;
  QWidget* body_ = nullptr;
  std::string bodyKey_;
  AssetCardGrid* grid_ = nullptr;
};

// The key of a listing as shown: file names and stamps, so unchanged rows keep their cards.
std::string filesKey(const std::vector<AssetFile>& files);

}  // namespace tw
