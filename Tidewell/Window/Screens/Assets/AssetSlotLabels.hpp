#pragma once
// The Assets tab's shared words: how a slot is named and drawn, how many files and how many
// bytes read, so the same slot and the same count read the same in every row, toast and sheet.
#include <cstdint>
#include <optional>
#include <string>

#include "TWDomain/Assets/AssetSlots.hpp"

namespace tw {

// "1 file", otherwise "<n> files".
std::string fileCountLabel(std::int64_t count);
// The slot as the user knows it; an unknown name (also a known one in other letter case) as is.
std::string slotDisplayName(const std::string& slot);
const char* slotSymbolName(const std::string& slot);
// A named colour: pink, purple, blue, teal, indigo, cyan or gray.
std::string slotTintName(const std::string& slot);
// Bytes, whole kilobytes (halves away from zero) or megabytes with one decimal; never localised.
std::string sizeLabel(std::int64_t bytes);

// One numbered seat of a multi-file slot.
struct SeatEntry {
  std::string id;
  std::int64_t seat = 0;
  std::optional<AssetFile> file;
  bool operator==(const SeatEntry&) const = default;
};

}  // namespace tw
