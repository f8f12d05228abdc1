#pragma once
// One image file enlarged over the whole window: dark backdrop, the image decoded off the GUI
// thread (at most 4096 pixels a side), its name below and a close button; Escape closes it unless
// the command palette is open. Any view opens it through the one application-wide holder.
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace tw {

class ImageLightboxView;

class ImageLightboxCenter final : public QObject {
  Q_OBJECT

 public:
  struct Item {
    std::string path;
    std::string filename;
    bool operator==(const Item&) const = default;
  };

  static ImageLightboxCenter& shared();

  const std::optional<Item>& item() const { return item_; }
  // Shows the item over the window that holds `anchor`; the same item again changes nothing.
  void open(const Item& item, QWidget* anchor);
  void close();
  ImageLightboxView* view() const { return view_; }

 Q_SIGNALS:
  void changed();

 private:
  std::optional<Item> item_;
  ImageLightboxView* view_ = nullptr;
};

class ImageLightboxView final : public QWidget {
 public:
  static constexpr int maxDecodePixels = 4096;

  explicit ImageLightboxView(QWidget* window);
  void showItem(const ImageLightboxCenter::Item& item);

  const std::optional<QImage>& full() const { return full_; }
  bool fullFailed() const { return fullFailed_; }
  const std::optional<QSize>& pixelSize() const { return pixelSize_; }
  bool showsFull() const { return shown_.has_value() && shownFromFull_; }
  QRect imageRect() const;

  // Blocking: call off the GUI thread. The size as shown (rotated EXIF orientations swapped).
  static std::optional<QSize> readPixelSize(const std::string& path);
  static std::optional<QImage> decodeFull(const std::string& path);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool paletteOpen() const;
  void requestShown();

  std::optional<ImageLightboxCenter::Item> item_;
  std::optional<QImage> preview_;
  std::optional<QImage> full_;
  std::optional<QImage> shown_;  // the preview or the full image at the size shown
  bool shownFromFull_ = false;
  QSize requestedShown_;
  bool requestedFromFull_ = false;
  bool fullFailed_ = false;
  std::optional<QSize> pixelSize_;
  std::uint64_t load_ = 0;
  QLabel* caption_;
  QLabel* failure_;
  QPushButton* close_;
};

}  // namespace tw
