#pragma once
#include <QString>

#include "TWCore/Localization.hpp"

namespace tw {

// A user-facing text of the settings page in the current locale.
inline QString settingsText(const char* english) { return QString::fromStdString(localized(english)); }

}  // namespace tw
