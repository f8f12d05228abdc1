#pragma once
#include <QLabel>

#include <cstdint>
#include <optional>
#include <string>

namespace tw {

// Shows an image file as a small bitmap, loaded off the GUI thread through the thumbnail store;
// a placeholder until it is there, "No image" when there is none.
class AsyncThumbnail final : public QLabel {
 public:
  AsyncThumbnail(int maxPixel, QWidget* parent = nullptr);

  void setPath(const std::optional<std::string>& path);
  bool loaded() const { return loaded_; }
  bool unavailable() const { return unavailable_; }

 private:
  void showResult(std::uint64_t load, const QImage& image, bool found);

  int maxPixel_;
  std::uint64_t load_ = 0;  // a later request makes an earlier answer stale
  bool loaded_ = false;
  bool unavailable_ = false;
};

}  // namespace tw
