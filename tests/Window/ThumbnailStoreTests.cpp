#include <sys/stat.h>
#include <unistd.h>

#include <QColor>

#include "Tidewell/Window/Kit/ThumbnailStore.hpp"
#include "WindowFixture.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw::testing {
namespace {

TEST(ThumbnailStoreTest, ScalesCachesAndDecodesAChangedFileAfresh) {
  offscreenApplication();
  testsupport::TempDir folder("tw-thumbs");
  const auto file = (folder.path / "icon.png").string();
  QImage source(400, 200, QImage::Format_RGB32);
  source.fill(QColor(0, 128, 255));
  ASSERT_TRUE(source.save(QString::fromStdString(file)));

  ThumbnailStore store;
  const auto first = store.image(file, 100);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), QSize(100, 50));
  EXPECT_TRUE(store.image(file, 100));
  EXPECT_EQ(store.decodes(), 1u);  // the second answer came from the cache

  source.fill(QColor(255, 0, 0));
  ASSERT_TRUE(source.save(QString::fromStdString(file)));
  const timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 10, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), later, 0), 0);
  const auto changed = store.image(file, 100);
  ASSERT_TRUE(changed);
  EXPECT_EQ(store.decodes(), 2u);
  EXPECT_EQ(changed->pixelColor(10, 10).red(), 255);
}

TEST(ThumbnailStoreTest, RefusesWhatIsNotARegularImageFile) {
  offscreenApplication();
  testsupport::TempDir folder("tw-thumbs");
  const auto text = folder.path / "notes.png";
  std::ofstream(text) << "not an image";
  const auto fifo = folder.path / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto link = folder.path / "link.png";
  std::filesystem::create_symlink(text, link);

  ThumbnailStore store;
  EXPECT_FALSE(store.image(text.string(), 64));
  EXPECT_FALSE(store.image(fifo.string(), 64));  // never opened, so never hangs
  EXPECT_FALSE(store.image(link.string(), 64));
  EXPECT_FALSE(store.image((folder.path / "missing.png").string(), 64));
}

}  // namespace
}  // namespace tw::testing

#include "Tidewell/Window/Kit/AsyncThumbnail.hpp"

namespace tw::testing {
namespace {

TEST(AsyncThumbnailTest, LoadsOffTheGuiThreadAndSaysWhenThereIsNoImage) {
  offscreenApplication();
  testsupport::TempDir folder("tw-thumbs");
  const auto file = (folder.path / "shot.png").string();
  QImage source(300, 600, QImage::Format_RGB32);
  source.fill(QColor(40, 160, 90));
  ASSERT_TRUE(source.save(QString::fromStdString(file)));

  AsyncThumbnail thumbnail(120);
  thumbnail.setPath(file);
  ASSERT_TRUE(pumpUntil([&] { return thumbnail.loaded(); }));
  EXPECT_EQ(thumbnail.pixmap().size(), QSize(60, 120));
  saveScreenshot(&thumbnail, "async-thumbnail");

  thumbnail.setPath((folder.path / "missing.png").string());
  ASSERT_TRUE(pumpUntil([&] { return thumbnail.unavailable(); }));
  EXPECT_EQ(thumbnail.text(), "No image");
}

}  // namespace
}  // namespace tw::testing
