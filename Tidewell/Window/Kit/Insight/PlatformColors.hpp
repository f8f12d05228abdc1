#pragma once
// The window's colours for the two platforms wherever both are told apart (charts, labels):
// the system green for Android and the system indigo for iOS.
#include <QColor>

namespace tw {

inline QColor androidColor() { return {52, 199, 89}; }
inline QColor iosColor() { return {88, 86, 214}; }

}  // namespace tw
