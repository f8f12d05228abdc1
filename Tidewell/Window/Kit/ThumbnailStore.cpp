#include "Tidewell/Window/Kit/ThumbnailStore.hpp"

#include <sys/stat.h>

#include <QImageReader>

#include <algorithm>

namespace tw {

ThumbnailStore& ThumbnailStore::shared() {
  static auto* store = new ThumbnailStore();  // lives as long as the process; workers may use it late
  return *store;
}

std::optional<QImage> ThumbnailStore::image(const std::string& path, int maxPixel) {
  struct stat info {};
  // lstat: a link is not followed to whatever it names; only regular files are read.
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uintmax_t>(info.st_size) > largestFile || maxPixel <= 0) {
    return std::nullopt;
  }
  const double mtime = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
  const Key key{path, mtime, maxPixel};

  std::promise<std::optional<QImage>> promise;
  std::optional<std::shared_future<std::optional<QImage>>> waiting;
  {
    std::lock_guard lock(mutex_);
    if (const auto cached = cache_.find(key); cached != cache_.end()) {
      order_.remove(key);
      order_.push_back(key);
      return cached->second;
    }
    if (const auto running = inFlight_.find(key); running != inFlight_.end()) {
      waiting = running->second;
    } else {
      inFlight_.emplace(key, promise.get_future().share());
      ++decodes_;
    }
  }
  if (waiting) return waiting->get();  // the same file at the same size is being decoded
  auto result = decode(path, maxPixel);
  {
    std::lock_guard lock(mutex_);
    inFlight_.erase(key);
    // Older sizes or versions of the same file go with a fresh decode.
    for (auto it = order_.begin(); it != order_.end();) {
      if (std::get<0>(*it) == path && std::get<1>(*it) != mtime) {
        cache_.erase(*it);
        it = order_.erase(it);
      } else {
        ++it;
      }
    }
    if (result) remember(key, *result);
  }
  promise.set_value(result);
  return result;
}

std::optional<QImage> ThumbnailStore::decode(const std::string& path, int maxPixel) {
  QImageReader reader(QString::fromStdString(path));
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (size.isValid() && std::max(size.width(), size.height()) > maxPixel) {
    reader.setScaledSize(size.scaled(maxPixel, maxPixel, Qt::KeepAspectRatio));
  }
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  if (std::max(image.width(), image.height()) > maxPixel) {
    image = image.scaled(maxPixel, maxPixel, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

void ThumbnailStore::remember(const Key& key, const QImage& image) {
  cache_[key] = image;
  order_.remove(key);
  order_.push_back(key);
  while (order_.size() > capacity) {
    cache_.erase(order_.front());
    order_.pop_front();
  }
}

std::size_t ThumbnailStore::decodes() const {
  std::lock_guard lock(mutex_);
  return decodes_;
}

}  // namespace tw
