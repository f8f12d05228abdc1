#pragma once
#include <string_view>
#include <vector>

// Small text splitters shared by the git readers; the views point into the given text.
namespace tw::gittext {

// The pieces between line feeds, empty ones dropped.
std::vector<std::string_view> lines(std::string_view text);
// The pieces between any of `separators`, empty ones dropped.
std::vector<std::string_view> splitDroppingEmpty(std::string_view text, std::string_view separators);
// Every piece between `separator`s, empty ones kept.
std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator);
// Without spaces and tabs at both ends.
std::string_view trimBlanks(std::string_view text);

}  // namespace tw::gittext
