#include "TWCore/CivilDay.hpp"

#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <unordered_set>
#include <vector>

using tw::CivilDay;
using namespace std::chrono;

namespace {

// German number rules and a Berlin clock (C library and ICU default) for the scope.
class GermanBerlinScope {
 public:
  GermanBerlinScope() : locale_(std::setlocale(LC_ALL, nullptr)) {
    if (const char* tz = std::getenv("TZ")) tz_ = tz;
    EXPECT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    icuZone_.reset(icu::TimeZone::createDefault());
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));
  }
  ~GermanBerlinScope() {
    std::setlocale(LC_ALL, locale_.c_str());
    if (tz_) setenv("TZ", tz_->c_str(), 1); else unsetenv("TZ");
    tzset();
    icu::TimeZone::adoptDefault(icuZone_.release());
  }

 private:
  std::string locale_;
  std::optional<std::string> tz_;
  std::unique_ptr<icu::TimeZone> icuZone_;
};

CivilDay dayOf(const char* text) {
  auto parsed = CivilDay::fromString(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(CivilDay::earliest);
}

system_clock::time_point utc(int y, unsigned m, unsigned d, int hour, int minute = 0) {
  return sys_days{year{y} / month{m} / d} + hours{hour} + minutes{minute};
}

}  // namespace

TEST(CivilDay, ReadsValidDaysAndRefusesEverythingElse) {
  EXPECT_EQ(CivilDay::fromString("2024-02-29"), (CivilDay{2024, 2, 29}));
  EXPECT_EQ(CivilDay::fromString("2024-1-5"), (CivilDay{2024, 1, 5}));
  EXPECT_EQ(CivilDay::fromString("2024-1-5")->isoString(), "2024-01-05");
  EXPECT_EQ(CivilDay::fromString("+2024-+03-07"), (CivilDay{2024, 3, 7}));
  EXPECT_EQ(CivilDay::fromString("9999-12-31"), (CivilDay{9999, 12, 31}));
  for (const char* bad :
       {"2023-02-29", "2024-04-31", "2024-13-01", "2024-00-10", "0000-01-01", "10000-01-01",
        "2024-01", "2024-01-01-01", "2024--01-01", "2024-01-0a", "", "2024-01- 1", " 2024-01-01",
        "2024-01-01 ", "-2024-01-01", "2024-+-01", "2024-01-32", "99999999999999999999-01-01",
        "2024-01-1.0", "２０２４-01-01"}) {
    EXPECT_FALSE(CivilDay::fromString(bad)) << bad;
  }
}

TEST(CivilDay, JulianDayNumbersCountConsecutiveDays) {
  EXPECT_EQ(dayOf("2000-01-01").julianDayNumber(), 2451545);
  EXPECT_EQ(dayOf("1970-01-01").julianDayNumber(), 2440588);
  for (const char* text : {"2024-01-31", "2024-02-28", "2024-02-29", "2023-02-28", "2023-12-31",
                           "1900-02-28", "2000-02-29", "0001-01-01", "9999-12-30"}) {
    const CivilDay d = dayOf(text);
    const CivilDay next = d.adding(1);
    EXPECT_EQ(next.julianDayNumber() - d.julianDayNumber(), 1) << text;
    EXPECT_EQ(CivilDay::fromJulianDayNumber(d.julianDayNumber()), d) << text;
    EXPECT_EQ(next.adding(-1), d) << text;
  }
  EXPECT_EQ(dayOf("2024-02-28").adding(1), dayOf("2024-02-29"));
  EXPECT_EQ(dayOf("2024-02-29").adding(1), dayOf("2024-03-01"));
  EXPECT_EQ(dayOf("2024-12-31").adding(1), dayOf("2025-01-01"));
  EXPECT_EQ(dayOf("2024-03-01").adding(-1), dayOf("2024-02-29"));
  EXPECT_EQ(dayOf("2024-01-01").adding(366), dayOf("2025-01-01"));
  EXPECT_EQ(CivilDay::days(dayOf("2024-01-01"), dayOf("2024-03-01")), 60);
  EXPECT_EQ(CivilDay::days(dayOf("2024-03-01"), dayOf("2024-01-01")), -60);
}

TEST(CivilDay, AbsurdDayCountsSaturateWithoutOverflow) {
  const CivilDay far = dayOf("2024-01-01").adding(INT64_MAX);
  EXPECT_EQ(far.julianDayNumber(), CivilDay::fromJulianDayNumber(INT64_MAX).julianDayNumber());
  const CivilDay huge{INT64_MAX, 12, 31};
  EXPECT_EQ(huge.julianDayNumber(), INT64_MAX);
  EXPECT_EQ(CivilDay::days(CivilDay{INT64_MIN, 1, 1}, huge), INT64_MAX);
}

TEST(CivilDay, OrdersByDateAndHashesByFields) {
  std::vector<CivilDay> days{dayOf("2024-01-01"), dayOf("2023-12-31"), CivilDay::earliest,
                             dayOf("2024-02-29"), dayOf("0001-01-02")};
  std::sort(days.begin(), days.end());
  EXPECT_EQ(days.front(), CivilDay::earliest);
  EXPECT_TRUE(dayOf("2023-12-31") < dayOf("2024-01-01"));
  EXPECT_TRUE(CivilDay::earliest < dayOf("0001-01-02"));
  EXPECT_EQ(days.back(), dayOf("2024-02-29"));

  std::unordered_set<CivilDay> set{dayOf("2024-03-07"), dayOf("2024-3-7"), dayOf("2024-07-03")};
  EXPECT_EQ(set.size(), 2u);
}

TEST(CivilDay, TextFormPadsLikePrintf) {
  EXPECT_EQ((CivilDay{2024, 3, 7}).isoString(), "2024-03-07");
  EXPECT_EQ(CivilDay::earliest.isoString(), "0001-01-01");
  EXPECT_EQ((CivilDay{12345, 10, 31}).isoString(), "12345-10-31");
  EXPECT_EQ((CivilDay{-5, 1, 1}).isoString(), "-005-01-01");
}

TEST(CivilDay, DayOfAnInstantDependsOnTheGivenZoneOnly) {
  const auto instant = utc(2024, 5, 1, 5);
  EXPECT_EQ(CivilDay::fromInstant(instant, "America/Los_Angeles"), dayOf("2024-04-30"));
  EXPECT_EQ(CivilDay::fromInstant(instant, "UTC"), dayOf("2024-05-01"));
  EXPECT_EQ(CivilDay::fromInstant(utc(2024, 4, 30, 22, 30), "Europe/Berlin"), dayOf("2024-05-01"));
  // Pacific daylight time starts 2024-03-10 at 02:00 (10:00Z); midnight before it is 08:00Z.
  EXPECT_EQ(CivilDay::fromInstant(utc(2024, 3, 10, 7, 59), "America/Los_Angeles"),
            dayOf("2024-03-09"));
  EXPECT_EQ(CivilDay::fromInstant(utc(2024, 3, 10, 8), "America/Los_Angeles"), dayOf("2024-03-10"));
  EXPECT_EQ(CivilDay::fromInstant(utc(2024, 3, 11, 6, 59), "America/Los_Angeles"),
            dayOf("2024-03-10"));
  EXPECT_EQ(CivilDay::fromInstant(utc(2024, 3, 11, 7), "America/Los_Angeles"), dayOf("2024-03-11"));
  EXPECT_THROW(CivilDay::fromInstant(instant, "Mars/Olympus_Mons"), std::invalid_argument);
}

TEST(CivilDay, GermanLocaleAndBerlinZoneChangeNothing) {
  GermanBerlinScope scope;
  EXPECT_EQ(dayOf("2024-03-07").isoString(), "2024-03-07");
  EXPECT_EQ(CivilDay::fromInstant(utc(2024, 5, 1, 5), "America/Los_Angeles"), dayOf("2024-04-30"));
  EXPECT_EQ(CivilDay::fromInstant(utc(2024, 5, 1, 23, 30), "UTC"), dayOf("2024-05-01"));
  EXPECT_EQ(dayOf("2000-01-01").julianDayNumber(), 2451545);
}
