// The template host over the real JavaScript engine, the render plan, the pipeline with a stand-in
// rasterizer, and one real page through headless Chromium.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "TWDomain/Assets/ChromiumPageRasterizer.hpp"
#include "TWDomain/Assets/PageRasterizer.hpp"
#include "TWDomain/Assets/PixelImage.hpp"
#include "TWDomain/Assets/StoreAssetRenderError.hpp"
#include "TWDomain/Assets/StoreAssetRenderer.hpp"
#include "TWDomain/Assets/StoreAssetTemplates.hpp"
#include "tests/support/TestFiles.hpp"
#include "tests/support/TestPaths.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::readText;
using testsupport::TempFolder;
using testsupport::writeScript;
using testsupport::writeText;

const char* const kTinyTemplates = R"JS(
var DIMENSIONS = {
  phone: { playStore: { width: 108, height: 192 }, appStore_6_9: { width: 132, height: 286 }, odd: { width: 10.5, height: 3 } },
  tablet7: 7,
  icon: { playStore: { width: 512, height: 512 }, appStore: { width: 1024, height: 1024, label: "App Store" } },
  featureGraphic: { playStore: { width: 1024, height: 500 } }
};
function resolveLocaleConfig(config, locale) { return config; }
function generateScreenshotHTML(c, i, d, dim, l) { return [c.appName, i, d, dim.width, l, Math.random()].join('|'); }
function generateIconHTML(c, size) { return 'icon|' + size; }
function generateFeatureGraphicHTML(c) { return 'feature'; }
)JS";

JSONValue baseConfig() {
  return JSONValue::parse(R"({"appName":"Tides","colors":{"primary":"#112233","secondary":"#445566","accent":"#ABCDEF"},
                              "screens":[{"headline":"One"},{"headline":"Two"}]})");
}

class StoreAssetRenderTest : public ::testing::Test {
 protected:
  TempFolder folder_{"tw-render"};
  fs::path project_ = folder_.root() / "app";
  fs::path script_ = folder_.root() / "skills/kel-app-store-assets/store-asset-templates.js";

  void SetUp() override {
    writeText(script_, kTinyTemplates);
    fs::create_directories(project_);
  }
  std::unique_ptr<StoreAssetRenderer> renderer(const JSONValue& config,
                                               std::optional<StoreAssetOnly> only = std::nullopt) {
    return StoreAssetRenderer::make(script_, config, project_, only);
  }
};

TEST_F(StoreAssetRenderTest, TheHostReadsDimensionsFontsAndDeterministicPages) {
  StoreAssetTemplates host(script_);
  EXPECT_EQ(host.dimensions().size(), 5u);  // the fractional width and the number 7 are skipped
  EXPECT_EQ(host.dimension("icon", "appStore")->label, "App Store");
  EXPECT_EQ(host.dimension("phone", "playStore")->label, "phone playStore");
  JSONValue config = baseConfig();
  config.set("projectRoot", "/elsewhere");
  host.setConfig(config, project_);
  EXPECT_EQ(host.fonts(), (std::vector<std::string>{"Inter", "Inter"}));
  EXPECT_EQ(host.screenCount("en-US"), 2);
  EXPECT_EQ(host.screenshotHTML("en-US", 1, "phone", "playStore"), host.screenshotHTML("en-US", 1, "phone", "playStore"));
  EXPECT_EQ(host.call("eval", {"__twConfig.projectRoot"}), project_.string());
  EXPECT_EQ(host.call("eval", {"path.join('a/', '/b', 'c') + ' ' + path.extname('photos.old/file')"}), "a/b/c ");

  try {
    host.call("noSuchFunction", {});
    FAIL();
  } catch (const StoreAssetRenderError& error) {
    EXPECT_EQ(error, StoreAssetRenderError::engine("noSuchFunction is not defined"));
  }
}

TEST_F(StoreAssetRenderTest, TheScriptReadsOnlyInsideTheProjectOrItsSkills) {
  writeText(project_ / "art/logo.png", "LOGO");
  writeText(folder_.root() / "secret.txt", "SECRET");
  StoreAssetTemplates host(script_, {script_.parent_path().parent_path()});
  host.setConfig(baseConfig(), project_);
  EXPECT_EQ(host.call("eval", {"fs.readFileSync('art/logo.png', 'utf8').toString()"}), "TE9HTw==");
  EXPECT_EQ(host.call("eval", {"fs.readFileSync('" + (folder_.root() / "secret.txt").string() + "').toString()"}), "");
  EXPECT_EQ(host.call("eval", {"fs.readFileSync('../secret.txt').toString()"}), "");
  EXPECT_EQ(host.call("eval", {"String(fs.existsSync('/etc/passwd'))"}), "false");
  EXPECT_EQ(host.call("eval", {"String(fs.existsSync('" + script_.string() + "'))"}), "true");
}

TEST_F(StoreAssetRenderTest, ScriptFailuresAreTemplateOrEngineErrors) {
  writeText(script_, "throw new Error('boom');");
  try {
    StoreAssetTemplates host(script_);
    FAIL();
  } catch (const StoreAssetRenderError& error) {
    EXPECT_EQ(error.kind(), StoreAssetRenderError::Kind::templateFailed);
    EXPECT_NE(std::string(error.what()).find("boom"), std::string::npos);
  }
  writeText(script_, "var DIMENSIONS = [];");
  EXPECT_THROW(StoreAssetTemplates{script_}, StoreAssetRenderError);
  EXPECT_THROW(StoreAssetTemplates{folder_.root() / "missing.js"}, StoreAssetRenderError);
}

TEST_F(StoreAssetRenderTest, ValidationListsEveryProblem) {
  JSONValue config = JSONValue::parse(R"({"appName":"","colors":{"primary":"#abc"},"targetStore":"web",
      "locales":["en-US",3,"en_US"],"screens":["x",{}],"only":{"slots":1}})");
  const auto problems = renderer(config)->validate();
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "appName is required",
                          "only.slots is not a field — use slot, index or locale",
                          "colors.primary must be a #rrggbb hex color",
                          "colors.secondary must be a #rrggbb hex color",
                          "colors.accent must be a #rrggbb hex color",
                          "targetStore must be both, playStore or appStore",
                          "locales must be a list of locale codes",
                          "en_US is not a locale code (like en-US or ko)",
                          "screens[0] must be an object",
                          "screens[1].headline is required",
                      }));
  EXPECT_THROW(StoreAssetRenderer::make(script_, JSONValue::array(), project_, std::nullopt), StoreAssetRenderError);
}

TEST_F(StoreAssetRenderTest, ALocalesColoursAreCheckedAfterMerging) {
  JSONValue config = baseConfig();
  config.set("translations", JSONValue::parse(R"({"fr-FR":{"colors":{"primary":"red;}</style><p>","secondary":"#000000",
      "accent":"#000000"}},"de-DE":{"colors":"blue"},"ko":{"appName":"Tides KO"}})"));
  EXPECT_EQ(renderer(config)->validate(), (std::vector<std::string>{
                                              "translations.de-DE.colors.primary must be a #rrggbb hex color",
                                              "translations.de-DE.colors.secondary must be a #rrggbb hex color",
                                              "translations.de-DE.colors.accent must be a #rrggbb hex color",
                                              "translations.fr-FR.colors.primary must be a #rrggbb hex color",
                                          }));
}

TEST_F(StoreAssetRenderTest, TheShippedTemplatesEscapeWhatReachesThePage) {
  const fs::path shipped = fs::path(TW_FIXTURES_DIR).lexically_normal().parent_path().parent_path() /
                           "share/tidewell/TWSkills/skills/kel-app-store-assets/store-asset-templates.js";
  StoreAssetTemplates host(shipped);
  JSONValue config = baseConfig();
  config.set("fontFamily", "Evil'\"}</style><script>x()</script>");
  config.set("translations", JSONValue::parse(R"({"fr-FR":{"colors":{"primary":"red;}</style><p>",
      "secondary":"#000000","accent":"#000000"},"fonts":{"headline":"A\\B","body":"Noto Sans"}}})"));
  host.setConfig(config, project_);
  for (const std::string& locale : {"en-US", "fr-FR"}) {
    for (const std::string& html : {host.screenshotHTML(locale, 0, "phone", "playStore"), host.call("__twIcon", {locale, "512"}),
                                    host.call("__twFeatureGraphic", {locale})}) {
      SCOPED_TRACE(html);
      EXPECT_EQ(html.find("</style>"), html.rfind("</style>"));
      EXPECT_EQ(html.find("<script"), std::string::npos);
      EXPECT_EQ(html.find("red;"), std::string::npos);
      EXPECT_EQ(html.find("<p>"), std::string::npos);
    }
  }
  const std::string english = host.screenshotHTML("en-US", 0, "phone", "playStore");
  EXPECT_NE(english.find(R"(font-family:"Evil\27 \22 \7d \3c \2f style\3e \3c script\3e x\28 \29 \3c \2f script\3e ",sans-serif)"),
            std::string::npos);
  const std::string french = host.screenshotHTML("fr-FR", 0, "phone", "playStore");
  EXPECT_NE(french.find(R"(.headline{font-family:"A\5c B",sans-serif;})"), std::string::npos);
  EXPECT_NE(french.find(R"(body{background:#000000;font-family:"Noto Sans",sans-serif;})"), std::string::npos);
}

TEST_F(StoreAssetRenderTest, OnlyFiltersParseStrictlyAndReadLeniently) {
  const auto problems = [](const char* json) {
    const JSONValue value = JSONValue::parse(json);
    return StoreAssetOnly::parse(&value);
  };
  EXPECT_EQ(problems(R"("icon")"), (std::vector<std::string>{"only must be an object like {slot, index, locale}"}));
  EXPECT_EQ(problems(R"({"slots":1,"Locale":"x"})"),
            (std::vector<std::string>{"only.Locale is not a field — use slot, index or locale",
                                      "only.slots is not a field — use slot, index or locale"}));
  EXPECT_EQ(problems("{}").size(), 1u);
  EXPECT_TRUE(problems(R"({"index":"2"})").empty());
  EXPECT_EQ(problems(R"({"index":2.5})"), (std::vector<std::string>{"only.index must be a 1-based number"}));
  EXPECT_EQ(problems(R"({"slot":["icon",3]})"),
            (std::vector<std::string>{"only.slot must be a slot name or a list of slot names"}));
  const JSONValue mixed = JSONValue::parse(R"({"slot":["icon",3],"index":2.0})");
  EXPECT_EQ(StoreAssetOnly::fromJSON(&mixed), (StoreAssetOnly{std::vector<std::string>{"icon"}, 2, std::nullopt}));
}

TEST_F(StoreAssetRenderTest, ThePlanCoversLocalesStoresAndStalePaths) {
  JSONValue config = baseConfig();
  config.set("locales", JSONValue::array({"en-US", "ko-KR"}));
  const StoreAssetPlan plan = renderer(config)->plan();
  std::vector<std::string> paths;
  for (const auto& item : plan.items)
    if (item.locale == "ko-KR") paths.push_back(item.relativePath);
  EXPECT_EQ(paths, (std::vector<std::string>{"screenshots/phone/1_ko-KR.png", "screenshots/phone/2_ko-KR.png",
                                             "ios/screenshots/iphone-6.9/1_ko.png", "ios/screenshots/iphone-6.9/2_ko.png",
                                             "icons/1_ko-KR.png", "ios/appstore-icon/1_ko.png",
                                             "feature-graphic/1_ko-KR.png"}));
  EXPECT_EQ(plan.items[2].staleRelativePath, std::nullopt);
  EXPECT_TRUE(plan.installLauncher);

  const auto filtered =
      renderer(config, StoreAssetOnly{std::vector<std::string>{"icon"}, std::nullopt, "ko"})->plan();
  EXPECT_EQ(filtered.items.size(), 2u);
  EXPECT_EQ(filtered.items[1].staleRelativePath, "ios/appstore-icon/1_ko-KR.png");
  EXPECT_FALSE(filtered.installLauncher);
  EXPECT_EQ(filtered.locales, (std::vector<std::string>{"ko-KR"}));

  config.set("targetStore", "appStore");
  try {
    renderer(config, StoreAssetOnly{std::vector<std::string>{"featureGraphic"}, std::nullopt, std::nullopt})->plan();
    FAIL();
  } catch (const StoreAssetRenderError& error) {
    EXPECT_EQ(error, StoreAssetRenderError::nothingToRender());
  }
}

// Draws every page as a solid image of its size and records what it was asked.
class SolidRasterizer : public PageRasterizer {
 public:
  std::vector<std::string> pages;
  RasterizedPage rasterize(const std::string& html, std::int64_t width, std::int64_t height,
                           const std::vector<std::string>&, std::stop_token) override {
    pages.push_back(html);
    return {PixelImage::solid(width, height, PixelImage::Mode::rgb, 10, 20, 30, 255).pngData(), {"Inter"}};
  }
};

TEST_F(StoreAssetRenderTest, RenderStagesPromotesAndSavesTheConfig) {
  JSONValue config = baseConfig();
  config.set("only", JSONValue::object({{"index", 1}}));
  const auto r = renderer(config);
  const StoreAssetPlan plan = r->plan();
  SolidRasterizer rasterizer;
  std::vector<std::string> labels;
  const fs::path staging = folder_.root() / "staging";
  const auto output = r->render(plan, staging, rasterizer,
                                [&](std::int64_t, std::int64_t, const std::string& label) { labels.push_back(label); }, {});
  EXPECT_EQ(labels.back(), "launcher icon");
  EXPECT_TRUE(rasterizer.pages.front().starts_with("Tides|0|phone|108|en-US|"));  // screen 1 reaches the template as 0
  EXPECT_EQ(rasterizer.pages.size(), plan.items.size());  // the 1024 icon doubles as the master
  EXPECT_EQ(output.missingFonts, (std::vector<std::string>{"Inter"}));
  ASSERT_TRUE(output.launcherMaster);

  writeText(project_ / "store-assets/ios/screenshots/iphone-6.9/1_en-US.png", "old");
  const auto promoted = StoreAssetRenderer::promote(plan, output.staged, project_ / "store-assets");
  EXPECT_EQ(promoted.written.size(), plan.items.size());
  EXPECT_EQ(PixelImage::probe(readText(project_ / "store-assets/screenshots/phone/1_en-US.png")).width, 108);
  EXPECT_THROW(StoreAssetRenderer::containedURL("../x.png", project_ / "store-assets"), StoreAssetRenderError);

  fs::create_directories(project_ / "android/app/src/main/res");
  EXPECT_EQ(StoreAssetRenderer::installLauncherIcon(*output.launcherMaster, project_),
            (std::vector<Platform>{Platform::android, Platform::ios}));

  writeText(project_ / "store-assets/.skill-config.json", R"({"other":true})");
  const auto backup = StoreAssetRenderer::saveConfig(config, project_, std::chrono::system_clock::from_time_t(1700000000));
  EXPECT_EQ(backup, project_ / "store-assets/.skill-config.1700000000.bak.json");
  const JSONValue saved = StoreAssetRenderer::loadSavedConfig(project_);
  EXPECT_EQ(saved["only"], nullptr);
  EXPECT_EQ(*saved["appName"], JSONValue("Tides"));
}

TEST_F(StoreAssetRenderTest, RenderedPagesAndTheConfigNeverLeaveTheProjectThroughALink) {
  const fs::path outside = folder_.root() / "outside";
  fs::create_directories(outside);
  fs::create_directories(project_ / "store-assets");
  fs::create_directory_symlink(outside, project_ / "store-assets/screenshots");
  EXPECT_THROW(StoreAssetRenderer::containedURL("screenshots/phone/1_en-US.png", project_ / "store-assets"),
               StoreAssetRenderError);

  fs::remove_all(project_ / "store-assets");
  fs::create_directory_symlink(outside, project_ / "store-assets");
  EXPECT_THROW(StoreAssetRenderer::storeAssetsDirectory(project_), StoreAssetRenderError);
  EXPECT_THROW(StoreAssetRenderer::saveConfig(baseConfig(), project_, std::chrono::system_clock::now()),
               StoreAssetRenderError);
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST(ChromiumRasterizer, ResourcesAreLimitedToDataAndPublicHTTPS) {
  for (const char* allowed : {"data:image/png;base64,AAAA", "https://93.184.216.34/font.woff2"})
    EXPECT_TRUE(ChromiumPageRasterizer::allowsResource(allowed)) << allowed;
  for (const char* refused : {"file:///etc/passwd", "http://example.com/x", "https://127.0.0.1/x", "https://localhost/x",
                              "https://192.168.1.5/x", "https://[::1]/x", "https://10.0.0.8:8443/x",
                              "https://printer.local/x"})
    EXPECT_FALSE(ChromiumPageRasterizer::allowsResource(refused)) << refused;
}

TEST(ChromiumRasterizer, DrawsAPageAtItsExactSize) {
  if (!ChromiumPageRasterizer::findExecutable()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
  ChromiumPageRasterizer rasterizer(std::chrono::seconds(45), std::chrono::milliseconds(100));
  EXPECT_THROW(rasterizer.rasterize("<p>x</p>", 1290, 0, {}, {}), StoreAssetRenderError);
  const std::string html =
      "<html><body style='margin:0;background:#ff0000'>"
      "<div style='position:absolute;left:0;top:0;width:40px;height:30px;background:#0000ff'></div>"
      "<img src='file:///etc/hostname'><script>document.body.style.background='#00ff00'</script>"
      "<p style=\"font-family:'NoSuchFamily'\">x</p></body></html>";
  const RasterizedPage page = rasterizer.rasterize(html, 120, 80, {"NoSuchFamily", "Unused"}, {});
  const PixelImage image = PixelImage::decode(page.png);
  EXPECT_EQ(image.width, 120);
  EXPECT_EQ(image.height, 80);
  EXPECT_EQ(image.mode, PixelImage::Mode::rgb);
  EXPECT_EQ(image.pixel(5, 5), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(image.pixel(100, 70), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));  // page scripts did not run
  EXPECT_EQ(page.missingFonts, (std::vector<std::string>{"NoSuchFamily"}));
  // The same browser draws a second page of another size.
  EXPECT_EQ(PixelImage::decode(rasterizer.rasterize(html, 60, 50, {}, {}).png).width, 60);
  rasterizer.tearDown();
}

// Live processes whose environment carries `mark` (a zombie's environment reads empty).
std::vector<std::string> markedProcesses(const std::string& mark) {
  std::vector<std::string> pids;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream environ(entry.path() / "environ", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
    if (text.find(mark) != std::string::npos) pids.push_back(pid);
  }
  return pids;
}

// The socket inodes that listen on TCP, from both address families' tables.
std::set<std::string> listeningSocketInodes() {
  std::set<std::string> inodes;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      if (state == "0A") inodes.insert(inode);
    }
  }
  return inodes;
}

TEST(ChromiumRasterizer, BrowserIsReachableOnlyThroughItsPipeAndEndsWhole) {
  const auto chromium = ChromiumPageRasterizer::findExecutable();
  if (!chromium) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
  TempFolder folder("tw-chromium-test");
  const std::string mark = "TW_BROWSER_MARK=" + folder.path().filename().string();
  const fs::path wrapper = writeScript(folder.path() / "chromium", "printf '%s\\n' \"$@\" > '" +
                                                                        (folder.path() / "arguments").string() +
                                                                        "'\nexport " + mark + "\nexec '" +
                                                                        chromium->string() + "' \"$@\"\n");
  ChromiumPageRasterizer rasterizer(std::chrono::seconds(45), std::chrono::milliseconds(0), wrapper);
  const RasterizedPage page =
      rasterizer.rasterize("<body style='margin:0;background:#00ff00'></body>", 20, 10, {}, {});
  EXPECT_EQ(PixelImage::decode(page.png).pixel(3, 3), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));

  const std::vector<std::string> running = markedProcesses(mark);
  EXPECT_FALSE(running.empty());
  const std::set<std::string> listening = listeningSocketInodes();
  for (const std::string& pid : running) {
    const fs::path process = fs::path("/proc") / pid;
    EXPECT_EQ(readText(process / "comm").find("crashpad"), std::string::npos) << "a crash handler runs: " << pid;
    std::error_code error;
    for (const auto& fd : fs::directory_iterator(process / "fd", error)) {
      const std::string target = fs::read_symlink(fd.path(), error).string();
      if (target.starts_with("socket:["))
        EXPECT_FALSE(listening.contains(target.substr(8, target.size() - 9))) << "process " << pid << " listens on TCP";
    }
  }
  const std::string arguments = readText(folder.path() / "arguments");
  EXPECT_EQ(arguments.find("--no-sandbox") != std::string::npos, ::geteuid() == 0) << arguments;

  rasterizer.tearDown();
  // SIGKILL is delivered as each process next runs: give the group a moment to go.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!markedProcesses(mark).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(markedProcesses(mark), std::vector<std::string>{});
}

}  // namespace
}  // namespace tw
