#include "TWCore/TWFormatters.hpp"

#include "TWCore/Localization.hpp"

#include <libintl.h>
#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace tw::TWFormatters {

namespace {

constexpr const char* kTextDomain = "tidewell";
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string fixed(double value, int decimals) {
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                 decimals);
  if (ec != std::errc()) return {};
  return std::string(buffer, end);
}

std::string integer(std::int64_t value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

std::string upperCased(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toUpper(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

// A decimal integer with an optional leading sign and nothing else.
std::optional<std::int64_t> readSignedInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(INT64_MAX);
  if (magnitude > kMax + (negative ? 1 : 0)) return std::nullopt;
  if (negative) return static_cast<std::int64_t>(0 - magnitude);
  return static_cast<std::int64_t>(magnitude);
}

// The short month-and-day form of one locale, in the Gregorian calendar at UTC.
class DayStyle {
 public:
  static std::unique_ptr<DayStyle> make(std::string_view localization) {
    std::string tag(localization);
    for (char& c : tag) {
      if (c == '_') c = '-';
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
    if (U_FAILURE(status) || locale.isBogus()) return nullptr;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) return nullptr;
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"MMMd"), status);
    if (U_FAILURE(status)) return nullptr;
    auto style = std::unique_ptr<DayStyle>(new DayStyle);
    style->format_ = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) return nullptr;
    icu::TimeZone* zone = icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC"));
    if (*zone == icu::TimeZone::getUnknown()) {
      delete zone;
      zone = new icu::SimpleTimeZone(0, icu::UnicodeString(u"GMT"));
    }
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone, locale, status);
    if (U_FAILURE(status)) return nullptr;
    style->format_->setCalendar(*calendar);
    style->calendar_ = std::move(calendar);
    return style;
  }

  // Days past the month's end carry over, as calendar date building does.
  std::optional<std::string> label(std::int64_t year, std::int64_t month, std::int64_t day) {
    if (year < INT32_MIN || year > INT32_MAX) return std::nullopt;
    std::lock_guard lock(mutex_);
    calendar_->clear();
    calendar_->setLenient(true);
    calendar_->set(static_cast<int32_t>(year), static_cast<int32_t>(month - 1),
                   static_cast<int32_t>(day));
    UErrorCode status = U_ZERO_ERROR;
    const UDate date = calendar_->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    icu::UnicodeString text;
    format_->format(date, text);
    std::string out;
    return text.toUTF8String(out);
  }

 private:
  DayStyle() = default;
  std::mutex mutex_;
  std::unique_ptr<icu::GregorianCalendar> calendar_;
  std::unique_ptr<icu::SimpleDateFormat> format_;
};

// None for an English localization, which uses the fixed month list.
DayStyle* styleFor(std::string_view localization) {
  if (localization.substr(0, 2) == "en") return nullptr;
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<DayStyle>, std::less<>> styles;
  std::lock_guard lock(mutex);
  auto found = styles.find(localization);
  if (found == styles.end()) {
    found = styles.emplace(std::string(localization), DayStyle::make(localization)).first;
  }
  return found->second.get();
}

std::string labelWith(std::string_view dayText, DayStyle* style) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= dayText.size()) {
    const std::size_t dash = dayText.find('-', start);
    const std::size_t stop = dash == std::string_view::npos ? dayText.size() : dash;
    if (stop > start) pieces.push_back(dayText.substr(start, stop - start));
    start = stop + 1;
  }
  if (pieces.size() != 3) return std::string(dayText);
  const auto month = readSignedInteger(pieces[1]);
  if (!month || *month < 1 || *month > 12) return std::string(dayText);
  const auto day = readSignedInteger(pieces[2]);
  if (!day) return std::string(dayText);
  if (style && *day >= 1 && *day <= 31) {
    if (auto text = style->label(readSignedInteger(pieces[0]).value_or(2000), *month, *day)) {
      return *text;
    }
  }
  return std::string(kMonths[static_cast<std::size_t>(*month - 1)]) + " " + integer(*day);
}

// "de_DE.UTF-8@euro" -> "de_DE".
std::string stripCodeset(std::string_view name) {
  return std::string(name.substr(0, name.find_first_of(".@")));
}

bool hasCatalogue(const std::filesystem::path& root, const std::string& language) {
  std::error_code error;
  return std::filesystem::exists(root / language / "LC_MESSAGES" / (std::string(kTextDomain) + ".mo"),
                                 error);
}

}  // namespace

std::string money(double amount, std::optional<std::string_view> currencyCode) {
  const std::string code =
      currencyCode && !currencyCode->empty() ? upperCased(*currencyCode) : std::string("USD");
  const std::string number = fixed(amount, code == "KRW" || code == "JPY" ? 0 : 2);
  std::string prefix;
  if (code == "USD" || code == "CAD" || code == "AUD" || code == "NZD" || code == "HKD" ||
      code == "SGD" || code == "MXN") {
    prefix = "$";
  } else if (code == "EUR") {
    prefix = "\u20AC";
  } else if (code == "GBP") {
    prefix = "\u00A3";
  } else if (code == "JPY" || code == "CNY") {
    prefix = "\u00A5";
  } else if (code == "KRW") {
    prefix = "\u20A9";
  } else if (code == "INR") {
    prefix = "\u20B9";
  } else {
    prefix = code + " ";
  }
  return prefix + number;
}

std::string moneyTrimmed(double amount, std::optional<std::string_view> currencyCode) {
  std::string text = money(amount, currencyCode);
  const std::size_t point = text.rfind('.');
  if (point == std::string::npos) return text;
  for (std::size_t i = point + 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return text;
  }
  text.resize(point);
  return text;
}

std::string compactNumber(std::int64_t count) {
  if (count < 1000) return integer(count);
  if (count < 1000000) return fixed(static_cast<double>(count) / 1000.0, 1) + "K";
  return fixed(static_cast<double>(count) / 1000000.0, 1) + "M";
}

std::string compactAgo(std::chrono::system_clock::time_point past,
                       std::chrono::system_clock::time_point now) {
  using Seconds = std::chrono::duration<double>;
  // Converted separately: subtracting the raw counts could overflow.
  const double interval = std::chrono::duration_cast<Seconds>(now.time_since_epoch()).count() -
                          std::chrono::duration_cast<Seconds>(past.time_since_epoch()).count();
  if (!std::isfinite(interval)) return "\u2014";
  if (interval < 60) {
    const double whole = std::trunc(interval);
    const long long n = whole < 1 ? 0 : static_cast<long long>(whole);
    return localizedFormat("%llds ago", {n});  // Compact relative time: seconds ago
  }
  if (interval < 3600) {
    return localizedFormat("%lldm ago", {static_cast<long long>(interval / 60)});  // minutes ago
  }
  if (interval < 86400) {
    return localizedFormat("%lldh ago", {static_cast<long long>(interval / 3600)});  // hours ago
  }
  return localizedFormat("%lldd ago", {static_cast<long long>(interval / 86400)});  // days ago
}

std::string shortAgo(std::optional<std::chrono::system_clock::time_point> date,
                     std::chrono::system_clock::time_point now) {
  return date ? compactAgo(*date, now) : "\u2014";
}

std::string oneDecimal(double percentChange) {
  return (percentChange >= 0 ? "+" : "") + fixed(percentChange, 1) + "%";
}

std::string dayLabel(std::string_view dayText) {
  static DayStyle* style = nullptr;
  static std::once_flag once;
  std::call_once(once, [] { style = styleFor(preferredLocalization()); });
  return labelWith(dayText, style);
}

std::string dayLabel(std::string_view dayText, std::string_view localization) {
  return labelWith(dayText, styleFor(localization));
}

std::string dataAge(std::optional<std::int64_t> ageInDays) {
  if (!ageInDays) return {};
  const std::int64_t days = *ageInDays;
  if (days == 0) return TW_L("today", "Data age: refreshed today");
  if (days == 1) return TW_L("1 day ago", "Data age");
  if (days > 30) {
    // Data age in months (compact)
    return localizedFormat("%lld mo ago", {std::llround(static_cast<double>(days) / 30.0)});
  }
  return localizedFormat("%lld days ago", {static_cast<long long>(days)});  // Data age
}

std::string preferredLocalization() {
  auto env = [](const char* name) -> std::string {
    const char* value = std::getenv(name);
    return value ? value : "";
  };
  std::string locale = env("LC_ALL");
  if (locale.empty()) locale = env("LC_MESSAGES");
  if (locale.empty()) locale = env("LANG");
  const std::string base = stripCodeset(locale);
  if (base.empty() || base == "C" || base == "POSIX") return "en";

  // As gettext does: LANGUAGE, when set, lists the languages to try before the locale's own.
  std::vector<std::string> wanted;
  const std::string languages = env("LANGUAGE");
  for (std::size_t start = 0; start < languages.size();) {
    const std::size_t colon = std::min(languages.find(':', start), languages.size());
    if (colon > start) wanted.push_back(stripCodeset(languages.substr(start, colon - start)));
    start = colon + 1;
  }
  wanted.push_back(base);

  const char* boundDirectory = bindtextdomain(kTextDomain, nullptr);
  const std::filesystem::path catalogues = boundDirectory ? boundDirectory : "";
  for (const std::string& name : wanted) {
    const std::string language = name.substr(0, name.find('_'));
    if (language == "en") return name;
    if (catalogues.empty()) continue;
    if (hasCatalogue(catalogues, name)) return name;
    if (language != name && hasCatalogue(catalogues, language)) return language;
  }
  return "en";
}

}  // namespace tw::TWFormatters
