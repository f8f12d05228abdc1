#include "Tidewell/Window/Kit/PlainText.hpp"

namespace tw {

QString plainToolTip(const QString& text) {
  // Without "<" Qt never takes a tooltip for rich text: such a text is shown as it is.
  if (!text.contains(QLatin1Char('<')) && !text.contains(QLatin1Char('&'))) return text;
  QString escaped = text.toHtmlEscaped();
  escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  // "<qt>" makes Qt read the tooltip as rich text, which the escaping has made literal.
  return QStringLiteral("<qt>") + escaped + QStringLiteral("</qt>");
}

}  // namespace tw
