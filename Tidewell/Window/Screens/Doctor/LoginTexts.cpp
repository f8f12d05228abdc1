#include "Tidewell/Window/Screens/Doctor/LoginTexts.hpp"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "TWCore/Localization.hpp"
#include "TWDomain/Doctor/LoginLedger.hpp"

namespace tw {

namespace {

const std::unordered_map<std::string, std::string>& loginShortNames() {
  static const std::unordered_map<std::string, std::string> table = {
      {"google_adc", "Google ADC"},
      {"play_sa", TW_L("Play service acct", "Short login name: Play service account")},
      {"google_sa", TW_L("Google service acct", "Short login name: Google service account")},
      {"asc_key", TW_L("ASC API key", "Short login name: App Store Connect API key")},
      {"apple_signing", TW_L("Apple signing", "Short login name: Apple code signing")},
      {"firebase_cli", "Firebase CLI"},
      {"claude_cli", "Claude Code"},
      {"codex_cli", "Codex"},
      {"github", "GitHub"},
  };
  return table;
}

int attentionRank(LoginState state) {
  switch (state) {
    case LoginState::renew: return 0;
    case LoginState::expiring: return 1;
    case LoginState::unverified: return 2;
    case LoginState::ok: return 3;
    case LoginState::notSetUp: return 4;
  }
  return 4;
}

double secondsBetween(Instant from, Instant to) {
  return std::chrono::duration<double>(to - from).count();
}

std::string replacingPlaceholder(std::string format, const std::string& value) {
  const auto at = format.find("%@");
  if (at != std::string::npos) format.replace(at, 2, value);
  return format;
}

}  // namespace

std::string shortLoginName(const LoginItem& item) {
  const auto& table = loginShortNames();
  const auto found = table.find(item.id);
  return found == table.end() ? item.label : found->second;
}

std::string loginStateLabel(LoginState state) {
  switch (state) {
    case LoginState::ok: return TW_L("ok", "Login state: valid");
    case LoginState::expiring: return TW_L("expiring", "Login state: expires soon");
    case LoginState::renew: return TW_L("renew", "Login state: needs renewal");
    case LoginState::unverified: return TW_L("unverified", "Login state: could not be checked");
    case LoginState::notSetUp: return localized("not set up");
  }
  return {};
}

std::string loginTimeLeftLabel(const LoginItem& item, Instant now) {
  if (item.state == LoginState::renew || item.state == LoginState::unverified || item.state == LoginState::notSetUp)
    return loginStateLabel(item.state);
  if (!item.expiresAt) return loginStateLabel(LoginState::ok);
  const double left = secondsBetween(now, *item.expiresAt);
  if (left > 0) return (item.expiry == LoginExpiryKind::estimated ? "~" : "") + compactDuration(left);
  return TW_L("now", "Login time left: expires right now");
}

std::string formatLoginExpiryDate(Instant date) {
  const QLocale locale;
  const auto msecs = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::systemTimeZone());
  const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
  const bool twelveHour = shortTime.contains(QLatin1String("AP"), Qt::CaseInsensitive);
  const QString pattern = QStringLiteral("ddd, MMM d, ") + (twelveHour ? QStringLiteral("h:mm AP") : QStringLiteral("HH:mm"));
  return locale.toString(local, pattern).toStdString();
}

std::optional<std::string> loginExpiryText(const LoginItem& item, Instant now) {
  switch (item.expiry) {
    case LoginExpiryKind::exact:
      if (!item.expiresAt) return std::nullopt;
      if (*item.expiresAt < now) return replacingPlaceholder(localized("expired %@"), formatLoginExpiryDate(*item.expiresAt));
      return replacingPlaceholder(localized("expires %@"), formatLoginExpiryDate(*item.expiresAt));
    case LoginExpiryKind::estimated:
      if (!item.expiresAt) return std::nullopt;
      return replacingPlaceholder(localized("≈ expires %@ — 7 days after sign-in while the OAuth app is in Testing"),
                                  formatLoginExpiryDate(*item.expiresAt));
    case LoginExpiryKind::never: return localized("no scheduled expiry");
    case LoginExpiryKind::unknown: return std::nullopt;
  }
  return std::nullopt;
}

std::string loginsSummaryLine(const std::vector<LoginItem>& items) {
  std::string line;
  for (const auto& item : items) {
    if (!line.empty()) line += " · ";
    line += shortLoginName(item) + ": " + item.summary;
  }
  return line;
}

std::vector<LoginItem> orderedLogins(const std::vector<LoginItem>& items) {
  std::vector<LoginItem> ordered = items;
  std::stable_sort(ordered.begin(), ordered.end(), [](const LoginItem& a, const LoginItem& b) {
    return attentionRank(a.state) < attentionRank(b.state);
  });
  return ordered;
}

std::vector<LoginItem> loginsNeedingAttention(const std::optional<LoginReport>& report) {
  if (!report) return {};
  std::vector<LoginItem> needing;
  for (const auto& item : report->items)
    if (item.state == LoginState::expiring || item.state == LoginState::renew) needing.push_back(item);
  return orderedLogins(needing);
}

std::string loginsBannerTitle(const std::vector<LoginItem>& items, bool needsRenewal, bool signInNeeded) {
  const char* leadIn = !needsRenewal ? "Login expiring soon — %@"
                       : signInNeeded ? "Sign-in needed — %@"
                                      : "Login renewal needed — %@";
  return replacingPlaceholder(localized(leadIn), loginsSummaryLine(items));
}

}  // namespace tw
