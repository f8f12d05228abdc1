// The counter counts as the store does (an emoji is one, trailing line breaks are none) and
// colours by the limit.
#include "../WindowFixture.hpp"
#include "Tidewell/Window/Kit/CharacterCounter.hpp"

namespace tw::testing {
namespace {

TEST(CharacterCounterTest, CountsScalarsAndColoursByTheLimit) {
  offscreenApplication();
  struct Case {
    std::int64_t count;
    std::int64_t limit;
    CharacterCounter::Level level;
  };
  const Case levels[] = {{27, 30, CharacterCounter::Level::normal},   {28, 30, CharacterCounter::Level::nearLimit},
                         {30, 30, CharacterCounter::Level::nearLimit}, {31, 30, CharacterCounter::Level::overLimit},
                         {154, 170, CharacterCounter::Level::nearLimit}, {153, 170, CharacterCounter::Level::normal},
                         {3601, 4000, CharacterCounter::Level::nearLimit}, {3600, 4000, CharacterCounter::Level::normal}};
  for (const Case& c : levels) EXPECT_EQ(CharacterCounter::levelOf(c.count, c.limit), c.level) << c.count << "/" << c.limit;

  CharacterCounter counter(30);
  counter.setText("Tide \xF0\x9F\x8C\x8A pools\r\n\n");  // the wave emoji is one character
  EXPECT_EQ(counter.count(), 12);
  EXPECT_EQ(counter.text(), QStringLiteral("12/30"));
  counter.setText(std::string(31, 'a'));
  EXPECT_EQ(counter.level(), CharacterCounter::Level::overLimit);
  counter.show();
  saveScreenshot(&counter, "kit-character-counter-over");
}

}  // namespace
}  // namespace tw::testing
