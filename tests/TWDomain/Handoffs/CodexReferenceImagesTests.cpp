#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TWCore/TWError.hpp"
#include "TWDomain/Handoffs/CodexReferenceImages.hpp"
#include "TWDomain/Handoffs/ReferenceImageStaging.hpp"
#include "agent-protocol/AgentError.hpp"
#include "tests/support/TestFiles.hpp"
#include "tests/support/TestImages.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using ReferenceUpload = CodexReferenceImages::Upload;

const std::chrono::system_clock::time_point kStagingNow{std::chrono::milliseconds(1750000000123)};

std::string referenceStagingErrorOf(const std::vector<ReferenceUpload>& uploads, const fs::path& project) {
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
  const std::vector<ReferenceUpload> uploads{{"shots/Home Screen.png", testsupport::pngOfSize(30, 60)},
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
    std::vector<ReferenceUpload> uploads;
    std::string message;
  };
  const std::vector<Case> cases{
      {std::vector<ReferenceUpload>(25, ReferenceUpload{"a.png", png}), "too many reference images (max 24)"},
      {{{"shot.png", ""}}, "shot.png is empty"},
      {{{std::nullopt, ""}}, "file is empty"},
      {{{"big.png", exactlyMax + "x"}}, "big.png exceeds 25 MiB"},
      {{{"notes.png", "just some text"}}, "notes.png is not a readable image"},
      {{{"anim.gif", testsupport::gifHeader(3, 3)}}, "unsupported image type for anim.gif"},
      {{{"folder/sub/pic.bmp", "BM not an image"}}, "folder/sub/pic.bmp is not a readable image"},
      {{{"cut.png", testsupport::pngCutInImageData(testsupport::pngOfSize(30, 60))}}, "cut.png is not a readable image"},
      {{{"sum.png", testsupport::pngWithBadChecksum(png, "IDAT")}}, "sum.png is not a readable image"},
  };
  for (const Case& c : cases) EXPECT_EQ(referenceStagingErrorOf(c.uploads, project.path), c.message);
  EXPECT_FALSE(fs::exists(CodexReferenceImages::root(project.path)));

  EXPECT_EQ(referenceStagingErrorOf(std::vector<ReferenceUpload>(24, ReferenceUpload{"a.png", png}), project.path), "(staged)");
  EXPECT_EQ(referenceStagingErrorOf({{"edge.png", exactlyMax}}, project.path), "(staged)");
  // The first failure stops the call; what was written before it stays.
  EXPECT_EQ(referenceStagingErrorOf({{"ok.png", png}, {"bad.png", "text"}}, project.path), "bad.png is not a readable image");
  EXPECT_TRUE(fs::exists(CodexReferenceImages::root(project.path) / "1750000000123/01_ok.png"));
}

TEST(CodexReferenceImages, ALinkedStateFolderCannotCarryCopiesOutOfTheProject) {
  TempDir project;
  TempDir elsewhere;
  fs::create_directory_symlink(elsewhere.path, project.path / ".tovrik");
  EXPECT_EQ(referenceStagingErrorOf({{"a.png", testsupport::pngOfSize(2, 2)}}, project.path), "path escapes allowed root");
  EXPECT_TRUE(fs::is_empty(elsewhere.path));
}

TEST(ReferenceImageStaging, CopiesEachGroupIntoItsOwnFolder) {
  TempDir project;
  TempDir pictures;
  testsupport::writeText(pictures.path / "home.png", testsupport::pngOfSize(10, 20));
  testsupport::writeText(project.path / "design/shot.jpg", testsupport::jpegOfSize(4, 4));
  const JSONValue groups = JSONValue::array(
      {JSONValue::object({{"label", "iPhone"}, {"slot", "iphone69Screenshots"},
                          {"paths", JSONValue::array({(pictures.path / "home.png").string(), "design/shot.jpg"})}}),
       JSONValue::object({{"label", 3}, {"paths", JSONValue::array()}}),
       JSONValue::object({{"paths", JSONValue::array({(pictures.path / "home.png").string()})}})});

  EXPECT_EQ(ReferenceImageStaging::stage(nullptr, project.path, kStagingNow), JSONValue::object({{"kind", "gpt-image2"}}));
  const JSONValue summary = ReferenceImageStaging::stage(&groups, project.path, kStagingNow);
  const fs::path first = CodexReferenceImages::root(project.path) / "1750000000123";
  const fs::path second = CodexReferenceImages::root(project.path) / "1750000000124";
  EXPECT_EQ(summary,
            JSONValue::object(
                {{"kind", "gpt-image2"},
                 {"references",
                  JSONValue::array(
                      {JSONValue::object({{"slot", "iphone69Screenshots"},
                                          {"label", "iPhone"},
                                          {"files", JSONValue::array({(first / "01_home.png").string(),
                                                                      (first / "02_shot.jpg").string()})}}),
                       JSONValue::object({{"slot", JSONValue()}, {"label", 3}, {"files", JSONValue::array()}}),
                       JSONValue::object({{"slot", JSONValue()},
                                          {"label", JSONValue()},
                                          {"files", JSONValue::array({(second / "01_home.png").string()})}})})}}));
}

TEST(ReferenceImageStaging, ARefusedCallLeavesNothingBehind) {
  TempDir project;
  TempDir pictures;
  testsupport::writeText(pictures.path / "good.png", testsupport::pngOfSize(2, 2));
  testsupport::writeText(pictures.path / "notes.png", "text");
  ::mkfifo((pictures.path / "pipe.png").c_str(), 0600);
  const auto refusal = [&](const std::vector<std::vector<std::string>>& groups) {
    JSONValue list = JSONValue::array();
    for (const auto& paths : groups) {
      JSONValue files = JSONValue::array();
      for (const std::string& path : paths) files.push((pictures.path / path).string());
      list.push(JSONValue::object({{"paths", files}}));
    }
    try {
      ReferenceImageStaging::stage(&list, project.path, kStagingNow);
    } catch (const AgentError& error) {
      EXPECT_EQ(error.detail.at("field"), JSONValue("params.referenceImages"));
      return error.message;
    }
    return std::string("(staged)");
  };
  EXPECT_EQ(refusal({{"good.png", "missing.png"}, {"pipe.png"}}),
            "unreadable reference image(s): " + (pictures.path / "missing.png").string() + ", " +
                (pictures.path / "pipe.png").string());
  EXPECT_EQ(refusal({{"good.png"}, {"good.png", "notes.png"}}), "notes.png is not a readable image");
  EXPECT_TRUE(fs::is_empty(CodexReferenceImages::root(project.path)));
}

}  // namespace
}  // namespace tw
