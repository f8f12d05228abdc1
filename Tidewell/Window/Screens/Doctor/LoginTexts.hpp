#pragma once
// How the logins tile, banner and modal word a logins report: one short name per login, one word
// per state, one phrase per expiry, and the order in which logins ask for attention.
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Doctor/LoginReport.hpp"

namespace tw {

std::string shortLoginName(const LoginItem& item);
std::string loginStateLabel(LoginState state);
// The right-hand side of a tile row: a state word, a time left ("3d 5h", "~20m") or "now".
std::string loginTimeLeftLabel(const LoginItem& item, Instant now);
// Weekday, month, day, hour and minute in the current locale and zone ("Tue, Dec 15, 3:04 PM").
std::string formatLoginExpiryDate(Instant date);
std::optional<std::string> loginExpiryText(const LoginItem& item, Instant now);
// "<short name>: <summary>" joined with " · ".
std::string loginsSummaryLine(const std::vector<LoginItem>& items);
// Renew first, then expiring, unverified, ok and not set up; equals keep their order.
std::vector<LoginItem> orderedLogins(const std::vector<LoginItem>& items);
// The expiring and renew items in attention order; empty without a report.
std::vector<LoginItem> loginsNeedingAttention(const std::optional<LoginReport>& report);
std::string loginsBannerTitle(const std::vector<LoginItem>& items, bool needsRenewal, bool signInNeeded);

}  // namespace tw
