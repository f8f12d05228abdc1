#pragma once
#include <QString>

#include <string>

namespace tw {

// A text of the Deploy tab for a Qt widget.
inline QString deployText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace tw
