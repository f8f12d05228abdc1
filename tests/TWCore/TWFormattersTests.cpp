#include "TWCore/TWFormatters.hpp"

#include <gtest/gtest.h>
#include <libintl.h>
#include <stdlib.h>

#include <clocale>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <string>

namespace formatters = tw::TWFormatters;
using namespace std::chrono_literals;

namespace {

// Sets environment variables for the scope and puts the old values back after.
class EnvScope {
 public:
  void set(const char* name, const char* value) {
    if (!saved_.count(name)) {
      const char* old = getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~EnvScope() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1); else unsetenv(name.c_str());
    }
    tzset();
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

class LocaleScope {
 public:
  explicit LocaleScope(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) {
    EXPECT_NE(std::setlocale(LC_ALL, name), nullptr) << name;
  }
  ~LocaleScope() { std::setlocale(LC_ALL, saved_.c_str()); }

 private:
  std::string saved_;
};

}  // namespace

TEST(TWFormatters, MoneyUsesTheCurrencySignAndFixedDecimals) {
  EXPECT_EQ(formatters::money(1234.5, "usd"), "$1234.50");
  EXPECT_EQ(formatters::money(1500, "JPY"), "\u00A51500");
  EXPECT_EQ(formatters::money(1500.5, "jpy"), "\u00A51500");  // ties to even at 0 decimals
  EXPECT_EQ(formatters::money(9.99, "CHF"), "CHF 9.99");
  EXPECT_EQ(formatters::money(-5), "$-5.00");
  EXPECT_EQ(formatters::money(-5, ""), "$-5.00");
  EXPECT_EQ(formatters::money(2.5, "eur"), "\u20AC2.50");
  EXPECT_EQ(formatters::money(3, "GBP"), "\u00A33.00");
  EXPECT_EQ(formatters::money(3, "CNY"), "\u00A53.00");
  EXPECT_EQ(formatters::money(1000.4, "KRW"), "\u20A91000");
  EXPECT_EQ(formatters::money(3, "inr"), "\u20B93.00");
  EXPECT_EQ(formatters::money(1234567.891, "AUD"), "$1234567.89");
  EXPECT_EQ(formatters::money(1, "sek"), "SEK 1.00");
}

TEST(TWFormatters, MoneyTrimmedCutsTheFraction) {
  EXPECT_EQ(formatters::moneyTrimmed(12.99, "USD"), "$12");
  EXPECT_EQ(formatters::moneyTrimmed(0.5, "USD"), "$0");
  EXPECT_EQ(formatters::moneyTrimmed(1000, "KRW"), formatters::money(1000, "KRW"));
  EXPECT_EQ(formatters::moneyTrimmed(9.99, "chf"), "CHF 9");
  EXPECT_EQ(formatters::moneyTrimmed(std::numeric_limits<double>::quiet_NaN(), "x.y"), "X.Y nan");
}

TEST(TWFormatters, CompactNumberPicksTheUnitBeforeRounding) {
  EXPECT_EQ(formatters::compactNumber(999), "999");
  EXPECT_EQ(formatters::compactNumber(1000), "1.0K");
  EXPECT_EQ(formatters::compactNumber(1500), "1.5K");
  EXPECT_EQ(formatters::compactNumber(999999), "1000.0K");
  EXPECT_EQ(formatters::compactNumber(1000000), "1.0M");
  EXPECT_EQ(formatters::compactNumber(3000000000), "3000.0M");
  EXPECT_EQ(formatters::compactNumber(-25000), "-25000");
  EXPECT_EQ(formatters::compactNumber(0), "0");
}

TEST(TWFormatters, CompactAgoTruncatesToTheLargestUnit) {
  const auto now = std::chrono::system_clock::time_point{} + 1700000000s;
  EXPECT_EQ(formatters::compactAgo(now - 59900ms, now), "59s ago");
  EXPECT_EQ(formatters::compactAgo(now - 60s, now), "1m ago");
  EXPECT_EQ(formatters::compactAgo(now - 3599s, now), "59m ago");
  EXPECT_EQ(formatters::compactAgo(now - 3600s, now), "1h ago");
  EXPECT_EQ(formatters::compactAgo(now - 86399s, now), "23h ago");
  EXPECT_EQ(formatters::compactAgo(now - 200000s, now), "2d ago");
  EXPECT_EQ(formatters::compactAgo(now - 500ms, now), "0s ago");
  EXPECT_EQ(formatters::compactAgo(now + 10s, now), "0s ago");
  EXPECT_EQ(formatters::compactAgo(std::chrono::system_clock::time_point::min(),
                            std::chrono::system_clock::time_point::max()),
            "213503d ago");
}

TEST(TWFormatters, ShortAgoDashesAMissingDate) {
  const auto now = std::chrono::system_clock::time_point{} + 1700000000s;
  EXPECT_EQ(formatters::shortAgo(std::nullopt, now), "\u2014");
  EXPECT_EQ(formatters::shortAgo(now - 86400s, now), "1d ago");
  EXPECT_EQ(formatters::shortAgo(now - 30 * 86400s, now), "30d ago");
  EXPECT_EQ(formatters::shortAgo(now + 5s, now), "0s ago");
}

TEST(TWFormatters, OneDecimalSignsTheChange) {
  EXPECT_EQ(formatters::oneDecimal(12.34), "+12.3%");
  EXPECT_EQ(formatters::oneDecimal(0), "+0.0%");
  EXPECT_EQ(formatters::oneDecimal(-4), "-4.0%");
  EXPECT_EQ(formatters::oneDecimal(0.05), "+0.1%");
  EXPECT_EQ(formatters::oneDecimal(std::numeric_limits<double>::quiet_NaN()), "nan%");
}

TEST(TWFormatters, DayLabelInEnglish) {
  for (const auto& [text, label] : std::map<std::string, std::string>{
           {"2025-03-07", "Mar 7"},       {"2025-02-45", "Feb 45"},    {"2025-02-30", "Feb 30"},
           {"2025--12--01", "Dec 1"},     {"2025-+1-+09", "Jan 9"},    {"x-10-2", "Oct 2"},
           {"2025-13-01", "2025-13-01"},  {"2025-00-01", "2025-00-01"}, {"2025-03", "2025-03"},
           {"2025-03-xx", "2025-03-xx"},  {"20250307", "20250307"},   {"", ""},
           {"2025-03-07-1", "2025-03-07-1"}, {"2025-3-0", "Mar 0"},   {"2025-03-07 ", "2025-03-07 "}}) {
    EXPECT_EQ(formatters::dayLabel(text, "en"), label) << text;
    EXPECT_EQ(formatters::dayLabel(text, "en_GB"), label) << text;
  }
}

TEST(TWFormatters, DayLabelInAnotherLocalizationUsesItsOwnForm) {
  EXPECT_EQ(formatters::dayLabel("2025-03-07", "de"), "7. M\u00E4rz");
  // The 30th of February carries over into March, as calendar date building does.
  EXPECT_EQ(formatters::dayLabel("2025-02-30", "de"), "2. M\u00E4rz");
  EXPECT_EQ(formatters::dayLabel("2024-02-30", "de"), "1. M\u00E4rz");
  EXPECT_EQ(formatters::dayLabel("2025-03-07", "fr_CA"), "7 mars");
  EXPECT_EQ(formatters::dayLabel("2025-03-07", "ja"), "3\u67087\u65E5");
  // Out-of-range days fall back to the English form; unreadable months stay as they are.
  EXPECT_EQ(formatters::dayLabel("2025-02-45", "de"), "Feb 45");
  EXPECT_EQ(formatters::dayLabel("2025-13-01", "de"), "2025-13-01");
}

TEST(TWFormatters, DayLabelFollowsThePreferredLocalization) {
  EXPECT_EQ(formatters::dayLabel("2025-02-30"), formatters::dayLabel("2025-02-30", formatters::preferredLocalization()));
  EXPECT_EQ(formatters::dayLabel("2025-13-01"), "2025-13-01");
}

TEST(TWFormatters, DayLabelKeepsUTCDaysUnderBerlinTime) {
  EnvScope env;
  env.set("TZ", "Europe/Berlin");
  tzset();
  LocaleScope locale("de_DE.UTF-8");
  EXPECT_EQ(formatters::dayLabel("2024-03-31", "de"), "31. M\u00E4rz");
  EXPECT_EQ(formatters::dayLabel("2024-10-27", "de"), "27. Okt.");
  EXPECT_EQ(formatters::dayLabel("2024-03-31", "en"), "Mar 31");
}

TEST(TWFormatters, DataAge) {
  EXPECT_EQ(formatters::dataAge(std::nullopt), "");
  EXPECT_EQ(formatters::dataAge(0), "today");
  EXPECT_EQ(formatters::dataAge(1), "1 day ago");
  EXPECT_EQ(formatters::dataAge(30), "30 days ago");
  EXPECT_EQ(formatters::dataAge(31), "1 mo ago");
  EXPECT_EQ(formatters::dataAge(45), "2 mo ago");
  EXPECT_EQ(formatters::dataAge(44), "1 mo ago");
  EXPECT_EQ(formatters::dataAge(-2), "-2 days ago");
}

TEST(TWFormatters, NumbersIgnoreTheGermanLocale) {
  LocaleScope locale("de_DE.UTF-8");
  EnvScope env;
  env.set("TZ", "Europe/Berlin");
  tzset();
  EXPECT_EQ(formatters::money(1234.5, "EUR"), "\u20AC1234.50");
  EXPECT_EQ(formatters::compactNumber(1500), "1.5K");
  EXPECT_EQ(formatters::oneDecimal(-4.25), "-4.2%");
  EXPECT_EQ(formatters::moneyTrimmed(12.99, "EUR"), "\u20AC12");
  const auto now = std::chrono::system_clock::time_point{} + 1711846800s;  // 2024-03-31 01:00Z
  EXPECT_EQ(formatters::compactAgo(now - 2h, now), "2h ago");
}

TEST(TWFormatters, PreferredLocalizationNeedsATranslation) {
  char pattern[] = "/tmp/tw-formatters-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path root = pattern;
  const std::string previous = bindtextdomain("tidewell", nullptr);
  bindtextdomain("tidewell", root.c_str());
  std::filesystem::create_directories(root / "de" / "LC_MESSAGES");
  std::ofstream(root / "de" / "LC_MESSAGES" / "tidewell.mo") << "";
  std::filesystem::create_directories(root / "pt_BR" / "LC_MESSAGES");
  std::ofstream(root / "pt_BR" / "LC_MESSAGES" / "tidewell.mo") << "";

  struct Case {
    const char* language;
    const char* lcAll;
    const char* lang;
    const char* expected;
  };
  for (const Case& c : {Case{nullptr, nullptr, "de_DE.UTF-8", "de"},
                        Case{nullptr, "de_AT.UTF-8", "fr_FR.UTF-8", "de"},
                        Case{nullptr, nullptr, "fr_FR.UTF-8", "en"},
                        Case{"fr:pt_BR:de", nullptr, "de_DE.UTF-8", "pt_BR"},
                        Case{"en_GB:de", nullptr, "de_DE.UTF-8", "en_GB"},
                        Case{"de", nullptr, "C", "en"},
                        Case{nullptr, nullptr, nullptr, "en"}}) {
    EnvScope env;
    env.set("LANGUAGE", c.language);
    env.set("LC_ALL", c.lcAll);
    env.set("LC_MESSAGES", nullptr);
    env.set("LANG", c.lang);
    EXPECT_EQ(formatters::preferredLocalization(), c.expected)
        << (c.language ? c.language : "-") << " " << (c.lang ? c.lang : "-");
  }
  bindtextdomain("tidewell", previous.c_str());
  std::filesystem::remove_all(root);
}
