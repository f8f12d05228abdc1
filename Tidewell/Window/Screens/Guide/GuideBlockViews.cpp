#include "Tidewell/Window/Screens/Guide/GuideBlockViews.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/CopyButton.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

namespace {

QString blockQText(const std::string& value) { return QString::fromStdString(value); }

QLabel* inlineLabel(const std::string& value, const QFont& font, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::RichText);
  label->setText(guideInlineHTML(value));
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(colour)));
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setOpenExternalLinks(false);
  return label;
}

QColor blockProse(const QWidget* widget) {
  QColor colour = widget->palette().color(QPalette::WindowText);
  colour.setAlphaF(0.88f);
  return colour;
}

QFont blockFont(const QFont& base, int pixels, QFont::Weight weight) {
  QFont font = base;
  font.setPixelSize(pixels);
  font.setWeight(weight);
  return font;
}

// The block with its space above it.
QWidget* blockSpaced(QWidget* block, int above, int leadingInset, QWidget* parent) {
  auto* holder = new QWidget(parent);
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(leadingInset, above, 0, 0);
  layout->setSpacing(0);
  block->setParent(holder);
  layout->addWidget(block);
  return holder;
}

QWidget* listView(const GuideBlock& block, QWidget* parent) {
  auto* list = new QWidget(parent);
  list->setObjectName(QStringLiteral("guide-list"));
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(7);
  const QFont body = blockFont(QApplication::font(), 13, QFont::Normal);
  for (std::size_t i = 0; i < block.items.size(); ++i) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    const std::string marker = block.kind == GuideBlock::Kind::ordered ? std::to_string(i + 1) + "." : "•";
    auto* mark = new PlainLabel(blockQText(marker), list);
    mark->setObjectName(QStringLiteral("guide-list-marker"));
    mark->setFont(body);
    mark->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
    mark->setMinimumWidth(14);
    mark->setAlignment(Qt::AlignRight | Qt::AlignTop);
    row->addWidget(mark, 0, Qt::AlignTop);
    row->addWidget(inlineLabel(block.items[i], body, blockProse(list), list), 1);
    rows->addLayout(row);
  }
  return list;
}

QWidget* actionView(const GuideBlock& block, QWidget* parent) {
  auto* box = new QFrame(parent);
  box->setObjectName(QStringLiteral("guide-action"));
  QColor fill = parent->palette().color(QPalette::Highlight);
  fill.setAlphaF(0.08f);
  box->setStyleSheet(QStringLiteral("QFrame#guide-action { background: %1; border-radius: 8px; }").arg(Theme::cssColor(fill)));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(12);
  auto* step = new QLabel(box);
  step->setObjectName(QStringLiteral("guide-action-label"));
  const QColor tint = parent->palette().color(QPalette::Highlight);
  auto* stepRow = new QHBoxLayout();
  stepRow->setSpacing(4);
  step->setPixmap(Theme::tintedSymbol("hand.point.right.fill", tint, 12));
  stepRow->addWidget(step);
  auto* stepText = new PlainLabel(blockQText(localized("Your step")), box);
  stepText->setFont(blockFont(Theme::calloutFont(), Theme::calloutFont().pixelSize(), QFont::DemiBold));
  stepText->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(tint)));
  stepText->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  stepRow->addWidget(stepText);
  row->addLayout(stepRow);
  row->addWidget(inlineLabel(block.text, blockFont(QApplication::font(), 13, QFont::Medium),
                             box->palette().color(QPalette::WindowText), box),
                 1);
  return box;
}

// A side note with a separator-coloured bar along its leading edge.
class MinorNote final : public QWidget {
 public:
  MinorNote(const std::string& value, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("guide-minor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 0, 0, 0);
    layout->addWidget(inlineLabel(value, Theme::calloutFont(), Theme::secondaryText(), this));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, 2, height()), Theme::hairline());
  }
};

QWidget* codeView(const GuideBlock& block, const GuideRunCommand& run, const GuideRunFailure& failure, QWidget* parent) {
  auto* box = new CommandBox(
      block.text, QStringLiteral("guide-"), [failure](const std::string& detail) { if (failure) failure(detail); },
      parent, run);
  const QString hash = blockQText(AXID::stableHash(block.text));
  box->runButton()->setObjectName(QStringLiteral("guide-run-") + hash);
  box->copyButton()->setObjectName(QStringLiteral("guide-copy-") + hash);
  return box;
}

}  // namespace

QString guideInlineHTML(const std::string& value) {
  QString html;
  for (const GuideInlineSegment& segment : GuideMarkdown::inlineSegments(value)) {
    if (segment.text.empty()) continue;
    const QString escaped = blockQText(segment.text).toHtmlEscaped();
    if (segment.isCode) {
      html += QStringLiteral("<span style=\"font-family: '%1'; font-size: 12px;\">%2</span>")
                  .arg(Theme::fixedPitchFont().family().toHtmlEscaped(), escaped);
    } else {
      html += escaped;
    }
  }
  return html;
}

QWidget* makeGuideBlockView(const GuideBlock& block, const GuideRunCommand& run, const GuideRunFailure& failure,
                            QWidget* parent) {
  using Kind = GuideBlock::Kind;
  switch (block.kind) {
    case Kind::h2: {
      auto* heading = inlineLabel(block.text, blockFont(Theme::screenTitleFont(), 20, QFont::DemiBold),
                                  parent->palette().color(QPalette::WindowText), parent);
      heading->setObjectName(QStringLiteral("guide-h2"));
      return blockSpaced(heading, 32, 0, parent);
    }
    case Kind::h3: {
      auto* heading = inlineLabel(block.text, blockFont(Theme::rowTitleFont(), 14, QFont::DemiBold),
                                  parent->palette().color(QPalette::WindowText), parent);
      heading->setObjectName(QStringLiteral("guide-h3"));
      return blockSpaced(heading, 18, 0, parent);
    }
    case Kind::paragraph: {
      auto* paragraph = inlineLabel(block.text, blockFont(QApplication::font(), 13, QFont::Normal), blockProse(parent), parent);
      paragraph->setObjectName(QStringLiteral("guide-paragraph"));
      return blockSpaced(paragraph, 12, 0, parent);
    }
    case Kind::unordered:
    case Kind::ordered: return blockSpaced(listView(block, parent), 12, 16, parent);
    case Kind::action: return blockSpaced(actionView(block, parent), 12, 0, parent);
    case Kind::minor: return blockSpaced(new MinorNote(block.text, parent), 8, 12, parent);
    case Kind::code: return blockSpaced(codeView(block, run, failure, parent), 12, 0, parent);
  }
  return new QWidget(parent);
}

}  // namespace tw
