#include "Tidewell/Window/Screens/Updates/UpdateTexts.hpp"

#include <QLocale>
#include <QRegularExpression>
#include <QTextDocument>

#include "TWCore/Localization.hpp"

namespace tw::UpdateTexts {

namespace {

using Kind = AppUpdater::Phase::Kind;

std::string withValue(const char* format, const std::string& value) {
  std::string text = localized(format);
  const auto at = text.find("%@");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

QString trimmedBlanks(QString text) {
  qsizetype start = 0;
  while (start < text.size() && (text[start] == u' ' || text[start] == u'\t')) ++start;
  qsizetype end = text.size();
  while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
  return text.mid(start, end - start);
}

QString withoutMarks(QString text) {
  text = trimmedBlanks(text);
  while (!text.isEmpty()) {
    const QChar first = text[0];
    if (first == u'#' || first == u'-' || first == u'•') {
      text.remove(0, 1);
    } else if (first == u'*' && text.size() > 1 && text[1] == u' ') {
      text.remove(0, 1);
    } else {
      break;
    }
    text = trimmedBlanks(text);
  }
  return text;
}

}  // namespace

std::string headline(const UpdateSnapshot& state) {
  if (state.phase.kind == Kind::ready) return withValue("Tidewell %@ is ready to install", state.phase.text);
  const auto& release = state.pending ? state.pending : state.blocked;
  if (release && release->critical) return withValue("Important update: Tidewell %@", release->version);
  if (release) return withValue("Tidewell %@ is available", release->version);
  return localized("Tidewell is up to date");
}

std::string bannerDetail(const UpdateSnapshot& state) {
  if (state.phase.kind == Kind::failed) return state.phase.text;
  if (state.phase.kind == Kind::ready) return localized("It installs when Tidewell quits — relaunch now to finish.");
  std::string detail = withValue("You have %@.", state.installed.version);
  if (state.releaseNotes)
    if (const auto summary = summaryLine(*state.releaseNotes)) detail += " " + *summary;
  return detail;
}

std::optional<std::string> summaryLine(const std::string& notes) {
  static const QRegularExpression lineBreaks(QStringLiteral("\r\n|[\n\r\u000B\u000C\u0085\u2028\u2029]"));
  const QStringList lines = QString::fromStdString(notes).split(lineBreaks, Qt::SkipEmptyParts);
  for (const QString& raw : lines) {
    const QString line = withoutMarks(raw);
    if (line.isEmpty()) continue;
    QTextDocument document;
    document.setMarkdown(line, QTextDocument::MarkdownNoHTML);
    const QString plain = document.toPlainText().trimmed();
    if (!plain.isEmpty()) return plain.toStdString();
  }
  return std::nullopt;
}

std::string sheetSubtitle(const UpdateSnapshot& state) {
  if (state.phase.kind == Kind::ready) return localized("Downloaded and verified. Relaunch to finish.");
  if (state.pending)
    return localized("Tidewell downloads it, checks it is signed by the same developer, then quits and reopens on the "
                     "new version.");
  if (state.blocked) return localized("Your Mac needs a newer macOS first.");
  return localized("You have the latest version.");
}

std::optional<std::string> pillText(const UpdateSnapshot& state) {
  if (state.phase.kind == Kind::ready) return localized("Relaunch to update");
  if (!state.pending) return std::nullopt;
  return withValue("Update to %@", state.pending->version);
}

std::string versionWithBuild(const std::string& version, std::optional<std::int64_t> build) {
  return version + " (" + (build ? std::to_string(*build) : std::string("?")) + ")";
}

std::string byteCount(std::int64_t bytes) {
  return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat).toStdString();
}

bool offerCritical(const UpdateSnapshot& state) { return state.pending && state.pending->critical; }

}  // namespace tw::UpdateTexts
