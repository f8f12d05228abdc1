#include "Tidewell/Window/Kit/AsyncThumbnail.hpp"

#include <QPixmap>


#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/ThumbnailStore.hpp"

namespace tw {

AsyncThumbnail::AsyncThumbnail(int maxPixel, QWidget* parent) : QLabel(parent), maxPixel_(maxPixel) {
  setObjectName(QStringLiteral("async-thumbnail"));
  setAlignment(Qt::AlignCenter);
  setMinimumSize(maxPixel / 4, maxPixel / 4);
}

void AsyncThumbnail::setPath(const std::optional<std::string>& path) {
  const auto load = ++load_;
  loaded_ = false;
  unavailable_ = false;
  clear();
  if (!path) {
    showResult(load, {}, false);
    return;
  }
  // At most four decodes at once; a newer path for this view supersedes the older one.
  OffGuiRunner::thumbnails().run<std::optional<QImage>>(
      this, "image",
      [file = *path, maxPixel = maxPixel_](std::stop_token) { return ThumbnailStore::shared().image(file, maxPixel); },
      [this, load](std::optional<QImage> image) { showResult(load, image.value_or(QImage()), image.has_value()); });
}

void AsyncThumbnail::showResult(std::uint64_t load, const QImage& image, bool found) {
  if (load != load_) return;
  loaded_ = found;
  unavailable_ = !found;
  if (found) {
    setPixmap(QPixmap::fromImage(image));
  } else {
    setText(QString::fromStdString(localized("No image")));
  }
}

}  // namespace tw
