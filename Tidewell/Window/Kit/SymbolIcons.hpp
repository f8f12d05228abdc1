#pragma once
#include <QIcon>

namespace tw {

// The icon standing for a symbol name of the window's designs; one table for the whole window.
QIcon symbolIcon(const char* symbolName);

}  // namespace tw
