#pragma once
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace tw {

// Splits at every line break (LF, VT, FF, CR, CR LF as one, NEL, U+2028, U+2029). At most
// `maxSplits` splits are made (none: no limit), the rest of the text becoming the last piece;
// with `omitEmpty` empty pieces are dropped. The pieces are views into `text`.
std::vector<std::string_view> splitLines(std::string_view text, std::optional<std::size_t> maxSplits = std::nullopt,
                                         bool omitEmpty = false);

}  // namespace tw
