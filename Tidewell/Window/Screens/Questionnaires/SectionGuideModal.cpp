#include "Tidewell/Window/Screens/Questionnaires/SectionGuideModal.hpp"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "TWDomain/Questionnaires/SectionGuide.hpp"
#include "Tidewell/Window/Kit/AskAgentButton.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/TintedPanel.hpp"
#include "Tidewell/Window/Kit/WebPageOpener.hpp"
#include "Tidewell/Window/Screens/Questionnaires/AnswerRowView.hpp"
#include "Tidewell/Window/Screens/Questionnaires/AscWizardView.hpp"
#include "Tidewell/Window/Screens/Questionnaires/GuideStepText.hpp"
#include "Tidewell/Window/Screens/Questionnaires/QuestionnairesTabModel.hpp"
#include "Tidewell/Window/Screens/Questionnaires/SectionCardView.hpp"

namespace tw {

namespace {

QLabel* guideText(const std::string& text, const QFont& font, std::optional<QColor> colour, QWidget* parent) {
  auto* label = new PlainLabel(QString::fromStdString(text), parent);
  label->setFont(font);
  label->setWordWrap(true);
  if (colour) label->setStyleSheet("color: " + Theme::cssColor(*colour));
  return label;
}

QFont weighted(QFont font, QFont::Weight weight) {
  font.setWeight(weight);
  return font;
}

QFrame* guideCard(QWidget* parent) {
  auto* card = new QFrame(parent);
  auto* column = new QVBoxLayout(card);
  column->setSpacing(8);
  Theme::applyCardLook(card, 12);
  return card;
}

QWidget* makeCautionCallout(const GuideCaution& caution, QWidget* parent) {
  const bool warn = caution.tone == "warn";
  const QColor colour = warn ? QColor(255, 149, 0) : QColor(0, 122, 255);
  auto* panel = new TintedPanel(colour, 12, parent);
  panel->setObjectName(warn ? "section-guide-caution-warn" : "section-guide-caution-info");
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  auto* symbol = new QLabel(panel);
  symbol->setPixmap(Theme::tintedSymbol(warn ? "exclamationmark.triangle.fill" : "info.circle.fill", colour, 16));
  symbol->setFixedWidth(18);
  row->addWidget(symbol, 0, Qt::AlignTop);
  row->addWidget(guideText(caution.text, Theme::calloutFont(), std::nullopt, panel), 1);
  panel->content()->addLayout(row);
  return panel;
}

QWidget* makeStepRow(QuestionnairesTabModel& model, std::optional<std::int64_t> number, const std::string& prose,
                     const GuideStep& step, QWidget* parent) {
  auto* host = new QWidget(parent);
  host->setObjectName("section-guide-step");
  auto* row = new QHBoxLayout(host);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  if (number) {
    auto* circle = new PlainLabel(QString::number(*number), host);
    circle->setObjectName("section-guide-step-number");
    circle->setAlignment(Qt::AlignCenter);
    circle->setFixedSize(24, 24);
    circle->setFont(weighted(Theme::calloutFont(), QFont::DemiBold));
    QColor fill = QGuiApplication::palette().color(QPalette::Highlight);
    fill.setAlphaF(0.14);
    circle->setStyleSheet("border-radius: 12px; background: " + Theme::cssColor(fill) + "; color: " +
                          Theme::cssColor(QGuiApplication::palette().color(QPalette::Highlight)));
    row->addWidget(circle, 0, Qt::AlignTop);
  }
  auto* column = new QVBoxLayout;
  column->setSpacing(8);
  auto* text = guideText(prose, Theme::calloutFont(), std::nullopt, host);
  text->setObjectName("section-guide-step-prose");
  column->addWidget(text);
  for (const auto& answer : step.answers) column->addWidget(new AnswerRowView(model, answer, step.renderChoice, host));
  row->addLayout(column, 1);
  return host;
}

}  // namespace

SectionGuideModal::SectionGuideModal(QuestionnairesTabModel& model, QuestionnaireSection section,
                                     std::function<void()> onClose, QWidget* parent)
    : QDialog(parent), model_(model), section_(std::move(section)), onClose_(std::move(onClose)) {
  setObjectName("section-guide");
  setModal(true);
  setFixedSize(920, 580);
  guide_ = SectionGuide::guide(section_.id, model_.platform());
  if (guide_) url_ = urlString(guide_->consoleUrl, model_.app().androidApplicationId);
  setWindowTitle(QString::fromStdString(section_.label));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(makeHeader());
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);
  column->addWidget(makeContent(), 1);
}

std::string SectionGuideModal::consoleName() const {
  return model_.platform() == Platform::ios ? "App Store Connect" : "Play Console";
}

// Escape and Close ask the presenter to close the sheet; it does not close itself.
void SectionGuideModal::reject() {
  if (onClose_) onClose_();
}

QWidget* SectionGuideModal::makeHeader() {
  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(24, 12, 24, 12);
  row->setSpacing(12);
  row->addWidget(new IconBadge(sectionSystemImage(section_.id), sectionTint(section_.id), 28, header));
  const std::string title = guide_ && guide_->title ? *guide_->title : section_.label;
  auto* label = guideText(localized("How to fill: ") + title + " \u00b7 " + consoleName(), Theme::rowTitleFont(),
                          std::nullopt, header);
  label->setObjectName("section-guide-title");
  row->addWidget(label, 1);
  auto* close = new QPushButton(QString::fromStdString(localized("Close")), header);
  close->setObjectName("sheet-done");
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, [this] { reject(); });
  row->addWidget(close);
  return header;
}

QWidget* SectionGuideModal::makeContent() {
  if (!guide_) {
    auto* host = new QWidget(this);
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(24, 24, 24, 24);
    auto* notice = new InlineNotice("book.closed", Theme::Tone::neutral,
                                    localized("No console click guide available for this section yet."), std::nullopt,
                                    nullptr, host);
    notice->setObjectName("section-guide-missing");
    column->addWidget(notice);
    column->addStretch(1);
    return host;
  }
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("section-guide-scroll");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget(scroll);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  column->addWidget(makeAgentHint(page));
  column->addWidget(makeUrlStrip(page));
  if (guide_->navigationEn) column->addWidget(makeNavigationStrip(page));
  for (const auto& caution : guide_->cautions) column->addWidget(makeCautionCallout(caution, page));
  if (guide_->stepTitles.empty()) {
    column->addWidget(makeStepList(page));
  } else {
    column->addWidget(new AscWizardView(model_, *guide_, page));
  }
  column->addStretch(1);
  scroll->setWidget(page);
  return scroll;
}

QWidget* SectionGuideModal::makeAgentHint(QWidget* parent) {
  auto* hint = new QFrame(parent);
  hint->setObjectName("section-guide-agent-hint");
  QColor fill = QGuiApplication::palette().color(QPalette::Highlight);
  fill.setAlphaF(0.08);
  hint->setStyleSheet("QFrame#section-guide-agent-hint { border-radius: 10px; background: " + Theme::cssColor(fill) +
                      "; }");
  auto* row = new QHBoxLayout(hint);
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(12);
  auto* symbol = new QLabel(hint);
  symbol->setPixmap(Theme::tintedSymbol("sparkles", QGuiApplication::palette().color(QPalette::Highlight), 16));
  row->addWidget(symbol);
  auto* text = guideText(localized("Your AI agent can answer every questionnaire and enter them in ") + consoleName() +
                             localized(" for you. The steps below are the manual way."),
                         Theme::calloutFont(), std::nullopt, hint);
  text->setObjectName("section-guide-agent-text");
  row->addWidget(text, 1);
  row->addSpacing(8);
  const SetupTask task = model_.platform() == Platform::ios ? SetupTask::iosForms : SetupTask::androidForms;
  row->addWidget(new AskAgentButton(AskAgentTarget{task, model_.app(), "section-guide", true},
                                    localized("Ask Your Agent"), hint));
  return hint;
}

QWidget* SectionGuideModal::makeUrlStrip(QWidget* parent) {
  auto* card = guideCard(parent);
  card->setObjectName("section-guide-url-strip");
  auto* column = static_cast<QVBoxLayout*>(card->layout());
  column->addWidget(guideText(localized("Where to go"), weighted(Theme::calloutFont(), QFont::DemiBold),
                              Theme::secondaryText(), card));
  auto* crumbs = new QVBoxLayout;
  crumbs->setSpacing(2);
  const QFont emphasis = weighted(QGuiApplication::font(), QFont::Medium);
  if (guide_->breadcrumbLocalized) {
    crumbs->addWidget(guideText(*guide_->breadcrumbLocalized, emphasis, std::nullopt, card));
    crumbs->addWidget(guideText(guide_->breadcrumbEn, Theme::calloutFont(), Theme::secondaryText(), card));
  } else {
    auto* crumb = guideText(guide_->breadcrumbEn, emphasis, std::nullopt, card);
    crumb->setObjectName("section-guide-breadcrumb");
    crumbs->addWidget(crumb);
  }
  column->addLayout(crumbs);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  QFont mono = Theme::fixedPitchFont();
  mono.setPixelSize(Theme::calloutFont().pixelSize());
  auto* address = guideText(url_, mono, Theme::secondaryText(), card);
  address->setObjectName("section-guide-url");
  address->setTextInteractionFlags(Qt::TextSelectableByMouse);
  row->addWidget(address, 1);
  row->addSpacing(8);
  copy_ = new QPushButton(QString::fromStdString(localized("Copy")), card);
  copy_->setObjectName("section-guide-copy-url");
  Theme::styleButton(copy_, Theme::ButtonKind::secondary);
  connect(copy_, &QPushButton::clicked, this, [this] {
    QGuiApplication::clipboard()->setText(QString::fromStdString(url_));
    copy_->setText(QString::fromStdString(localized("Copied")));
    QPointer<QPushButton> button(copy_);
    QTimer::singleShot(copiedResetMs, this, [button] {
      if (button) button->setText(QString::fromStdString(localized("Copy")));
    });
  });
  row->addWidget(copy_);
  auto* open = new QPushButton(QString::fromStdString(localized("Open")), card);
  open->setObjectName("section-guide-open-url");
  Theme::styleButton(open, Theme::ButtonKind::secondary);
  // Only an https address opens; anything else does nothing.
  connect(open, &QPushButton::clicked, this, [this] {
    if (url_.starts_with("https://")) openWebPageInBackground(url_);
  });
  row->addWidget(open);
  column->addLayout(row);
  return card;
}

QWidget* SectionGuideModal::makeNavigationStrip(QWidget* parent) {
  auto* card = guideCard(parent);
  card->setObjectName("section-guide-navigation");
  auto* column = static_cast<QVBoxLayout*>(card->layout());
  column->addWidget(guideText(localized("How to reach this form"), weighted(Theme::calloutFont(), QFont::DemiBold),
                              Theme::secondaryText(), card));
  const auto english = navigationSteps(*guide_->navigationEn);
  std::vector<std::string> translated;
  if (guide_->navigationLocalized) translated = navigationSteps(*guide_->navigationLocalized);
  const bool paired = guide_->navigationLocalized && translated.size() == english.size();
  for (std::size_t i = 0; i < english.size(); ++i) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* number = guideText(std::to_string(i + 1) + ".", Theme::calloutFont(), Theme::secondaryText(), card);
    number->setMinimumWidth(16);
    number->setAlignment(Qt::AlignRight | Qt::AlignTop);
    row->addWidget(number, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    if (paired) {
      lines->addWidget(guideText(translated[i], weighted(Theme::calloutFont(), QFont::Medium), std::nullopt, card));
      lines->addWidget(guideText(english[i], Theme::calloutFont(), Theme::secondaryText(), card));
    } else {
      auto* line = guideText(english[i], Theme::calloutFont(), std::nullopt, card);
      line->setObjectName("section-guide-navigation-line");
      lines->addWidget(line);
    }
    row->addLayout(lines, 1);
    column->addLayout(row);
  }
  return card;
}

QWidget* SectionGuideModal::makeStepList(QWidget* parent) {
  auto* host = new QWidget(parent);
  host->setObjectName("section-guide-steps");
  auto* column = new QVBoxLayout(host);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  for (const auto& row : guideStepListRows(*guide_)) {
    if (!row.group) {
      column->addWidget(makeStepRow(model_, row.num, row.step->prose, *row.step, host));
      continue;
    }
    auto* card = guideCard(host);
    card->setObjectName("section-guide-step-group");
    auto* inner = static_cast<QVBoxLayout*>(card->layout());
    inner->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new StatusBadge(QString::fromStdString(localized("Step ") + std::to_string(row.num)),
                                      Theme::Tone::info, std::nullopt, card));
    if (const auto title = guide_->stepTitles.find(static_cast<int>(row.num)); title != guide_->stepTitles.end()) {
      header->addWidget(guideText(title->second, weighted(QGuiApplication::font(), QFont::Medium), std::nullopt, card));
    }
    const std::size_t count = row.items.size();
    header->addWidget(guideText("\u00b7 " + std::to_string(count) + localized(count == 1 ? " field" : " fields"),
                                Theme::calloutFont(), Theme::secondaryText(), card));
    header->addStretch(1);
    inner->addLayout(header);
    for (const auto& [remainder, step] : row.items) inner->addWidget(makeStepRow(model_, std::nullopt, remainder, *step, card));
    column->addWidget(card);
  }
  return host;
}

}  // namespace tw
