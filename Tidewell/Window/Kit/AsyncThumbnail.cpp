#include "Tidewell/Window/Kit/AsyncThumbnail.hpp"

#include <QPixmap>
#include <QApplication>
#include <QPointer>

#include <thread>

#include "TWCore/Localization.hpp"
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
  QPointer<AsyncThumbnail> guarded(this);
  std::thread([guarded, load, file = *path, maxPixel = maxPixel_] {
    const auto image = ThumbnailStore::shared().image(file, maxPixel);
    QMetaObject::invokeMethod(
        qApp,
        [guarded, load, image] {
          if (guarded) guarded->showResult(load, image.value_or(QImage()), image.has_value());
        },
        Qt::QueuedConnection);
  }).detach();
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
