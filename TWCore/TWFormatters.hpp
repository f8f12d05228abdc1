#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Stateless text formatters shared by the window's views. Numbers are printed with fixed
// point-decimal rules, whatever the user's locale; only the labelled texts are localized.
namespace tw::TWFormatters {

// "$1234.50", "¥1500", "CHF 9.99": the currency's sign (or its code and a space) and the amount
// with 2 decimals (0 for KRW and JPY). An absent or empty code means USD.
std::string money(double amount, std::optional<std::string_view> currencyCode = std::nullopt);

// `money` with its fraction cut off (not rounded): 12.99 USD gives "$12".
std::string moneyTrimmed(double amount, std::optional<std::string_view> currencyCode = std::nullopt);

// "999", "1.5K", "3000.0M".
std::string compactNumber(std::int64_t count);

// "59s ago", "1m ago", "23h ago", "2d ago"; a future time reads "0s ago".
std::string compactAgo(std::chrono::system_clock::time_point past,
                       std::chrono::system_clock::time_point now);

// The compact age of a snapshot: "—" when there is no date, otherwise `compactAgo`.
std::string shortAgo(std::optional<std::chrono::system_clock::time_point> date,
                     std::chrono::system_clock::time_point now);

// "+12.3%", "+0.0%", "-4.0%".
std::string oneDecimal(double percentChange);

// A chart label for "yyyy-MM-dd": "Mar 7" under English, the locale's own short month-and-day
// form otherwise; text that is not such a day comes back unchanged. The localization is the
// application's preferred one, settled once per process.
std::string dayLabel(std::string_view dayText);
// The same under an explicit localization identifier ("en", "de", "fr_CA").
std::string dayLabel(std::string_view dayText, std::string_view localization);

// "" (absent), "today", "1 day ago", "<n> days ago", "<m> mo ago" (over 30 days).
std::string dataAge(std::optional<std::int64_t> ageInDays);

// The first of the application's translations that matches the user's languages (LANGUAGE,
// LC_ALL, LC_MESSAGES, LANG), or "en".
std::string preferredLocalization();

}  // namespace tw::TWFormatters
