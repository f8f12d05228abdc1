#include "TWCore/ISODate.hpp"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <thread>

#include <gtest/gtest.h>

namespace tw {
namespace {

using namespace std::chrono;

Instant at(int y, unsigned mo, unsigned d, int h, int mi, int s, nanoseconds below = {}) {
  return time_point_cast<system_clock::duration>(sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} +
                                                 seconds{s} + below);
}

// A German locale and a zone away from UTC, restored afterwards.
class ForeignSettings {
 public:
  ForeignSettings() {
    savedLocale_ = std::setlocale(LC_ALL, nullptr);
    if (const char* tz = std::getenv("TZ")) savedTZ_ = tz;
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  ~ForeignSettings() {
    std::setlocale(LC_ALL, savedLocale_.c_str());
    if (savedTZ_) {
      setenv("TZ", savedTZ_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string savedLocale_;
  std::optional<std::string> savedTZ_;
};

TEST(ISODateTest, WritesTheThreeFormsInUTCWhateverTheSettings) {
  const Instant instant = at(2024, 5, 1, 12, 30, 45, 123456789ns);
  ForeignSettings foreign;
  ASSERT_STREQ(std::setlocale(LC_ALL, nullptr), "de_DE.UTF-8");
  EXPECT_EQ(ISODate::string(instant), "2024-05-01T12:30:45.123456+00:00");
  EXPECT_EQ(ISODate::string(at(2024, 5, 1, 12, 30, 45, 123ms)), "2024-05-01T12:30:45.123000+00:00");
  EXPECT_EQ(ISODate::iso8601Fractional(instant), "2024-05-01T12:30:45.123Z");
  EXPECT_EQ(ISODate::plain(instant), "2024-05-01T12:30:45Z");
  EXPECT_EQ(ISODate::plain(at(1969, 12, 31, 23, 59, 59, 500ms)), "1969-12-31T23:59:59Z");
  EXPECT_EQ(ISODate::iso8601Fractional(at(1700, 1, 1, 0, 0, 0)), "1700-01-01T00:00:00.000Z");
}

TEST(ISODateTest, ParsesEveryAcceptedForm) {
  const Instant noon = at(2024, 5, 1, 12, 30, 45);
  ForeignSettings foreign;
  struct Case {
    const char* text;
    Instant expected;
  };
  const std::vector<Case> cases = {
      {"2024-05-01T12:30:45Z", noon},
      {"2024-05-01T12:30:45+00:00", noon},
      {"2024-05-01T12:30:45", noon},
      {"2024-05-01T14:30:45+02:00", noon},
      {"2024-05-01T08:00:45-04:30", noon},
      {"2024-05-01T12:30:45.5", noon + 500ms},
      {"2024-05-01T12:30:45.123000+00:00", noon + 123ms},
      {"2024-05-01T12:30:45.123Z", noon + 123ms},
      {"2024-05-01T12:30:45.123456789123Z", noon + 123456789ns},
      {"2024-02-29T00:00:00Z", at(2024, 2, 29, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    auto parsed = ISODate::parse(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

TEST(ISODateTest, RejectsWhatIsNotADateTime) {
  for (const char* text : {"", "2024-05-01", "12:30:45", "free text", "2024-05-01T12:30", "2024-05-01T12:30:45.Z",
                           "2024-13-01T00:00:00Z", "2023-02-29T00:00:00Z", "2024-05-01T24:00:00Z",
                           "2024-05-01T12:30:45ZZ", "2024-05-01T12:30:45+0200", " 2024-05-01T12:30:45Z",
                           "2024-05-01T12:30:45Z ", "2024-5-01T12:30:45Z", "2024-05-01T12:30:4a",
                           // Outside what the clock can hold.
                           "0001-01-01T00:00:00Z", "9999-12-31T23:59:59Z"}) {
    EXPECT_EQ(ISODate::parse(text), std::nullopt) << text;
  }
}

TEST(ISODateTest, WrittenFormsReadBack) {
  const Instant instant = at(2031, 12, 31, 23, 59, 58, 987654321ns);
  EXPECT_EQ(ISODate::parse(ISODate::string(instant)), floor<microseconds>(instant));
  EXPECT_EQ(ISODate::parse(ISODate::iso8601Fractional(instant)), floor<milliseconds>(instant));
  EXPECT_EQ(ISODate::parse(ISODate::plain(instant)), floor<seconds>(instant));
}

TEST(ISODateTest, PlainReaderWantsWholeSecondsAndAZone) {
  EXPECT_EQ(ISODate::parsePlain("2024-05-01T12:30:45Z"), at(2024, 5, 1, 12, 30, 45));
  EXPECT_EQ(ISODate::parsePlain("2024-05-01T14:30:45+02:00"), at(2024, 5, 1, 12, 30, 45));
  EXPECT_EQ(ISODate::parsePlain("2024-05-01T12:30:45.123Z"), std::nullopt);
  EXPECT_EQ(ISODate::parsePlain("2024-05-01T12:30:45"), std::nullopt);
}

TEST(ISODateTest, JSONDatesRoundTripAndNameTheBadText) {
  const Instant instant = at(2024, 5, 1, 12, 30, 45, 678901ns * 1000);
  EXPECT_EQ(ISODate::encodeJSON(instant), JSONValue("2024-05-01T12:30:45.678Z"));
  EXPECT_EQ(ISODate::decodeJSON(ISODate::encodeJSON(instant)), floor<milliseconds>(instant));
  EXPECT_EQ(ISODate::decodeJSON(JSONValue("2024-05-01T12:30:45")), at(2024, 5, 1, 12, 30, 45));
  try {
    ISODate::decodeJSON(JSONValue("yesterday"));
    ADD_FAILURE();
  } catch (const JSONDecodeError& error) {
    EXPECT_STREQ(error.what(), "unparseable ISO date: yesterday");
  }
  EXPECT_THROW(ISODate::decodeJSON(JSONValue(5)), JSONDecodeError);
  EXPECT_THROW(ISODate::decodePlainJSON(JSONValue("2024-05-01T12:30:45.123Z")), JSONDecodeError);
  EXPECT_EQ(ISODate::encodePlainJSON(instant), JSONValue("2024-05-01T12:30:45Z"));
}

TEST(ISODateTest, SafeFromManyThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 500; ++i) {
        const Instant instant = at(2000 + t, 1 + static_cast<unsigned>(i % 12), 1, i % 24, 0, 0);
        if (ISODate::parse(ISODate::string(instant)) != instant) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace tw
