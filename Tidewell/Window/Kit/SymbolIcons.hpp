#pragma once
#include <QIcon>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The icon standing for a symbol name of the window's designs; one table for the whole window,
// over the Adwaita symbolic icons (Debian's adwaita-icon-theme), tinted with the palette's text
// colour. A name the table lacks gives a null icon.
QIcon symbolIcon(const char* symbolName);
inline QIcon symbolIcon(const std::string& symbolName) { return symbolIcon(symbolName.c_str()); }

// Every symbol name the table knows, and the icon file a name resolves to (none: unknown name or
// the icon set is missing).
std::vector<std::string_view> knownSymbolNames();
std::optional<std::string> symbolIconFile(std::string_view symbolName);

}  // namespace tw
