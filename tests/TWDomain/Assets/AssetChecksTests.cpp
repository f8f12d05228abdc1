#include <gtest/gtest.h>

#include "TWDomain/Assets/AssetStore.hpp"
#include "TWDomain/Assets/AssetsFlow.hpp"
#include "agent-protocol/AgentError.hpp"
#include "tests/support/TestImages.hpp"

namespace tw {
namespace {

std::optional<std::string> sizeRefusal(const std::string& slot, Platform platform, std::int64_t w, std::int64_t h) {
  try {
    AssetStore::validateDimensions(*AssetSlots::spec(platform, slot), w, h);
    return std::nullopt;
  } catch (const AssetError& error) {
    EXPECT_EQ(error.kind(), AssetError::Kind::unprocessable);
    return error.message();
  }
}

TEST(AssetChecks, SizeRulesAndTheirMessages) {
  struct Case {
    std::string slot;
    Platform platform;
    std::int64_t w, h;
    std::optional<std::string> refusal;
  };
  const std::vector<Case> cases{
      {"iphone69Screenshots", Platform::ios, 1320, 2868, std::nullopt},
      {"iphone69Screenshots", Platform::ios, 2796, 1290, std::nullopt},
      {"iphone69Screenshots", Platform::ios, 1242, 2688,
       "1242×2688 rejected — iphone69Screenshots accepts 1320×2868, 2868×1320, 1290×2796, 2796×1290, 1260×2736, "
       "2736×1260"},
      {"icon", Platform::android, 500, 500, "500×500 rejected — icon requires exactly 512×512"},
      {"icon", Platform::android, 512, 512, std::nullopt},
      {"phoneScreenshots", Platform::android, 300, 600, "300×600 rejected — phoneScreenshots requires each side ≥ 320px"},
      {"phoneScreenshots", Platform::android, 4000, 2000,
       "4000×2000 rejected — phoneScreenshots requires each side ≤ 3840px"},
      {"phoneScreenshots", Platform::android, 1080, 2400,
       "1080×2400 rejected — phoneScreenshots aspect 2400:1080 exceeds 2.0:1"},
      {"phoneScreenshots", Platform::android, 1080, 2160, std::nullopt},
      {"phoneScreenshots", Platform::android, 1080, 2161,
       "1080×2161 rejected — phoneScreenshots aspect 2161:1080 exceeds 2.0:1"},
      {"phoneScreenshots", Platform::android, 200, 3000,
       "200×3000 rejected — phoneScreenshots requires each side ≥ 320px"},
  };
  for (const Case& c : cases) EXPECT_EQ(sizeRefusal(c.slot, c.platform, c.w, c.h), c.refusal) << c.w << "x" << c.h;
  EXPECT_NO_THROW(AssetStore::validateDimensions(SlotSpec{}, 0, 0));
}

TEST(AssetChecks, SafeFilenameCleansOrRefuses) {
  const std::vector<std::pair<std::string, std::string>> cleaned{
      {"My Screenshot (1).PNG", "My_Screenshot_1.png"},
      {"/tmp/x/ hero shot.jpeg ", "hero_shot.jpeg"},
      {"---.jpg", "upload.jpg"},
      {"Écran d’accueil.jpg", "cran_d_accueil.jpg"},
      {"shot.JPG", "shot.jpg"},
      {std::string(300, 'a') + ".png", std::string(196, 'a') + ".png"},
      {std::string(300, 'a') + ".jpeg", std::string(195, 'a') + ".jpeg"},
  };
  for (const auto& [input, expected] : cleaned) EXPECT_EQ(AssetStore::safeFilename(input), expected) << input;
  const std::vector<std::pair<std::string, std::string>> refused{
      {"image.gif", "unsupported extension '.gif' (want .png/.jpg/.jpeg)"},
      {"README", "unsupported extension '' (want .png/.jpg/.jpeg)"},
      {"   ", "empty filename"},
      {"..", "empty filename"},
  };
  for (const auto& [input, message] : refused) {
    try {
      AssetStore::safeFilename(input);
      ADD_FAILURE() << input;
    } catch (const AssetError& error) {
      EXPECT_EQ(error, AssetError::badRequest(message));
    }
  }
}

std::string chunk(const std::string& type, const std::string& data) {
  std::string out;
  const auto length = static_cast<std::uint32_t>(data.size());
  for (int i = 3; i >= 0; --i) out += static_cast<char>((length >> (8 * i)) & 0xFF);
  return out + type + data + "CRC!";
}

TEST(AssetChecks, TransparencyReadsOnlyChunkHeaders) {
  const std::string signature = "\x89PNG\r\n\x1a\n";
  const auto header = [&](char colourType) {
    return signature + chunk("IHDR", std::string("\0\0\0\1\0\0\0\1\x08", 9) + colourType + std::string(3, '\0'));
  };
  EXPECT_FALSE(AssetStore::pngHasTransparency(signature));
  EXPECT_TRUE(AssetStore::pngHasTransparency(header(6)));
  EXPECT_TRUE(AssetStore::pngHasTransparency(header(2) + chunk("tRNS", "ab") + chunk("IDAT", "x")));
  EXPECT_FALSE(AssetStore::pngHasTransparency(header(2) + chunk("IDAT", "x") + chunk("tRNS", "ab")));
  EXPECT_TRUE(AssetStore::pngHasTransparency(header(2) + chunk("tRNS", "abcdef").substr(0, 10)));
  EXPECT_FALSE(AssetStore::pngHasTransparency(header(2) + chunk("zzzz", "abcdef").substr(0, 10)));
  EXPECT_FALSE(AssetStore::pngHasTransparency(testsupport::pngOfSize(2, 2)));
  EXPECT_TRUE(AssetStore::pngHasTransparency(testsupport::pngOfSize(2, 2, 1, 2, 3, 100)));
}

TEST(AssetsFlowTexts, SizeRulesSummariesAndLocaleFilters) {
  EXPECT_EQ(AssetsFlow::sizeRuleText(*AssetSlots::spec(Platform::android, "phoneScreenshots")),
            "320–3840px/side · ≤ 2:1 aspect");
  EXPECT_EQ(AssetsFlow::sizeRuleText(*AssetSlots::spec(Platform::ios, "iphone69Screenshots")), "1320×2868");
  SlotSpec maxOnly;
  maxOnly.maxDim = 3840;
  EXPECT_EQ(AssetsFlow::sizeRuleText(maxOnly), "≤ 3840px/side");
  EXPECT_EQ(AssetsFlow::sizeRuleText(SlotSpec{}), "");

  EXPECT_EQ(AssetsFlow::uploadErrorSummary({}), std::nullopt);
  AssetsFlow::UploadReport report;
  report.errors = {"x"};
  report.rejected = {"a.gif", "b.tif"};
  EXPECT_EQ(AssetsFlow::uploadErrorSummary(report), "x; rejected: a.gif, b.tif");

  std::vector<AssetFile> files;
  for (const char* name : {"1_de-DE.png", "2.png", "3_fr-FR.png", "4_zh-HK.png"}) {
    AssetFile file;
    file.filename = name;
    files.push_back(file);
  }
  const auto namesFor = [&](const std::string& locale) {
    std::vector<std::string> out;
    for (const AssetFile& file : AssetsFlow::filesForLocale(files, locale)) out.push_back(file.filename);
    return out;
  };
  EXPECT_EQ(namesFor("de-DE"), (std::vector<std::string>{"1_de-DE.png"}));
  EXPECT_EQ(namesFor("it"), (std::vector<std::string>{"2.png"}));
  EXPECT_EQ(namesFor("zh-TW"), (std::vector<std::string>{"4_zh-HK.png"}));
}

TEST(AssetsFlowErrors, AssetErrorsBecomeAgentErrors) {
  const auto agent = [](const AssetError& error) {
    return *AssetsFlow::agentError(std::make_exception_ptr(error)).jsonPayload()["error"];
  };
  const JSONValue missing = agent(AssetError::notFound("x.png"));
  EXPECT_EQ(*missing["code"], JSONValue("not_found"));
  EXPECT_EQ(*missing["message"], JSONValue("asset not found: x.png"));
  EXPECT_EQ(*agent(AssetError::badRequest("bad"))["code"], JSONValue("bad_input"));
  const JSONValue unusable = agent(AssetError::unprocessable("too small"));
  EXPECT_EQ(*unusable["message"], JSONValue("file: too small"));
  EXPECT_EQ(AssetsFlow::agentError(std::make_exception_ptr(std::runtime_error("disk"))).code,
            AgentError::Code::internalError);
}

}  // namespace
}  // namespace tw
