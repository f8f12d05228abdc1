#pragma once
// The card of one source or published image: its position, per-file actions, a thumbnail that
// enlarges into the lightbox, the pixel size (red with a "wrong size" badge when the slot's rule
// rejects it), byte size, short hash and filename; a context menu and a delete confirmation.
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "TWDomain/Assets/AssetSlots.hpp"

class QLabel;
class QMenu;

namespace tw {

class AssetsTabModel;
class ElidingLabel;
class IconButton;

// The image, decoded off the GUI thread at most 360 pixels a side, fitted 80 to 130 high.
class AssetThumbView final : public QWidget {
 public:
  AssetThumbView(double aspect, QWidget* parent = nullptr);
  void load(const std::optional<std::string>& path);
  bool loaded() const { return !image_.isNull(); }
  bool unavailable() const { return unavailable_; }
  std::function<void()> onClick;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {140, heightForWidth(140)}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  double aspect_;
  QImage image_;
  QPixmap scaled_;
  bool unavailable_ = false;
  std::uint64_t load_ = 0;
};

class AssetThumbCard final : public QWidget {
 public:
  enum class Kind { source, published };
  struct Actions {
    std::function<void()> regen;
    std::function<void()> pull;
    std::function<void()> push;
    std::function<void()> mirror;
  };

  AssetThumbCard(AssetsTabModel& model, const std::string& slot, const AssetFile& file, Kind kind,
                 std::optional<std::int64_t> index, std::optional<std::int64_t> total, Actions actions,
                 QWidget* parent = nullptr);

  const AssetFile& file() const { return file_; }
  std::optional<std::string> fileURL() const;
  bool wrongSize() const { return wrongSize_; }
  QString positionText() const;
  // The control's identifier: "asset-<verb>-<kind>-<slot>-<file>".
  QString identifier(const char* verb) const;
  // Follows the model's busy count.
  void refresh();
  void enlarge();
  QMenu* buildContextMenu();
  void askDelete();
  // Which details variant is shown: 0 full, 1 without hash, 2 size and badge only.
  int detailsVariant() const { return variant_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  IconButton* addAction(const char* symbol, const char* verb, const std::string& help, const std::string& label,
                        std::function<void()> action, bool followsBusy);
  void fitDetails();

  AssetsTabModel& model_;
  std::string slot_;
  AssetFile file_;
  Kind kind_;
  std::optional<std::int64_t> index_;
  std::optional<std::int64_t> total_;
  bool wrongSize_ = false;
  int variant_ = 0;
  std::vector<IconButton*> busyButtons_;
  QLabel* position_ = nullptr;
  QLabel* pixels_;
  QLabel* badge_ = nullptr;
  QLabel* bytes_;
  QLabel* hash_ = nullptr;
  ElidingLabel* name_;
  AssetThumbView* thumb_;
};

}  // namespace tw
