#include "Tidewell/Window/Kit/RefreshedAtLabel.hpp"

#include <QDateTime>
#include <QLocale>

#include "TWCore/Localization.hpp"
#include "TWCore/TWFormatters.hpp"
#include "Tidewell/Window/Kit/AgeTicker.hpp"

namespace tw {

namespace {

QDateTime localTime(std::chrono::system_clock::time_point when) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms);
}

}  // namespace

RefreshedAtLabel::RefreshedAtLabel(std::chrono::system_clock::time_point refreshedAt, QWidget* parent,
                                   AgeTicker* ticker)
    : PlainLabel(parent), refreshedAt_(refreshedAt), ticker_(ticker ? ticker : &AgeTicker::shared()) {
  setObjectName(QStringLiteral("refreshed-at"));
  connect(ticker_, &AgeTicker::ticked, this, [this] { refresh(); });
  refresh();
}

void RefreshedAtLabel::setRefreshedAt(std::chrono::system_clock::time_point refreshedAt) {
  refreshedAt_ = refreshedAt;
  refresh();
}

std::string RefreshedAtLabel::stamp(std::chrono::system_clock::time_point refreshedAt,
                                    std::chrono::system_clock::time_point now) {
  const QDateTime fetched = localTime(refreshedAt);
  const QLocale locale;
  if (fetched.date() == localTime(now).date()) return locale.toString(fetched.time(), QLocale::ShortFormat).toStdString();
  return (locale.toString(fetched.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
          locale.toString(fetched.time(), QLocale::ShortFormat))
      .toStdString();
}

std::string RefreshedAtLabel::textAt(std::chrono::system_clock::time_point refreshedAt,
                                   std::chrono::system_clock::time_point now) {
  return localized("updated ") + stamp(refreshedAt, now) + " · " + TWFormatters::compactAgo(refreshedAt, now);
}

void RefreshedAtLabel::refresh() {
  setText(QString::fromStdString(textAt(refreshedAt_, ticker_->now())));
  const QDateTime fetched = localTime(refreshedAt_);
  setToolTip(plainToolTip(QString::fromStdString(localized("AdMob data last pulled ")) +
                          QLocale().toString(fetched, QLocale::LongFormat) +
                          QString::fromStdString(localized(". Refreshing reuses cached rows for up to 15 minutes (today) or 6 "
                                                           "hours (past days), so this stamp may not move on every refresh."))));
}

}  // namespace tw
