#pragma once
// A source text made ready for the code view off the GUI thread: its breaks normalised once,
// its styled document built, its line starts counted. Find hits and reveals are then counted
// on `text`, the very string the view shows.
#include <QString>

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "Tidewell/Window/Kit/CodeText/BuiltAttributedText.hpp"

class QObject;

namespace tw {

struct PreparedCodeText {
  QString text;
  BuiltAttributedText attributed;
  std::vector<int> lineStarts{0};
};

// What the worker does; a stopped request returns early with nothing built.
PreparedCodeText prepareCodeText(const QString& source, std::stop_token stop = {});

// Prepares `source` on the window's pool and hands the result to `deliver` on the GUI thread,
// only while `receiver` lives and only for its newest request of `key`.
void loadCodeText(QObject* receiver, std::string key, QString source, std::function<void(PreparedCodeText)> deliver);

}  // namespace tw
