#pragma once
#include <QImage>

#include <cstddef>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

namespace tw {

// Image files turned into small bitmaps off the GUI thread: the newest 128 are kept, a file that
// changed on disk is decoded afresh, and one file at one size is never decoded twice at once.
class ThumbnailStore {
 public:
  static constexpr std::size_t capacity = 128;
  // Larger files are not decoded: a thumbnail never needs them, and a FIFO or a huge file must
  // not hold a worker.
  static constexpr std::uintmax_t largestFile = 64u * 1024 * 1024;

  static ThumbnailStore& shared();

  // The bitmap of the file at most `maxPixel` on its longer side; none when the path is not a
  // regular file, is too large or does not decode. Blocking: call it off the GUI thread.
  std::optional<QImage> image(const std::string& path, int maxPixel);
  std::size_t decodes() const;

 private:
  using Key = std::tuple<std::string, double, int>;

  std::optional<QImage> decode(const std::string& path, int maxPixel);
  void remember(const Key& key, const QImage& image);

  mutable std::mutex mutex_;
  std::map<Key, QImage> cache_;
  std::list<Key> order_;  // least recently used first
  std::map<Key, std::shared_future<std::optional<QImage>>> inFlight_;
  std::size_t decodes_ = 0;
};

}  // namespace tw
