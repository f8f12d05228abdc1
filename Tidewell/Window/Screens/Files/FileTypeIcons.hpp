#pragma once
// The symbol and tint drawn in front of a file's name, by its lower-cased extension; and the
// letter, colour and name of a git change kind, the same in the tree, the filter rows and the
// preview header.
#include <QColor>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

#include "TWDomain/Developer/GitWorkingState.hpp"

namespace tw {

enum class NamedColour { orange, blue, yellow, green, purple, teal, red };
QColor namedColour(NamedColour colour);

// The extension of the last path component, lower-cased; empty without one (".env" has none).
std::string fileTypeKey(std::string_view nameOrPath);
const char* fileTypeSymbol(std::string_view nameOrPath);
// None: the secondary text style.
std::optional<NamedColour> fileTypeTintName(std::string_view nameOrPath);
// The tint at 85 %, or the secondary text colour.
QColor fileTypeTint(std::string_view nameOrPath);

QString gitStateLetter(GitFileChange::Kind kind);
// None: the secondary text colour (untracked).
std::optional<NamedColour> gitStateColourName(GitFileChange::Kind kind);
QColor gitStateColour(GitFileChange::Kind kind);
std::string gitStateName(GitFileChange::Kind kind);

// Secondary and tertiary text, from the palette.
QColor secondaryTextColour();
QColor tertiaryTextColour();

}  // namespace tw
