#include "Tidewell/Window/Screens/StoreState/StoreStateText.hpp"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cctype>

#include "TWCore/Localization.hpp"
#include "TWIntegrations/AppStoreConnect/ASCHTTPError.hpp"

namespace tw::StoreStateText {

namespace {

QDateTime localDateTime(Instant instant) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
}

// The first `count` characters (code points) of a UTF-8 text; the whole text when shorter.
std::string firstCharacters(const std::string& text, std::size_t count, bool* cut = nullptr) {
  const QString whole = QString::fromStdString(text);
  const auto points = whole.toUcs4();
  if (cut) *cut = static_cast<std::size_t>(points.size()) > count;
  if (static_cast<std::size_t>(points.size()) <= count) return text;
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), static_cast<qsizetype>(count)).toStdString();
}

}  // namespace

const std::vector<Column>& testFlightColumns() {
  static const std::vector<Column> columns{{TW_L("build", "TestFlight table column"), 90},
                                           {TW_L("processing", "TestFlight table column: processing state"), 130},
                                           {TW_L("uploaded", "TestFlight table column: upload date"), 180},
                                           {TW_L("expires", "TestFlight table column: expiry date"), std::nullopt}};
  return columns;
}

const std::vector<Column>& versionsColumns() {
  static const std::vector<Column> columns{
      {TW_L("version", "App Store versions table column"), 80},
      {TW_L("state", "App Store versions table column: review/sale state"), 200},
      {TW_L("release", "App Store versions table column: release type"), 140},
      {TW_L("created", "App Store versions table column: creation date"), std::nullopt}};
  return columns;
}

const std::vector<Column>& tracksColumns() {
  static const std::vector<Column> columns{
      {TW_L("track", "Play tracks table column"), 120},
      {TW_L("status", "Play tracks table column: release status"), 110},
      {TW_L("version codes", "Play tracks table column"), 120},
      {TW_L("rollout", "Play tracks table column: staged rollout percentage"), 90},
      {TW_L("notes", "Play tracks table column: release notes"), std::nullopt}};
  return columns;
}

std::string capitalizedFirst(const std::string& text) {
  if (text.empty()) return text;
  QString shown = QString::fromStdString(text);
  const auto points = shown.toUcs4();
  QString first = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), 1).toUpper();
  return (first + QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()) + 1, points.size() - 1)).toStdString();
}

std::string storeStateLabel(const std::optional<std::string>& state) {
  if (!state || state->empty()) return "?";
  std::string text = QString::fromStdString(*state).toLower().toStdString();
  std::replace(text.begin(), text.end(), '_', ' ');
  return capitalizedFirst(text);
}

std::string storeDateText(const std::optional<Instant>& date) {
  if (!date) return "—";
  const QDateTime local = localDateTime(*date);
  const QLocale locale;
  return (locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") +
          locale.toString(local.time(), locale.timeFormat(QLocale::ShortFormat)))
      .toStdString();
}

std::string storeTimeText(Instant time) {
  const QLocale locale;
  // The long format without its zone name.
  QString format = locale.timeFormat(QLocale::LongFormat);
  format.remove(QLatin1Char('t'));
  return locale.toString(localDateTime(time).time(), format.trimmed()).toStdString();
}

Theme::Tone processingTone(const std::optional<std::string>& state) {
  if (!state) return Theme::Tone::neutral;
  if (*state == "VALID") return Theme::Tone::positive;
  if (*state == "PROCESSING") return Theme::Tone::info;
  if (*state == "INVALID" || *state == "FAILED") return Theme::Tone::critical;
  return Theme::Tone::neutral;
}

Theme::Tone appStoreStateTone(const std::optional<std::string>& state) {
  if (!state) return Theme::Tone::neutral;
  const std::string& s = *state;
  if (s == "READY_FOR_SALE") return Theme::Tone::positive;
  if (s == "WAITING_FOR_REVIEW" || s == "IN_REVIEW" || s == "PENDING_APPLE_RELEASE" || s == "PENDING_DEVELOPER_RELEASE")
    return Theme::Tone::info;
  if (s == "DEVELOPER_REJECTED" || s == "REJECTED" || s == "METADATA_REJECTED" || s == "INVALID_BINARY")
    return Theme::Tone::critical;
  if (s == "PREPARE_FOR_SUBMISSION" || s == "DEVELOPER_REMOVED_FROM_SALE") return Theme::Tone::caution;
  return Theme::Tone::neutral;
}

int trackRank(const std::string& track) {
  if (track == "internal") return 0;
  if (track == "alpha") return 1;
  if (track == "beta") return 2;
  if (track == "production") return 3;
  return 99;
}

Theme::Tone trackTone(const std::string& track) {
  if (track == "production") return Theme::Tone::positive;
  if (track == "beta") return Theme::Tone::info;
  if (track == "internal" || track == "alpha") return Theme::Tone::caution;
  return Theme::Tone::neutral;
}

std::string trackDisplayName(const std::string& track) {
  if (track == "internal") return TW_L("internal", "Play track");
  if (track == "alpha") return TW_L("alpha", "Play track");
  if (track == "beta") return TW_L("beta", "Play track");
  if (track == "production") return TW_L("production", "Play track");
  return track;
}

std::vector<TrackInfo> orderedTracks(const std::vector<TrackInfo>& tracks) {
  std::vector<TrackInfo> ordered = tracks;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const TrackInfo& a, const TrackInfo& b) { return trackRank(a.track) < trackRank(b.track); });
  return ordered;
}

std::string versionCodesText(const std::vector<std::int64_t>& codes) {
  if (codes.empty()) return "—";
  std::string text;
  for (const auto code : codes) {
    if (!text.empty()) text += ", ";
    text += std::to_string(code);
  }
  return text;
}

std::string rolloutText(const ReleaseInfo* release) {
  if (!release) return "—";
  if (release->userFraction) return std::to_string(std::llround(*release->userFraction * 100)) + "%";
  if (release->status == "completed") return "100%";
  return "—";
}

std::string releaseNotesText(const ReleaseInfo* release) {
  if (!release || release->releaseNotes.empty()) return "—";
  const ReleaseNote& note = release->releaseNotes.front();
  const std::string text = note.text.value_or("");
  const std::string firstLine = text.substr(0, text.find('\n'));
  if (firstLine.empty()) return "—";
  return note.language.value_or("??") + ": " + firstCharacters(firstLine, 60);
}

std::string syncErrorShown(const std::string& error, bool parseAsc) {
  const std::string shown = parseAsc ? ASCErrorDetail::fromBody(error) : error;
  bool cut = false;
  const std::string head = firstCharacters(shown, 400, &cut);
  return cut ? head + "…" : shown;
}

long long rateLimitRemaining(Instant nextSyncAt, Instant now) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(nextSyncAt - now).count();
  if (ms <= 0) return 0;
  return (ms + 999) / 1000;
}

}  // namespace tw::StoreStateText
