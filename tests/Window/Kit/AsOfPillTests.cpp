// The as-of pill: age in whole local days, tinted by it, and moving on with the shared ticker.
#include <QDateTime>

#include "../WindowFixture.hpp"
#include "Tidewell/Window/Kit/AgeTicker.hpp"
#include "Tidewell/Window/Kit/AsOfPill.hpp"

namespace tw::testing {
namespace {

using namespace std::chrono_literals;

// The local day `daysAgo` before `now`, from the same instant the pill is given (no midnight race).
std::string localDay(std::chrono::system_clock::time_point now, int daysAgo) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms).date().addDays(-daysAgo).toString(Qt::ISODate).toStdString();
}

TEST(AsOfPillTest, TheAgeTintsThePillAndAFutureDayIsToday) {
  offscreenApplication();
  const auto now = std::chrono::system_clock::now();
  struct Case {
    int daysAgo;
    AsOfPill::Tint tint;
    std::string age;
  };
  const Case cases[] = {{0, AsOfPill::Tint::accent, "today"},  {2, AsOfPill::Tint::accent, "2 days ago"},
                        {3, AsOfPill::Tint::primary, "3 days ago"}, {8, AsOfPill::Tint::orange, "8 days ago"},
                        {31, AsOfPill::Tint::red, "1 mo ago"},     {45, AsOfPill::Tint::red, "2 mo ago"},
                        {-3, AsOfPill::Tint::accent, "today"}};
  for (const Case& c : cases) {
    const std::string day = localDay(now, c.daysAgo);
    const auto age = AsOfPill::ageInDays(day, now);
    EXPECT_EQ(AsOfPill::tintFor(age), c.tint) << day;
    EXPECT_EQ(AsOfPill::textFor(day, age), "as of " + day + " · " + c.age) << day;
  }
  EXPECT_FALSE(AsOfPill::ageInDays("15/12/2026", now));
  EXPECT_EQ(AsOfPill::tintFor(std::nullopt), AsOfPill::Tint::secondary);
  EXPECT_EQ(AsOfPill::textFor("15/12/2026", std::nullopt), "as of 15/12/2026");
}

TEST(AsOfPillTest, TheNextTickMovesTheAgeOn) {
  offscreenApplication();
  auto now = std::chrono::system_clock::now();
  AgeTicker ticker([&] { return now; });
  AsOfPill pill(localDay(now, 2), nullptr, &ticker);
  EXPECT_EQ(pill.tint(), AsOfPill::Tint::accent);
  now += 24h * 6;
  ticker.tickNow();
  EXPECT_EQ(pill.tint(), AsOfPill::Tint::orange);
  pill.show();
  saveScreenshot(&pill, "kit-as-of-pill-week-old");
}

}  // namespace
}  // namespace tw::testing
