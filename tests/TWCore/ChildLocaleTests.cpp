#include "TWCore/ChildLocale.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

using Environment = std::map<std::string, std::string>;

// Tools started with a locale the machine lacks warn on every start; one that is not UTF-8 breaks
// the Ruby tools. The person's locale is kept only when the machine has it in UTF-8.
TEST(ChildLocaleTest, KeepsTheUsersUTF8LocaleElseCUTF8) {
  ASSERT_TRUE(ChildLocale::isUsable("de_DE.UTF-8")) << "the set-up script generates it";
  struct Case {
    Environment inherited;
    std::string locale;
  };
  const std::vector<Case> cases{
      {{}, "C.UTF-8"},
      {{{"LANG", "de_DE.UTF-8"}}, "de_DE.UTF-8"},
      {{{"LC_ALL", "de_DE.UTF-8"}, {"LANG", "xx_XX.UTF-8"}}, "de_DE.UTF-8"},
      {{{"LC_ALL", "xx_XX.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, "de_DE.UTF-8"},
      {{{"LANG", "xx_XX.UTF-8"}}, "C.UTF-8"},
      {{{"LANG", "C"}}, "C.UTF-8"},
      {{{"LC_ALL", ""}, {"LANG", "POSIX"}}, "C.UTF-8"},
      {{{"LANG", "C.UTF-8"}}, "C.UTF-8"},
  };
  for (const auto& c : cases) {
    Environment child{{"LANG", "en_US.UTF-8"}, {"PATH", "/bin"}};
    ChildLocale::apply(child, c.inherited);
    EXPECT_EQ(child, (Environment{{"LANG", c.locale}, {"LC_ALL", c.locale}, {"PATH", "/bin"}}))
        << (c.inherited.count("LANG") ? c.inherited.at("LANG") : "no LANG");
  }
}

}  // namespace
}  // namespace tw
