#include "Tidewell/Window/Kit/CodeText/PreparedCodeText.hpp"

#include "Tidewell/Window/Kit/CodeText/CodeTextBuilding.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"

namespace tw {

PreparedCodeText prepareCodeText(const QString& source, std::stop_token stop) {
  PreparedCodeText prepared;
  prepared.text = normalizeLineBreaks(source);
  if (stop.stop_requested()) return prepared;
  prepared.lineStarts = computeLineStarts(prepared.text);
  if (stop.stop_requested()) return prepared;
  prepared.attributed = buildPlainText(prepared.text);
  return prepared;
}

void loadCodeText(QObject* receiver, std::string key, QString source, std::function<void(PreparedCodeText)> deliver) {
  OffGuiRunner::shared().run<PreparedCodeText>(
      receiver, std::move(key),
      [source = std::move(source)](std::stop_token stop) { return prepareCodeText(source, stop); },
      std::move(deliver));
}

}  // namespace tw
