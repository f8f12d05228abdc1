// How logins are worded: short names, time left, expiry sentences, attention order, the banner.
#include <gtest/gtest.h>

#include <QLocale>
#include <QRegularExpression>

#include "Tidewell/Window/Screens/Doctor/LoginTexts.hpp"

namespace tw {
namespace {

const Instant now = Instant(std::chrono::seconds(1'800'000'000));

LoginItem item(std::string id, LoginState state, std::string summary = "fine") {
  LoginItem made;
  made.id = std::move(id);
  made.label = "Label of " + made.id;
  made.state = state;
  made.summary = std::move(summary);
  return made;
}

LoginItem expiringIn(std::optional<long long> seconds, LoginState state = LoginState::expiring,
                     LoginExpiryKind kind = LoginExpiryKind::exact) {
  LoginItem made = item("google_adc", state);
  made.expiry = kind;
  if (seconds) made.expiresAt = now + std::chrono::seconds(*seconds);
  return made;
}

std::vector<std::string> ids(const std::vector<LoginItem>& items) {
  std::vector<std::string> out;
  for (const auto& each : items) out.push_back(each.id);
  return out;
}

TEST(LoginTexts, ShortNamesComeFromTheTableElseTheLabel) {
  EXPECT_EQ(shortLoginName(item("play_sa", LoginState::ok)), "Play service acct");
  EXPECT_EQ(shortLoginName(item("github", LoginState::ok)), "GitHub");
  EXPECT_EQ(shortLoginName(item("future_login", LoginState::ok)), "Label of future_login");
}

TEST(LoginTexts, TimeLeftReadsTheStateTheCompactDurationOrNow) {
  struct Case {
    LoginItem login;
    std::string expected;
  };
  const long long day = 86400;
  const std::vector<Case> cases = {
      {expiringIn(std::nullopt, LoginState::ok), "ok"},
      {expiringIn(std::nullopt, LoginState::expiring), "ok"},
      {expiringIn(0), "now"},
      {expiringIn(-5), "now"},
      {expiringIn(45), "1m"},
      {expiringIn(59), "1m"},
      {expiringIn(3600), "1h"},
      {expiringIn(day), "1d"},
      {expiringIn(90000), "1d 1h"},
      {expiringIn(3 * day + 5 * 3600), "3d 5h"},
      {expiringIn(7 * day), "7d"},
      {expiringIn(7 * day + 5 * 3600), "7d"},
      {expiringIn(20 * 60, LoginState::expiring, LoginExpiryKind::estimated), "~20m"},
      {expiringIn(-1, LoginState::expiring, LoginExpiryKind::estimated), "now"},
      {expiringIn(day, LoginState::renew), "renew"},
      {expiringIn(day, LoginState::unverified), "unverified"},
      {expiringIn(day, LoginState::notSetUp), "not set up"},
  };
  for (const auto& each : cases) EXPECT_EQ(loginTimeLeftLabel(each.login, now), each.expected) << each.expected;
}

TEST(LoginTexts, ExpirySentencesFollowTheKindOfExpiry) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const std::string date = formatLoginExpiryDate(now);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z][a-z]{2}, [A-Z][a-z]{2} \\d{1,2}, \\d{1,2}:\\d{2} (AM|PM)$"))
                  .match(QString::fromStdString(date))
                  .hasMatch())
      << date;
  EXPECT_EQ(loginExpiryText(expiringIn(0), now), "expires " + date);
  EXPECT_EQ(loginExpiryText(expiringIn(0), now + std::chrono::seconds(1)), "expired " + date);
  EXPECT_EQ(loginExpiryText(expiringIn(std::nullopt), now), std::nullopt);
  EXPECT_EQ(loginExpiryText(expiringIn(0, LoginState::expiring, LoginExpiryKind::estimated), now),
            "≈ expires " + date + " — 7 days after sign-in while the OAuth app is in Testing");
  EXPECT_EQ(loginExpiryText(expiringIn(std::nullopt, LoginState::ok, LoginExpiryKind::estimated), now), std::nullopt);
  EXPECT_EQ(loginExpiryText(expiringIn(0, LoginState::ok, LoginExpiryKind::never), now), "no scheduled expiry");
  EXPECT_EQ(loginExpiryText(expiringIn(0, LoginState::ok, LoginExpiryKind::unknown), now), std::nullopt);
  QLocale::setDefault(QLocale::system());
}

TEST(LoginTexts, AttentionOrderIsStableWithinEachState) {
  const std::vector<LoginItem> report = {item("a", LoginState::ok),         item("b", LoginState::renew),
                                         item("c", LoginState::expiring),   item("d", LoginState::unverified),
                                         item("e", LoginState::notSetUp),   item("f", LoginState::renew)};
  EXPECT_EQ(ids(orderedLogins(report)), (std::vector<std::string>{"b", "f", "c", "d", "a", "e"}));

  LoginReport stored;
  stored.items = report;
  EXPECT_EQ(ids(loginsNeedingAttention(stored)), (std::vector<std::string>{"b", "f", "c"}));
  EXPECT_TRUE(loginsNeedingAttention(std::nullopt).empty());
  stored.items = {item("a", LoginState::ok), item("d", LoginState::unverified), item("e", LoginState::notSetUp)};
  EXPECT_TRUE(loginsNeedingAttention(stored).empty());
}

TEST(LoginTexts, SummaryLineAndBannerSentence) {
  const auto play = item("play_sa", LoginState::renew, "key rejected");
  const auto future = item("future", LoginState::expiring, "2d left");
  EXPECT_EQ(loginsSummaryLine({}), "");
  EXPECT_EQ(loginsSummaryLine({play}), "Play service acct: key rejected");
  EXPECT_EQ(loginsSummaryLine({play, future}), "Play service acct: key rejected · Label of future: 2d left");
  EXPECT_EQ(loginsBannerTitle({future}, false, true), "Login expiring soon — Label of future: 2d left");
  EXPECT_EQ(loginsBannerTitle({play}, true, true), "Sign-in needed — Play service acct: key rejected");
  EXPECT_EQ(loginsBannerTitle({play}, true, false), "Login renewal needed — Play service acct: key rejected");
}

}  // namespace
}  // namespace tw
