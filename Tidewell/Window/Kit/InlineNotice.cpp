#include "Tidewell/Window/Kit/InlineNotice.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/WrapsVertically.hpp"

namespace tw {

namespace {

std::optional<QColor> noticeTint(Theme::Tone tone) {
  if (tone == Theme::Tone::neutral) return std::nullopt;
  return Theme::toneColor(tone);
}

QLabel* selectableNoticeText(const std::string& text, const QFont& font, QWidget* parent) {
  auto* label = new PlainLabel(QString::fromStdString(text), parent);
  label->setFont(font);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return label;
}

}  // namespace

InlineNotice::InlineNotice(const char* systemImage, Theme::Tone tone, const std::string& title,
                           const std::optional<std::string>& detail, QWidget* actions, QWidget* parent)
    : TintedPanel(noticeTint(tone), 12, parent),
      symbolColor_(tone == Theme::Tone::neutral ? Theme::secondaryText() : Theme::toneColor(tone)) {
  setObjectName(QStringLiteral("inline-notice"));
  auto* row = new QHBoxLayout();
  row->setSpacing(12);
  content()->addLayout(row);

  auto* symbol = new PlainLabel(this);
  symbol->setObjectName(QStringLiteral("inline-notice-symbol"));
  symbol->setFixedWidth(18);
  symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  symbol->setPixmap(Theme::tintedSymbol(systemImage, symbolColor_, 16));
  row->addWidget(symbol, 0, Qt::AlignTop);

  auto* texts = new QVBoxLayout();
  texts->setSpacing(4);
  QFont titleFont = Theme::calloutFont();
  titleFont.setWeight(QFont::DemiBold);
  title_ = selectableNoticeText(title, titleFont, this);
  title_->setObjectName(QStringLiteral("inline-notice-title"));
  texts->addWidget(wrapsVertically(title_, this));
  if (detail) {
    detail_ = selectableNoticeText(*detail, Theme::calloutFont(), this);
    detail_->setObjectName(QStringLiteral("inline-notice-detail"));
    detail_->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    texts->addWidget(wrapsVertically(detail_, this));
  }
  if (actions) texts->addWidget(actions, 0, Qt::AlignLeft);
  row->addLayout(texts, 1);
}

}  // namespace tw
