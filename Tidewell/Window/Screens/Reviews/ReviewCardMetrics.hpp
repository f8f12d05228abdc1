#pragma once
// One geometry for the painted card and the live card that replaces it while it is worked on,
// so that a card does not move when it becomes the current one.
class QFont;
class QString;

namespace tw::ReviewCardMetrics {

constexpr int padding = 10;
constexpr int spacing = 8;
constexpr int headerHeight = 22;
constexpr int bodyPadding = 6;
constexpr int bodyMaxHeight = 120;
constexpr int pickerHeight = 24;
constexpr int editorHeight = 80;
constexpr int actionHeight = 26;
constexpr int noteHeight = 18;
constexpr int skeletonHeight = 18 + 8 + 64;

// The review text's block: its wrapped height plus padding, at most bodyMaxHeight.
int bodyHeight(const QString& body, const QFont& font, int cardWidth);
int cardHeight(const QString& body, const QFont& font, int cardWidth, bool drafted);

}  // namespace tw::ReviewCardMetrics
