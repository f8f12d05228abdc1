#include "Tidewell/Window/Screens/Questionnaires/ValidationBannerView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/TintedPanel.hpp"
#include "Tidewell/Window/Screens/Questionnaires/ValidationBannerValues.hpp"

namespace tw {

QWidget* makeValidationBanner(const QuestionnaireStateSnapshot& state,
                              const std::optional<AnswersValidationResult>& strict, const std::string& filename,
                              QWidget* parent) {
  const auto banner = ValidationBannerValues::make(state, strict, filename);
  using Kind = ValidationBannerValues::Kind;
  if (banner.kind == Kind::hidden) return nullptr;
  if (banner.kind == Kind::passed) {
    auto* passed = new InlineNotice("checkmark.circle.fill", Theme::Tone::positive,
                                    localized("Validation passed — no issues"), std::nullopt, nullptr, parent);
    passed->setObjectName("questionnaires-validation-banner");
    return passed;
  }
  const bool critical = banner.kind == Kind::critical;
  const QColor colour = Theme::toneColor(critical ? Theme::Tone::critical : Theme::Tone::caution);
  auto* panel = new TintedPanel(colour, 12, parent);
  panel->setObjectName("questionnaires-validation-banner");
  panel->setProperty("twTone", critical ? "critical" : "caution");
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  auto* symbol = new QLabel(panel);
  symbol->setPixmap(Theme::tintedSymbol(critical ? "xmark.octagon.fill" : "exclamationmark.circle.fill", colour, 16));
  symbol->setFixedWidth(18);
  symbol->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  row->addWidget(symbol, 0, Qt::AlignTop);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(4);
  QFont strong = Theme::calloutFont();
  strong.setWeight(QFont::DemiBold);
  const QString secondary = "color: " + Theme::cssColor(Theme::secondaryText());
  using Style = ValidationBannerValues::Line::Style;
  for (const auto& line : banner.lines) {
    auto* label = new PlainLabel(panel);
    label->setWordWrap(true);
    label->setObjectName("questionnaires-validation-line");
    switch (line.style) {
      case Style::failure:
        label->setText(QString::fromStdString(line.text));
        label->setFont(strong);
        label->setStyleSheet("color: " + Theme::cssColor(Theme::toneColor(Theme::Tone::critical)));
        break;
      case Style::heading:
        label->setText(QString::fromStdString(line.text));
        label->setFont(strong);
        break;
      case Style::issue:
        label->setText(QString::fromStdString(line.path + ": " + line.text));
        label->setFont(Theme::calloutFont());
        label->setStyleSheet(secondary);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        break;
      case Style::more:
        label->setText(QString::fromStdString(line.text));
        label->setFont(Theme::calloutFont());
        label->setStyleSheet(secondary);
        break;
    }
    lines->addWidget(label);
  }
  row->addLayout(lines, 1);
  panel->content()->addLayout(row);
  return panel;
}

}  // namespace tw
