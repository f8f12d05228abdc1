#include <gtest/gtest.h>

#include "TWCore/TWError.hpp"
#include "TWDomain/Handoffs/CodexReferenceImages.hpp"
#include "tests/support/TestFiles.hpp"
#include "tests/support/TestImages.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using Upload = CodexReferenceImages::Upload;

const std::chrono::system_clock::time_point kStagingNow{std::chrono::milliseconds(1750000000123)};

std::string stagingErrorOf(const std::vector<Upload>& uploads, const fs::path& project) {
  try {
    CodexReferenceImages::stage(uploads, project, kStagingNow);
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(staged)";
}

TEST(CodexReferenceImages, StagedNamesAreNumberedCleanAndKeepTheChosenExtension) {
  struct Case {
    std::size_t index;
    std::string given, extension, expected;
  };
  const std::vector<Case> cases{
      {3, "Screen Shot 1 (final).PNG", ".png", "03_Screen_Shot_1_final.png"},
      {1, "", ".png", "01_reference.png"},
      {1, ".png", ".png", "01_png.png"},
      {1, "été.webp", ".webp", "01_t.webp"},
      {1, "folder/sub/pic.jpeg", ".jpeg", "01_pic.jpeg"},
      {1, "photo.heic", ".jpg", "01_photo.jpg"},
      {1, "line\r\nbreak.png", ".png", "01_line_break.png"},
      {1, "../../etc/passwd", ".png", "01_passwd.png"},
      {12, "---", ".png", "12_reference.png"},
      {1, std::string(100, 'a') + ".png", ".png", "01_" + std::string(80, 'a') + ".png"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CodexReferenceImages::stagedFileName(c.index, c.given, c.extension), c.expected) << c.given;
  EXPECT_EQ(CodexReferenceImages::extensionOf("a."), "");
  EXPECT_EQ(CodexReferenceImages::extensionOf("a.b.PNG"), ".PNG");
}

TEST(CodexReferenceImages, StagesReadableImagesIntoAFolderPerCall) {
  TempDir project;
  const std::vector<Upload> uploads{{"shots/Home Screen.png", testsupport::pngOfSize(30, 60)},
                                    {"photo.heic", testsupport::jpegOfSize(8, 4)},
                                    {"x.png", testsupport::gifHeader(5, 6)},
                                    {std::nullopt, testsupport::webpHeader(7, 9)}};
  const auto result = CodexReferenceImages::stage(uploads, project.path, kStagingNow);
  const fs::path dir = project.path / ".tovrik/codex-image-inputs/1750000000123";
  EXPECT_EQ(result.root, dir);
  ASSERT_EQ(result.files.size(), 4u);
  EXPECT_EQ(result.files[0], (CodexReferenceImages::StagedImage{"01_Home_Screen.png", (dir / "01_Home_Screen.png").string(),
                                                                30, 60, static_cast<std::int64_t>(uploads[0].data.size())}));
  EXPECT_EQ(result.files[1].filename, "02_photo.jpg");
  EXPECT_EQ(result.files[2].filename, "03_x.png");
  EXPECT_EQ(result.files[3].filename, "04_reference.webp");
  EXPECT_EQ(result.files[3].width, 7);
  EXPECT_EQ(testsupport::readText(dir / "02_photo.jpg"), uploads[1].data);

  const JSONValue encoded = result.files[0].toJSON();
  EXPECT_EQ(encoded.objectValue()->size(), 5u);
  EXPECT_EQ(CodexReferenceImages::StagedImage::fromJSON(encoded), result.files[0]);

  const auto none = CodexReferenceImages::stage({}, project.path, kStagingNow + std::chrono::milliseconds(1));
  EXPECT_TRUE(none.files.empty());
  EXPECT_FALSE(fs::exists(none.root));
}

TEST(CodexReferenceImages, RefusesWhatItCannotStage) {
  TempDir project;
  const std::string png = testsupport::pngOfSize(2, 2);
  std::string exactlyMax(CodexReferenceImages::maxBytes, '\0');
  exactlyMax.replace(0, png.size(), png);
  struct Case {
    std::vector<Upload> uploads;
    std::string message;
  };
  const std::vector<Case> cases{
      {std::vector<Upload>(25, Upload{"a.png", png}), "too many reference images (max 24)"},
      {{{"shot.png", ""}}, "shot.png is empty"},
      {{{std::nullopt, ""}}, "file is empty"},
      {{{"big.png", exactlyMax + "x"}}, "big.png exceeds 25 MiB"},
      {{{"notes.png", "just some text"}}, "notes.png is not a readable image"},
      {{{"anim.gif", testsupport::gifHeader(3, 3)}}, "unsupported image type for anim.gif"},
      {{{"folder/sub/pic.bmp", "BM not an image"}}, "folder/sub/pic.bmp is not a readable image"},
  };
  for (const Case& c : cases) EXPECT_EQ(stagingErrorOf(c.uploads, project.path), c.message);
  EXPECT_FALSE(fs::exists(CodexReferenceImages::root(project.path)));

  EXPECT_EQ(stagingErrorOf(std::vector<Upload>(24, Upload{"a.png", png}), project.path), "(staged)");
  EXPECT_EQ(stagingErrorOf({{"edge.png", exactlyMax}}, project.path), "(staged)");
  // The first failure stops the call; what was written before it stays.
  EXPECT_EQ(stagingErrorOf({{"ok.png", png}, {"bad.png", "text"}}, project.path), "bad.png is not a readable image");
  EXPECT_TRUE(fs::exists(CodexReferenceImages::root(project.path) / "1750000000123/01_ok.png"));
}

TEST(CodexReferenceImages, ALinkedStateFolderCannotCarryCopiesOutOfTheProject) {
  TempDir project;
  TempDir elsewhere;
  fs::create_directory_symlink(elsewhere.path, project.path / ".tovrik");
  EXPECT_EQ(stagingErrorOf({{"a.png", testsupport::pngOfSize(2, 2)}}, project.path), "path escapes allowed root");
  EXPECT_TRUE(fs::is_empty(elsewhere.path));
}

}  // namespace
}  // namespace tw
