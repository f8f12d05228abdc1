#pragma once
// The card of one source or published image as the slot grids draw it: its position, per-file
// actions, a thumbnail that enlarges into the lightbox, the pixel size (red with a "wrong size"
// badge when the slot's rule rejects it), byte size, short hash and filename; an empty seat shows
// its number with "Prompt…" and "Upload…". Geometry, drawing and hit-testing live here, so every
// card of a grid is one painted item of a list view, never a widget of its own.
#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TWDomain/Assets/AssetSlots.hpp"

class QPainter;

namespace tw {

// What one cell of a slot grid shows: a card of a file, or an empty numbered seat.
struct AssetCardItem {
  enum class Kind { source, published };
  Kind kind = Kind::source;
  std::string slot;
  std::optional<AssetFile> file;      // none: an empty seat
  std::optional<std::int64_t> seat;   // numbered seats, filled or empty
  std::optional<std::int64_t> index;  // the position label
  std::optional<std::int64_t> total;
  std::string seatID;
  // The actions offered; on an empty seat `regen` is its "Prompt…" button.
  bool regen = false;
  bool pull = false;
  bool push = false;
  bool mirror = false;
  bool wrongSize = false;
  bool operator==(const AssetCardItem&) const = default;
};

class AssetThumbCard {
 public:
  using Kind = AssetCardItem::Kind;
  enum class Part { none, regen, pull, push, mirror, remove, enlarge, prompt, upload };

  // How the grid wants the card drawn now.
  struct State {
    bool busy = false;
    Part hovered = Part::none;
    bool dropTargeted = false;
    const QImage* thumbnail = nullptr;  // decoded at the size of imageRect()
    bool unavailable = false;
  };

  static constexpr int margin = 6;
  static constexpr int headerHeight = 18;
  static constexpr int thumbMinHeight = 80;
  static constexpr int thumbMaxHeight = 130;
  static constexpr int emptySeatHeight = 110;

  explicit AssetThumbCard(const AssetCardItem& item) : item_(item) {}

  int heightFor(int width) const;
  // The buttons shown, in order, each with its rectangle within `card`.
  std::vector<std::pair<Part, QRect>> buttons(const QRect& card) const;
  QRect partRect(const QRect& card, Part part) const;
  Part partAt(const QRect& card, const QPoint& point) const;
  static bool enabled(Part part, bool busy);
  // The thumbnail's frame (full width, 80 to 130 high) and the picture fitted into it.
  QRect thumbnailFrame(const QRect& card) const;
  QRect imageRect(const QRect& card) const;
  // Which details line fits `width`: 0 all, 1 without the hash, 2 pixel size and badge only.
  int detailsVariant(int width) const;
  void paint(QPainter& painter, const QRect& card, const State& state) const;

  double aspect() const;
  QString positionText() const;
  QString pixelText() const;
  // The identifier of a part: "asset-<verb>-<kind>-<slot>-<file>", or a seat's own button ids.
  QString identifier(const char* verb) const;
  QString identifier(Part part) const;
  static const char* verb(Part part);
  QString helpText(Part part) const;
  QString accessibleLabel(Part part) const;

 private:
  void paintCard(QPainter& painter, const QRect& card, const State& state) const;
  void paintEmptySeat(QPainter& painter, const QRect& card, const State& state) const;
  void paintDetails(QPainter& painter, const QRect& line) const;
  std::vector<std::pair<Part, QRect>> seatButtons(const QRect& card) const;

  const AssetCardItem& item_;
};

}  // namespace tw
