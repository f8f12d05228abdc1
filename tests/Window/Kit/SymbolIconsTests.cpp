// Every symbol name the window passes maps to a drawn icon of the installed icon set.
#include <QImage>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "../WindowFixture.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "tests/support/TestPaths.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;

bool drawsSomething(const QIcon& icon) {
  const QImage image = icon.pixmap(24, 24).toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0) return true;
  return false;
}

TEST(SymbolIconsTest, EveryKnownSymbolDrawsAnIconOfTheInstalledSet) {
  offscreenApplication();
  ASSERT_GT(knownSymbolNames().size(), 200u);
  for (std::string_view name : knownSymbolNames()) {
    const std::string symbol(name);
    EXPECT_TRUE(symbolIconFile(symbol)) << symbol << ": no icon file (is adwaita-icon-theme installed?)";
    const QIcon icon = symbolIcon(symbol);
    EXPECT_FALSE(icon.isNull()) << symbol;
    EXPECT_TRUE(drawsSomething(icon)) << symbol;
  }
  EXPECT_TRUE(symbolIcon("no.such.symbol").isNull());
}

// Symbol-shaped literals in the window's code ("arrow.clockwise", not "config.json", the settings
// key "appearance.accent" or the check id "adc.token") must all be in the table, so that a new
// screen cannot ship a blank icon.
TEST(SymbolIconsTest, EverySymbolLiteralOfTheWindowIsInTheTable) {
  const fs::path window = fs::path(testsupport::fixturesDir()).parent_path().parent_path() / "Tidewell/Window";
  ASSERT_TRUE(fs::is_directory(window)) << window;
  const std::regex literal(R"re("([a-z][a-z0-9]*(\.[a-z0-9]+)+)")re");
  const std::regex notASymbol(R"(.*\.(txt|json|jsonl|md|yaml|yml|lock|sock|png|svg|plist|gradle|kts|dart|sh|properties|jks)$|^(com|org|io|dev|appearance|adc|portfolio)\..*)");
  const std::vector<std::string_view> known = knownSymbolNames();
  const std::set<std::string_view> table(known.begin(), known.end());
  std::set<std::string> missing;
  for (const auto& entry : fs::recursive_directory_iterator(window)) {
    if (entry.path().extension() != ".cpp" && entry.path().extension() != ".hpp") continue;
    std::ifstream file(entry.path());
    std::stringstream text;
    text << file.rdbuf();
    const std::string source = text.str();
    for (std::sregex_iterator match(source.begin(), source.end(), literal), end; match != end; ++match) {
      const std::string name = (*match)[1];
      if (std::regex_match(name, notASymbol) || table.count(name)) continue;
      missing.insert(entry.path().filename().string() + ": " + name);
    }
  }
  for (const std::string& name : missing) ADD_FAILURE() << "symbol without an icon: " << name;
}

}  // namespace
}  // namespace tw::testing
