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

class AssetsTabModel;
class AssetThumbCard;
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
  std::vector<AssetThumbCard*> cards() const { return cards_; }
  void askDeleteAll();
  void askPullAll();
  void askPullOne(const std::string& filename);

 private:
  std::string bodyKey() const;
  void rebuildBody();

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
  std::vector<AssetThumbCard*> cards_;
};

// The key of a listing as shown: file names and stamps, so unchanged rows keep their cards.
std::string filesKey(const std::vector<AssetFile>& files);

}  // namespace tw
