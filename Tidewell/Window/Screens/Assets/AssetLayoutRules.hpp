#pragma once
// The Assets tab's rules that decide what a row draws, kept apart from the widgets so they can be
// checked without a display: seat placement, placeholder cells, the size badge, seat drops, the
// folders the reveal buttons open and the texts assembled from a slot and a count.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Assets/AssetSlots.hpp"

namespace tw {

inline constexpr double defaultAssetAspect = 0.5625;

// One placeholder cell of a slot's image area.
struct AssetGridCell {
  enum class Kind { card, emptySeat, dropzone };
  Kind kind = Kind::card;
  double value = 0;  // card: width / height; dropzone: width in points
  static AssetGridCell card(double aspect) { return {Kind::card, aspect}; }
  static AssetGridCell emptySeat() { return {Kind::emptySeat, 0}; }
  static AssetGridCell dropzone(double width) { return {Kind::dropzone, width}; }
  bool operator==(const AssetGridCell&) const = default;
};

struct SeatAssignment {
  std::map<std::int64_t, AssetFile> seats;
  std::vector<AssetFile> extras;
};

namespace AssetLayout {

// Numbered files take their own seat; the rest fill free seats in order, then follow as extras.
SeatAssignment assignSeats(const std::vector<AssetFile>& files, std::int64_t maxFiles);
// The columns of a slot grid in `width`: as many of at least 140 points as fit with 8 between
// them, each at most 200, leading-aligned; every cell owns the gap after it.
struct GridColumns {
  int count = 1;
  int width = 140;
  bool operator==(const GridColumns&) const = default;
};
GridColumns gridColumns(int width);
// The width fraction of a skeleton card's filename bar at position p.
double skeletonNameFraction(std::size_t position);
double fileAspect(const AssetFile& file);
double specAspect(const std::optional<SlotSpec>& spec);
bool usesSeats(const std::optional<SlotSpec>& spec);
bool isWideSlot(const std::string& slot);
bool isLauncherSlot(Platform platform, const std::string& slot);
bool isMirrorable(Platform platform, const std::string& slot);

std::vector<AssetGridCell> sourceSkeletonCells(const std::optional<SlotSpec>& spec, const std::string& slot,
                                               const std::vector<AssetFile>& files, bool listingLoaded);
std::vector<AssetGridCell> publishedSkeletonCells(const std::optional<SlotSpec>& spec,
                                                  const std::vector<AssetFile>& files, bool listingLoaded);

// The title detail of a source row: the size rule, and once loaded "<n>/<max> files".
std::optional<std::string> sourceDetailText(const std::optional<SlotSpec>& spec, std::size_t files,
                                            bool listingLoaded);
std::optional<std::string> publishedDetailText(const std::optional<SlotSpec>& spec, std::size_t files,
                                               bool listingLoaded);

struct SizeBadge {
  std::int64_t wrong = 0;
  std::int64_t total = 0;
  std::string text;
};
// Over the platform's slots, the active locale's source images checked against their slot.
std::optional<SizeBadge> sizeBadge(Platform platform, const std::map<std::string, std::vector<AssetFile>>& source,
                                   const std::string& locale);
bool breaksSizeRule(const std::optional<SlotSpec>& spec, const AssetFile& file);

// "phoneScreenshots#3" for a seat card; the seat number when the text is a card of this slot
// and not this seat.
std::string seatDragPayload(const std::string& slot, std::int64_t seat);
std::optional<std::int64_t> seatDropSource(const std::string& text, const std::string& slot, std::int64_t seat);

// Project-relative folders of the two reveal buttons, and the published folder's label.
std::string publishedRevealPath(Platform platform, const std::string& locale);
std::string publishedFolderLabel(Platform platform, const std::string& locale);
// The nearest existing folder from root/relative up to root, never above it.
std::string nearestExistingUnder(const std::string& root, const std::string& relative);

}  // namespace AssetLayout

}  // namespace tw
