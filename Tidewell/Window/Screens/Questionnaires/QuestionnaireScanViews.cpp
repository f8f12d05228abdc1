#include "Tidewell/Window/Screens/Questionnaires/QuestionnaireScanViews.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/Controls/CloseButton.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/TintedPanel.hpp"

namespace tw {

namespace {

void dropLayoutItems(QLayout* layout) {
  while (auto* item = layout->takeAt(0)) {
    if (auto* widget = item->widget()) {
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    if (auto* inner = item->layout()) dropLayoutItems(inner);
    delete item;
  }
}

QWidget* skeletonRow(QWidget* parent, int spacing, std::initializer_list<QWidget*> pieces) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  for (auto* piece : pieces) {
    piece->setParent(row);
    layout->addWidget(piece);
  }
  layout->addStretch(1);
  return row;
}

QWidget* skeletonText(int lines, int lineHeight, int spacing, double lastLine, QWidget* parent) {
  auto* host = new QWidget(parent);
  auto* column = new QVBoxLayout(host);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  for (int i = 0; i < std::max(lines, 1); ++i) {
    const bool last = i == std::max(lines, 1) - 1;
    const int width = last ? static_cast<int>(420 * lastLine) : (i % 2 == 0 ? 420 : 395);
    column->addWidget(makeSkeletonBar(width, lineHeight, host));
  }
  return host;
}

}  // namespace

QWidget* makeCategoryRow(const DetectedCategory& category, QWidget* parent) {
  auto* panel = new TintedPanel(std::nullopt, 10, parent);
  panel->setObjectName("data-safety-category");
  panel->content()->setSpacing(4);
  auto* first = new QHBoxLayout;
  first->setSpacing(6);
  auto* name = new PlainLabel(QString::fromStdString(category.category), panel);
  QFont mono = Theme::fixedPitchFont();
  mono.setPixelSize(Theme::captionFont().pixelSize());
  mono.setWeight(QFont::Bold);
  name->setFont(mono);
  first->addWidget(name);
  struct Flag {
    bool set;
    const char* text;
    Theme::Tone tone;
  };
  for (const auto& flag : {Flag{category.collected, "collected", Theme::Tone::info},
                           Flag{category.shared, "shared", Theme::Tone::caution},
                           Flag{category.optional, "optional", Theme::Tone::neutral},
                           Flag{category.processedEphemerally, "ephemeral", Theme::Tone::neutral}}) {
    if (!flag.set) continue;
    auto* badge = new StatusBadge(QString::fromStdString(localized(flag.text)), flag.tone, std::nullopt, panel);
    badge->setObjectName("data-safety-category-flag");
    first->addWidget(badge);
  }
  first->addStretch(1);
  panel->content()->addLayout(first);
  if (!category.purposes.empty()) {
    std::string purposes;
    for (const auto& purpose : category.purposes) purposes += (purposes.empty() ? "" : ", ") + purpose;
    auto* line = new PlainLabel(QString::fromStdString(localized("purposes: ") + purposes), panel);
    line->setObjectName("data-safety-category-purposes");
    line->setFont(Theme::captionFont());
    line->setStyleSheet("color: " + Theme::cssColor(Theme::tertiaryText()));
    line->setWordWrap(true);
    panel->content()->addWidget(line);
  }
  auto* chips = new QHBoxLayout;
  chips->setSpacing(4);
  QFont chipFont = Theme::fixedPitchFont();
  chipFont.setPixelSize(Theme::captionFont().pixelSize());
  for (const auto& attribution : category.attributions) {
    auto* chip = new PlainLabel(QString::fromStdString(attribution.kind + ": " + attribution.name), panel);
    chip->setObjectName("data-safety-attribution");
    chip->setFont(chipFont);
    chip->setStyleSheet("background: rgba(128,128,128,0.18); border-radius: 3px; padding: 1px 5px;");
    chip->setToolTip(attribution.source ? plainToolTip(*attribution.source) : QString());
    chips->addWidget(chip);
  }
  chips->addStretch(1);
  panel->content()->addLayout(chips);
  return panel;
}

QWidget* makeDataSafetyScanSkeleton(QWidget* parent) {
  auto* host = new QWidget(parent);
  host->setObjectName("data-safety-skeleton");
  auto* column = new QVBoxLayout(host);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  const QString label = QString::fromStdString(localized("Scanning the project"));
  auto* text = skeletonText(3, 8, 6, 0.4, host);
  applySkeletonLook(text, label);
  column->addWidget(text);
  auto* heading = makeSkeletonBar(170, 7, host);
  applySkeletonLook(heading, label);
  column->addWidget(heading);
  for (int i = 0; i < 3; ++i) {
    auto* panel = new TintedPanel(std::nullopt, 10, host);
    panel->setObjectName("data-safety-skeleton-category");
    panel->content()->setSpacing(6);
    auto* first = i == 1 ? skeletonRow(panel, 6, {makeSkeletonBar(84 + 22 * i, 9, nullptr), makeSkeletonPill(58, 16, nullptr)})
                         : skeletonRow(panel, 6,
                                       {makeSkeletonBar(84 + 22 * i, 9, nullptr), makeSkeletonPill(58, 16, nullptr),
                                        makeSkeletonPill(44, 16, nullptr)});
    panel->content()->addWidget(first);
    panel->content()->addWidget(makeSkeletonBar(210 - 30 * i, 7, panel));
    panel->content()->addWidget(
        skeletonRow(panel, 4, {makeSkeletonBadge(14, 3, nullptr), makeSkeletonBadge(14, 3, nullptr)}));
    applySkeletonLook(panel, label);
    column->addWidget(panel);
  }
  return host;
}

QWidget* makeExportComplianceScanSkeleton(QWidget* parent) {
  auto* host = new QWidget(parent);
  host->setObjectName("export-compliance-skeleton");
  auto* column = new QVBoxLayout(host);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  column->addWidget(skeletonText(3, 8, 6, 0.5, host));
  column->addWidget(makeSkeletonBar(160, 7, host));
  column->addWidget(skeletonRow(host, 8, {makeSkeletonPill(40, 16, nullptr), makeSkeletonBar(280, 9, nullptr)}));
  column->addWidget(makeSkeletonBar(150, 7, host));
  column->addWidget(skeletonRow(host, 6, {makeSkeletonBadge(13, 3, nullptr), skeletonText(3, 8, 6, 0.7, nullptr)}));
  applySkeletonLook(host, QString::fromStdString(localized("Scanning the project")));
  return host;
}

QWidget* makeColouredNotice(const std::string& text, const QColor& colour, const char* objectName, QWidget* parent) {
  auto* panel = new TintedPanel(colour, 10, parent);
  panel->setObjectName(QString::fromLatin1(objectName));
  auto* label = new PlainLabel(QString::fromStdString(text), panel);
  label->setObjectName(QString::fromLatin1(objectName) + "-text");
  label->setWordWrap(true);
  label->setFont(Theme::calloutFont());
  label->setStyleSheet("color: " + Theme::cssColor(colour));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  panel->content()->addWidget(label);
  return panel;
}

QuestionnaireFormFrame::QuestionnaireFormFrame(std::function<void()> onClose, QWidget* parent)
    : QDialog(parent), onClose_(std::move(onClose)) {
  setModal(true);
}

void QuestionnaireFormFrame::buildFrame(const std::string& title, const std::string& subtitle, const char* symbol,
                                        QColor tint) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(18, 14, 18, 14);
  headerRow->setSpacing(8);
  headerRow->addWidget(new SheetTitleBar(title, subtitle, symbol, tint, nullptr, header), 1);
  headerRow->addWidget(new StatusBadge(QString::fromStdString(deterministicWord()), Theme::Tone::info, std::nullopt,
                                       header));
  badges_ = new QHBoxLayout;
  badges_->setSpacing(8);
  headerRow->addLayout(badges_);
  headerClose_ = new CloseButton([this] { reject(); }, std::nullopt, header);
  headerRow->addWidget(headerClose_);
  column->addWidget(header);
  auto* top = new QFrame(this);
  top->setFrameShape(QFrame::HLine);
  column->addWidget(top);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* page = new QWidget(scroll);
  body_ = new QVBoxLayout(page);
  body_->setContentsMargins(16, 16, 16, 16);
  body_->setSpacing(14);
  scroll->setWidget(page);
  column->addWidget(scroll, 1);
  auto* bottom = new QFrame(this);
  bottom->setFrameShape(QFrame::HLine);
  column->addWidget(bottom);
  auto* footer = new QWidget(this);
  footer_ = new QHBoxLayout(footer);
  footer_->setContentsMargins(18, 12, 18, 12);
  footer_->setSpacing(10);
  column->addWidget(footer);
}


void QuestionnaireFormFrame::reject() {
  if (closeLocked()) return;
  if (onClose_) onClose_();
}

void QuestionnaireFormFrame::clearBody() { dropLayoutItems(body_); }

void QuestionnaireFormFrame::clearBadges() { dropLayoutItems(badges_); }

std::string deterministicWord() {
  std::string word = localized("deterministic");
  if (!word.empty()) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
  return word;
}

QPushButton* formButton(const std::string& text, const char* symbol, const char* objectName,
                        std::optional<Theme::ButtonKind> kind, QWidget* parent) {
  auto* button = new QPushButton(QString::fromStdString(text), parent);
  if (symbol) button->setIcon(symbolIcon(symbol));
  button->setObjectName(QString::fromLatin1(objectName));
  button->setAutoDefault(false);
  if (kind) Theme::styleButton(button, *kind);
  return button;
}

}  // namespace tw
