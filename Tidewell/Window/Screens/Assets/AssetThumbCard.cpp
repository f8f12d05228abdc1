#include "Tidewell/Window/Screens/Assets/AssetThumbCard.hpp"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Assets/AssetLayoutRules.hpp"
#include "Tidewell/Window/Screens/Assets/AssetSlotLabels.hpp"
#include "Tidewell/Window/Screens/Assets/SlotTitle.hpp"

namespace tw {

namespace {

constexpr int buttonSide = 18;
constexpr int buttonSpacing = 1;
constexpr int lineSpacing = 4;
constexpr int seatButtonHeight = 22;

const QColor& alertRed() {
  static const QColor colour(255, 59, 48);
  return colour;
}

const QFont& detailFont() {
  static const QFont font = monospacedLike(Theme::captionFont(), 1);
  return font;
}

QFont badgeFont() {
  QFont font = detailFont();
  font.setWeight(QFont::DemiBold);
  return font;
}

int detailLineHeight() { return QFontMetrics(detailFont()).height(); }

QColor cardPrimaryText() { return QGuiApplication::palette().color(QPalette::WindowText); }

const char* symbolOf(AssetThumbCard::Part part) {
  using Part = AssetThumbCard::Part;
  switch (part) {
    case Part::regen: return "sparkles";
    case Part::pull: return "square.and.arrow.down";
    case Part::push: return "square.and.arrow.up";
    case Part::mirror: return "arrow.2.squarepath";
    case Part::remove: return "xmark";
    case Part::prompt: return "sparkles";
    case Part::upload: return "plus";
    case Part::enlarge:
    case Part::none: break;
  }
  return "";
}

QString seatButtonText(AssetThumbCard::Part part) {
  return QString::fromStdString(part == AssetThumbCard::Part::prompt ? localized("Prompt\u2026") : localized("Upload\u2026"));
}

// A hover fill under an enabled button, then its symbol: primary under the pointer, tertiary
// when disabled, secondary otherwise.
void paintButtonBase(QPainter& painter, const QRect& box, bool hovered, bool enabled) {
  if (hovered && enabled) {
    QColor fill = cardPrimaryText();
    fill.setAlphaF(0.08f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(box), 4, 4);
  }
}

QColor buttonForeground(bool hovered, bool enabled) {
  if (!enabled) return Theme::tertiaryText();
  return hovered ? cardPrimaryText() : Theme::secondaryText();
}

}  // namespace

// ---- Geometry ----

double AssetThumbCard::aspect() const {
  return item_.file ? AssetLayout::fileAspect(*item_.file) : defaultAssetAspect;
}

QRect AssetThumbCard::thumbnailFrame(const QRect& card) const {
  const QRect inner = card.adjusted(margin, margin, -margin, -margin);
  const int height =
      std::clamp(static_cast<int>(inner.width() / std::max(aspect(), 0.01)), thumbMinHeight, thumbMaxHeight);
  return {inner.left(), inner.top() + headerHeight + lineSpacing, inner.width(), height};
}

QRect AssetThumbCard::imageRect(const QRect& card) const {
  const QRect frame = thumbnailFrame(card);
  QSizeF size(frame.height() * aspect(), frame.height());
  if (size.width() > frame.width()) size = QSizeF(frame.width(), frame.width() / std::max(aspect(), 0.01));
  const QSize whole = size.toSize().expandedTo(QSize(1, 1));
  return {frame.left() + (frame.width() - whole.width()) / 2, frame.top() + (frame.height() - whole.height()) / 2,
          whole.width(), whole.height()};
}

int AssetThumbCard::heightFor(int width) const {
  if (!item_.file) return emptySeatHeight;
  const int thumb = thumbnailFrame(QRect(0, 0, width, 1000)).height();
  return margin + headerHeight + lineSpacing + thumb + lineSpacing + detailLineHeight() + lineSpacing + detailLineHeight() + margin;
}

std::vector<std::pair<AssetThumbCard::Part, QRect>> AssetThumbCard::seatButtons(const QRect& card) const {
  const QFontMetrics metrics(Theme::calloutFont());
  std::vector<Part> parts;
  if (item_.regen) parts.push_back(Part::prompt);
  parts.push_back(Part::upload);
  const int numberHeight = metrics.height();
  const int stack = numberHeight + static_cast<int>(parts.size()) * (6 + seatButtonHeight);
  int y = card.top() + (card.height() - stack) / 2 + numberHeight + 6;
  std::vector<std::pair<Part, QRect>> placed;
  for (Part part : parts) {
    const int width = 14 + 4 + metrics.horizontalAdvance(seatButtonText(part)) + 12;
    placed.emplace_back(part, QRect(card.left() + (card.width() - width) / 2, y, width, seatButtonHeight));
    y += seatButtonHeight + 6;
  }
  return placed;
}

std::vector<std::pair<AssetThumbCard::Part, QRect>> AssetThumbCard::buttons(const QRect& card) const {
  if (!item_.file) return seatButtons(card);
  std::vector<Part> parts;
  if (item_.regen) parts.push_back(Part::regen);
  if (item_.pull) parts.push_back(Part::pull);
  if (item_.push) parts.push_back(Part::push);
  if (item_.mirror) parts.push_back(Part::mirror);
  parts.push_back(Part::remove);
  const QRect inner = card.adjusted(margin, margin, -margin, -margin);
  int x = inner.right() + 1 - static_cast<int>(parts.size()) * (buttonSide + buttonSpacing) + buttonSpacing;
  std::vector<std::pair<Part, QRect>> placed;
  for (Part part : parts) {
    placed.emplace_back(part, QRect(x, inner.top(), buttonSide, buttonSide));
    x += buttonSide + buttonSpacing;
  }
  return placed;
}

QRect AssetThumbCard::partRect(const QRect& card, Part part) const {
  if (part == Part::enlarge) return item_.file ? thumbnailFrame(card) : QRect();
  for (const auto& [shown, box] : buttons(card)) {
    if (shown == part) return box;
  }
  return {};
}

AssetThumbCard::Part AssetThumbCard::partAt(const QRect& card, const QPoint& point) const {
  for (const auto& [part, box] : buttons(card)) {
    if (box.contains(point)) return part;
  }
  if (item_.file && thumbnailFrame(card).contains(point)) return Part::enlarge;
  return Part::none;
}

bool AssetThumbCard::enabled(Part part, bool busy) {
  switch (part) {
    case Part::pull:
    case Part::push:
    case Part::mirror:
    case Part::remove: return !busy;
    default: return true;
  }
}

int AssetThumbCard::detailsVariant(int width) const {
  if (!item_.file) return 2;
  const QFontMetrics metrics(detailFont());
  const int room = width - 2 * margin;
  const int badge = item_.wrongSize ? QFontMetrics(badgeFont()).horizontalAdvance(QString::fromStdString(localized("wrong size"))) + 10 + 5 : 0;
  const int base = metrics.horizontalAdvance(pixelText()) + badge + 9;
  const int withBytes = base + metrics.horizontalAdvance(QString::fromStdString(sizeLabel(item_.file->bytes)));
  const int hash = item_.file->hash.empty() ? 0 : metrics.horizontalAdvance(QString::fromStdString(item_.file->hash.substr(0, 8))) + 5;
  return withBytes + hash <= room ? 0 : withBytes <= room ? 1 : 2;
}

// ---- Texts ----

QString AssetThumbCard::positionText() const {
  if (!item_.index) return {};
  QString text = QStringLiteral("#") + QString::number(*item_.index);
  if (item_.total) text += QStringLiteral(" / ") + QString::number(*item_.total);
  return text;
}

QString AssetThumbCard::pixelText() const {
  if (!item_.file) return {};
  return QString::number(item_.file->width) + QChar(0x00D7) + QString::number(item_.file->height);
}

const char* AssetThumbCard::verb(Part part) {
  switch (part) {
    case Part::regen: return "regen";
    case Part::pull: return "pull";
    case Part::push: return "push";
    case Part::mirror: return "mirror";
    case Part::remove: return "delete";
    case Part::enlarge: return "enlarge";
    case Part::prompt: return "prompt";
    case Part::upload: return "upload";
    case Part::none: break;
  }
  return "";
}

QString AssetThumbCard::identifier(const char* verb) const {
  return QString::fromStdString("asset-" + AXID::slug(verb) + "-" + (item_.kind == Kind::source ? "source" : "published") +
                                "-" + AXID::slug(item_.slot) + "-" + AXID::slug(item_.file ? item_.file->filename : ""));
}

QString AssetThumbCard::identifier(Part part) const {
  if (part == Part::prompt && item_.seat) return QString::fromStdString(AXID::assetsSeatPrompt(item_.slot, *item_.seat));
  if (part == Part::upload && item_.seat) return QString::fromStdString(AXID::assetsSeatUpload(item_.slot, *item_.seat));
  return identifier(verb(part));
}

QString AssetThumbCard::helpText(Part part) const {
  switch (part) {
    case Part::regen: return QString::fromStdString(localized("regenerate this image (opens a prompt for your coding agent)"));
    case Part::pull: return QString::fromStdString(localized("pull to source (published file stays)"));
    case Part::push: return QString::fromStdString(localized("push to published at the same index"));
    case Part::mirror: return QString::fromStdString(localized("mirror this file to the other platform"));
    case Part::remove: return QString::fromStdString(localized("delete"));
    case Part::enlarge: return item_.file ? QString::fromStdString(item_.file->filename) : QString();
    case Part::prompt:
    case Part::upload:
    case Part::none: break;
  }
  return {};
}

QString AssetThumbCard::accessibleLabel(Part part) const {
  const std::string name = item_.file ? item_.file->filename : std::string();
  const std::string seat = item_.seat ? std::to_string(*item_.seat) : std::string();
  switch (part) {
    case Part::regen: return QString::fromStdString(localized("Regenerate ") + name);
    case Part::pull: return QString::fromStdString(localized("Pull ") + name + localized(" to source"));
    case Part::push: return QString::fromStdString(localized("Push ") + name + localized(" to published"));
    case Part::mirror: return QString::fromStdString(localized("Mirror ") + name + localized(" to the other platform"));
    case Part::remove: return QString::fromStdString(localized("Delete ") + name);
    case Part::enlarge: return QString::fromStdString(name);
    case Part::prompt: return QString::fromStdString(localized("prompt #") + seat);
    case Part::upload: return QString::fromStdString(localized("upload #") + seat);
    case Part::none: break;
  }
  return {};
}

// ---- Drawing ----

void AssetThumbCard::paint(QPainter& painter, const QRect& card, const State& state) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (item_.file) {
    paintCard(painter, card, state);
  } else {
    paintEmptySeat(painter, card, state);
  }
  if (state.dropTargeted) {
    QPen pen(Theme::toneColor(Theme::Tone::accent), 2);
    pen.setDashPattern({5 / 2.0, 3 / 2.0});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), 8, 8);
  }
  painter.restore();
}

void AssetThumbCard::paintCard(QPainter& painter, const QRect& card, const State& state) const {
  painter.setBrush(Theme::windowBackground());
  painter.setPen(QPen(Theme::hairline(), 1));
  painter.drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  const QRect inner = card.adjusted(margin, margin, -margin, -margin);

  if (item_.index) {
    painter.setFont(Theme::captionStrongFont());
    painter.setPen(Theme::secondaryText());
    painter.drawText(QRect(inner.left(), inner.top(), inner.width() / 2, headerHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     positionText());
  }
  for (const auto& [part, box] : buttons(card)) {
    const bool on = enabled(part, state.busy);
    const bool hovered = state.hovered == part;
    paintButtonBase(painter, box, hovered, on);
    painter.drawPixmap(box.adjusted(3, 3, -3, -3), Theme::tintedSymbol(symbolOf(part), buttonForeground(hovered, on), 12));
  }

  const QRect picture = imageRect(card);
  if (state.thumbnail && !state.thumbnail->isNull()) {
    if (state.thumbnail->deviceIndependentSize().toSize() == picture.size()) {
      painter.drawImage(picture.topLeft(), *state.thumbnail);
    } else {
      painter.drawImage(picture, *state.thumbnail);  // until the thumbnail of this size is in
    }
  } else {
    QColor fill = cardPrimaryText();
    fill.setAlpha(state.unavailable ? 20 : 40);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(picture), 4, 4);
    if (state.unavailable) {
      const QPixmap photo = Theme::tintedSymbol("photo", Theme::tertiaryText(), 20);
      painter.drawPixmap(picture.center() - QPoint(10, 10), photo);
    }
  }
  if (state.hovered == Part::enlarge) {
    QColor hover = cardPrimaryText();
    hover.setAlphaF(0.06f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(hover);
    painter.drawRoundedRect(QRectF(thumbnailFrame(card)), 4, 4);
  }

  const int line = detailLineHeight();
  const QRect details(inner.left(), thumbnailFrame(card).bottom() + 1 + lineSpacing, inner.width(), line);
  paintDetails(painter, details);
  painter.setFont(detailFont());
  painter.setPen(Theme::secondaryText());
  const QRect name(inner.left(), details.bottom() + 1 + lineSpacing, inner.width(), line);
  painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(detailFont()).elidedText(QString::fromStdString(item_.file->filename), Qt::ElideMiddle,
                                                         inner.width()));
}

// Pixel size and badge on the left; byte size and hash on the right, as far as they fit.
void AssetThumbCard::paintDetails(QPainter& painter, const QRect& line) const {
  const int variant = detailsVariant(line.width() + 2 * margin);
  const QFontMetrics metrics(detailFont());
  painter.setFont(detailFont());
  painter.setPen(item_.wrongSize ? alertRed() : Theme::secondaryText());
  const QString pixels = pixelText();
  painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, pixels);
  if (item_.wrongSize) {
    const QString text = QString::fromStdString(localized("wrong size"));
    const QFontMetrics badgeMetrics(badgeFont());
    const QRect badge(line.left() + metrics.horizontalAdvance(pixels) + 5, line.top(),
                      badgeMetrics.horizontalAdvance(text) + 10, line.height());
    QColor fill = alertRed();
    fill.setAlphaF(0.14f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(badge), line.height() / 2.0, line.height() / 2.0);
    painter.setFont(badgeFont());
    painter.setPen(alertRed());
    painter.drawText(badge, Qt::AlignCenter, text);
    painter.setFont(detailFont());
  }
  int right = line.right() + 1;
  painter.setPen(Theme::tertiaryText());
  if (variant == 0 && !item_.file->hash.empty()) {
    const QString hash = QString::fromStdString(item_.file->hash.substr(0, 8));
    const int width = metrics.horizontalAdvance(hash);
    painter.drawText(QRect(right - width, line.top(), width, line.height()), Qt::AlignVCenter, hash);
    right -= width + 5;
  }
  if (variant <= 1) {
    const QString bytes = QString::fromStdString(sizeLabel(item_.file->bytes));
    const int width = metrics.horizontalAdvance(bytes);
    painter.drawText(QRect(right - width, line.top(), width, line.height()), Qt::AlignVCenter, bytes);
  }
}

void AssetThumbCard::paintEmptySeat(QPainter& painter, const QRect& card, const State& state) const {
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::panelFill());
  painter.drawRoundedRect(QRectF(card), 8, 8);
  const QFontMetrics metrics(Theme::calloutFont());
  const auto placed = seatButtons(card);
  painter.setFont(Theme::calloutFont());
  painter.setPen(Theme::tertiaryText());
  const QRect number(card.left(), placed.front().second.top() - 6 - metrics.height(), card.width(), metrics.height());
  painter.drawText(number, Qt::AlignCenter,
                   QString::fromStdString(localizedFormat("#%lld", {static_cast<long long>(item_.seat.value_or(0))})));
  for (const auto& [part, box] : placed) {
    const bool hovered = state.hovered == part;
    paintButtonBase(painter, box, hovered, true);
    const QColor colour = hovered ? cardPrimaryText() : Theme::toneColor(Theme::Tone::accent);
    painter.drawPixmap(QRect(box.left() + 6, box.top() + (box.height() - 14) / 2, 14, 14),
                       Theme::tintedSymbol(symbolOf(part), colour, 14));
    painter.setPen(colour);
    painter.drawText(box.adjusted(6 + 14 + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, seatButtonText(part));
  }
}

}  // namespace tw
