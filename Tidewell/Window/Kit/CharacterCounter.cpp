#include "Tidewell/Window/Kit/CharacterCounter.hpp"

#include "TWDomain/Metadata/MetadataField.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

CharacterCounter::CharacterCounter(std::int64_t limit, QWidget* parent) : PlainLabel(parent), limit_(limit) {
  setObjectName(QStringLiteral("character-counter"));
  setFont(Theme::calloutFont());
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  setWordWrap(false);
  refresh();
}

CharacterCounter::Level CharacterCounter::levelOf(std::int64_t count, std::int64_t limit) {
  if (count > limit) return Level::overLimit;
  return count > static_cast<std::int64_t>(static_cast<double>(limit) * 0.9) ? Level::nearLimit : Level::normal;
}

void CharacterCounter::setText(const std::string& value) {
  count_ = MetadataField::charCount(value);
  refresh();
}

void CharacterCounter::setLimit(std::int64_t limit) {
  limit_ = limit;
  refresh();
}

void CharacterCounter::refresh() {
  level_ = levelOf(count_, limit_);
  PlainLabel::setText(QStringLiteral("%1/%2").arg(count_).arg(limit_));
  const QColor colour = level_ == Level::overLimit   ? Theme::toneColor(Theme::Tone::critical)
                        : level_ == Level::nearLimit ? Theme::toneColor(Theme::Tone::caution)
                                                     : Theme::secondaryText();
  setStyleSheet(QStringLiteral("color: %1;").arg(colour.name(QColor::HexArgb)));
}

}  // namespace tw
