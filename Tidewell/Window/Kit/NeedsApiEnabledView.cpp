#include "Tidewell/Window/Kit/WebPageOpener.hpp"
#include "Tidewell/Window/Kit/NeedsApiEnabledView.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Bindings/OpenIn.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/WrapsVertically.hpp"

namespace tw {

namespace {

QColor apiTint() { return Theme::toneColor(Theme::Tone::caution); }

QFont addressFont() {
  QFont font = Theme::codeValueFont();
  font.setPixelSize(Theme::captionFont().pixelSize() + 1);
  return font;
}

// The instructions are a fixed text with **bold** spans; escaping first keeps a translation's
// own characters literal.
QString boldSpans(const std::string& text) {
  QString html = QString::fromStdString(text).toHtmlEscaped();
  static const QRegularExpression bold(QStringLiteral("\\*\\*(.+?)\\*\\*"));
  html.replace(bold, QStringLiteral("<b>\\1</b>"));
  return html;
}

QLabel* captionText(const std::string& text, const QFont& font, const QColor& colour, QWidget* parent) {
  auto* label = new PlainLabel(QString::fromStdString(text), parent);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(colour)));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return label;
}

// On failure the person can still copy the address shown above the button.
void openInBrowser(const std::string& url) { openWebPageInBackground(url); }

}  // namespace

bool NeedsApiEnabledView::opensAsPage(const std::optional<std::string>& activationUrl) {
  return activationUrl && OpenIn::isWebAddress(*activationUrl);
}

NeedsApiEnabledView::NeedsApiEnabledView(const std::optional<std::string>& activationUrl,
                                         const std::optional<std::string>& detail, QWidget* parent, OpenPage openPage)
    : TintedPanel(apiTint(), 14, parent) {
  setObjectName(QStringLiteral("gate-needs-api-enabled"));
  content()->setSpacing(12);
  if (!openPage) openPage = openInBrowser;

  QFont headlineFont = Theme::calloutFont();
  headlineFont.setWeight(QFont::DemiBold);
  auto* headlineRow = new QHBoxLayout();
  headlineRow->setSpacing(6);
  auto* symbol = new PlainLabel(this);
  symbol->setPixmap(Theme::tintedSymbol("power.circle.fill", apiTint(), 16));
  headlineRow->addWidget(symbol);
  auto* headline = new PlainLabel(QString::fromStdString(localized("AdMob API not enabled on this GCP project")), this);
  headline->setObjectName(QStringLiteral("gate-api-title"));
  headline->setFont(headlineFont);
  headlineRow->addWidget(headline, 1);
  content()->addLayout(headlineRow);

  auto* steps = new QLabel(boldSpans(localized("Visit the activation URL, click **Enable**, and wait ~1 min for Google's "
                                               "systems to propagate. Then click the panel's **refresh** button.")),
                           this);
  steps->setObjectName(QStringLiteral("gate-api-steps"));
  steps->setTextFormat(Qt::RichText);
  steps->setFont(Theme::calloutFont());
  steps->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  content()->addWidget(wrapsVertically(steps, this));

  if (activationUrl) {
    address_ = captionText(*activationUrl, addressFont(), Theme::secondaryText(), this);
    address_->setObjectName(QStringLiteral("gate-api-activation-url"));
    content()->addWidget(wrapsVertically(address_, this));
  }
  if (opensAsPage(activationUrl)) {
    enable_ = new QPushButton(QString::fromStdString(localized("Open Enable Page")), this);
    enable_->setObjectName(QStringLiteral("gate-open-enable-page"));
    Theme::styleButton(enable_, Theme::ButtonKind::primary);
    connect(enable_, &QPushButton::clicked, this, [openPage, url = *activationUrl] { openPage(url); });
    content()->addWidget(enable_, 0, Qt::AlignLeft);
  } else if (detail) {
    detail_ = captionText(*detail, Theme::captionFont(), Theme::tertiaryText(), this);
    detail_->setObjectName(QStringLiteral("gate-api-detail"));
    content()->addWidget(wrapsVertically(detail_, this));
  }
  // Height beyond what the texts need stays below them.
  content()->addStretch(1);
}

}  // namespace tw
