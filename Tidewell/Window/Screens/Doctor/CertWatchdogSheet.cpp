#include "Tidewell/Window/Kit/WebPageOpener.hpp"
#include "Tidewell/Window/Screens/Doctor/CertWatchdogSheet.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "TWCore/ISODate.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWFormatters.hpp"
#include "Tidewell/Bindings/OpenIn.hpp"
#include "Tidewell/Window/Kit/Controls/CloseButton.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Doctor/CertWatchdogMonitor.hpp"

namespace tw {

namespace CertWatchdogSheetText {

std::string kindTag(const std::string& kind) {
  if (kind == "asc_api_key") return localized("ASC key");
  if (kind == "provisioning_profile") return TW_L("profile", "Short tag: provisioning profile");
  return localized("push cert");
}

std::string daysLabel(std::optional<std::int64_t> daysRemaining) {
  if (!daysRemaining) return localized("no expiry");
  if (*daysRemaining < 0) return localized("expired ") + std::to_string(-*daysRemaining) + localized("d ago");
  if (*daysRemaining == 0) return localized("expires today");
  return std::to_string(*daysRemaining) + TW_L("d", "Days remaining");
}

}  // namespace CertWatchdogSheetText

namespace {

constexpr const char* profilesURL = "https://developer.apple.com/account/resources/profiles/list";
constexpr const char* ascKeysURL = "https://appstoreconnect.apple.com/access/integrations/api";

// The developer portal's host name, as the hint and the link title show it.
std::string portalHost() {
  const std::string_view url(profilesURL);
  const auto start = url.find("//") + 2;
  return std::string(url.substr(start, url.find('/', start) - start));
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::hairline())));
  return line;
}

QLabel* styledLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
  auto* label = new PlainLabel(text, parent);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(colour)));
  return label;
}

QColor withAlpha(QColor colour, double alpha) {
  colour.setAlphaF(static_cast<float>(alpha));
  return colour;
}

QPushButton* link(const QString& title, const char* objectName, const char* url, QWidget* parent) {
  auto* button = new QPushButton(title, parent);
  button->setObjectName(QString::fromLatin1(objectName));
  button->setFlat(true);
  button->setFont(Theme::captionFont());
  button->setCursor(Qt::PointingHandCursor);
  button->setToolTip(QString::fromLatin1(url));
  button->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; color: palette(link); }"));
  // No browser: the address stays in the link's help text to copy by hand.
  QObject::connect(button, &QPushButton::clicked, button,
                   [address = std::string(url)] { openWebPageInBackground(address); });
  return button;
}

}  // namespace

CertWatchdogSheet::CertWatchdogSheet(CertWatchdogMonitor& monitor, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), monitor_(monitor), dismiss_(std::move(dismiss)) {
  setObjectName(QStringLiteral("cert-watchdog-sheet"));
  setFixedWidth(620);
  auto* sheet = new QVBoxLayout(this);
  sheet->setContentsMargins(0, 0, 0, 0);
  sheet->setSpacing(0);

  auto* header = new QHBoxLayout();
  header->setContentsMargins(16, 12, 16, 12);
  header->setSpacing(10);
  auto* shield = new QLabel(this);
  shield->setPixmap(Theme::tintedSymbol("shield", Theme::toneColor(Theme::Tone::caution), 16));
  header->addWidget(shield);
  header->addWidget(styledLabel(QString::fromStdString(localized("iOS signing asset expiry")), Theme::cardTitleFont(),
                                palette().color(QPalette::WindowText), this));
  header->addStretch(1);
  age_ = styledLabel(QString(), Theme::captionFont(), Theme::secondaryText(), this);
  age_->setObjectName(QStringLiteral("cert-watchdog-age"));
  header->addWidget(age_);
  header->addWidget(new CloseButton([this] { if (dismiss_) dismiss_(); }, std::nullopt, this));
  sheet->addLayout(header);
  sheet->addWidget(divider(this));

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setMaximumHeight(460);
  auto* content = new QWidget(scroll);
  list_ = new QVBoxLayout(content);
  list_->setContentsMargins(16, 16, 16, 16);
  list_->setSpacing(14);
  scroll->setWidget(content);
  sheet->addWidget(scroll);
  sheet->addWidget(divider(this));

  auto* footer = new QHBoxLayout();
  footer->setContentsMargins(16, 10, 16, 10);
  recheck_ = new QPushButton(this);
  recheck_->setObjectName(QStringLiteral("cert-watchdog-recheck"));
  recheck_->setToolTip(QString::fromStdString(localized("Bypass the daily sweep cadence and rescan now")));
  Theme::styleButton(recheck_, Theme::ButtonKind::secondary);
  connect(recheck_, &QPushButton::clicked, this, [this] { monitor_.recheck(); });
  footer->addWidget(recheck_);
  auto* error = styledLabel(QString(), Theme::captionFont(), Theme::toneColor(Theme::Tone::caution), this);
  error->setObjectName(QStringLiteral("cert-watchdog-error"));
  error_ = error;
  footer->addWidget(error);
  footer->addStretch(1);
  auto* close = new QPushButton(QString::fromStdString(localized("Close")), this);
  close->setObjectName(QStringLiteral("sheet-done"));
  Theme::styleButton(close, Theme::ButtonKind::secondary);
  connect(close, &QPushButton::clicked, this, [this] { if (dismiss_) dismiss_(); });
  footer->addWidget(close);
  sheet->addLayout(footer);

  observer_ = monitor_.addObserver([this] { render(); });
  render();
}

CertWatchdogSheet::~CertWatchdogSheet() { monitor_.removeObserver(observer_); }

void CertWatchdogSheet::render() {
  const auto& state = monitor_.state();
  const auto parsed = state ? ISODate::parse(state->checkedAt) : std::nullopt;
  age_->setVisible(parsed.has_value());
  if (parsed)
    static_cast<QLabel*>(age_)->setText(QString::fromStdString(
        localized("checked ") + TWFormatters::shortAgo(*parsed, std::chrono::system_clock::now())));
  recheck_->setEnabled(!monitor_.rechecking());
  recheck_->setIcon(Theme::tintedSymbol("arrow.clockwise", palette().color(QPalette::ButtonText), 14));
  recheck_->setText(QString::fromStdString(monitor_.rechecking() ? localized("rechecking…") : localized("recheck now")));
  const auto& error = monitor_.recheckError();
  error_->setVisible(error.has_value());
  static_cast<QLabel*>(error_)->setText(QString::fromStdString(error.value_or("")));

  while (QLayoutItem* item = list_->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  std::vector<CertWatchdog::CertItem> critical, warning, tracked;
  if (state)
    for (const auto& item : state->items) {
      if (item.severity == "critical") critical.push_back(item);
      else if (item.severity == "warning") warning.push_back(item);
      else if (item.severity == "ok") tracked.push_back(item);
    }
  QWidget* content = list_->parentWidget();
  if (critical.empty() && warning.empty()) {
    auto* notice = new InlineNotice("checkmark.shield.fill", Theme::Tone::positive,
                                    localized("Nothing expires within 30 days. Daily sweep keeps this fresh."),
                                    std::nullopt, nullptr, content);
    notice->setObjectName(QStringLiteral("cert-watchdog-all-clear"));
    list_->addWidget(notice);
  }
  if (!critical.empty())
    list_->addWidget(severitySection("cert-watchdog-critical", localized("critical (≤14 days)"),
                                     Theme::toneColor(Theme::Tone::critical), critical));
  if (!warning.empty())
    list_->addWidget(severitySection("cert-watchdog-warning", localized("warning (15-30 days)"),
                                     Theme::toneColor(Theme::Tone::caution), warning));
  if (!tracked.empty())
    list_->addWidget(severitySection("cert-watchdog-tracked", localized("tracked"), Theme::secondaryText(), tracked));
  list_->addWidget(renewalHints());
}

QWidget* CertWatchdogSheet::severitySection(const char* name, const std::string& title, const QColor& tint,
                                            const std::vector<CertWatchdog::CertItem>& items) {
  QWidget* content = list_->parentWidget();
  auto* section = new QWidget(content);
  section->setObjectName(QString::fromLatin1(name));
  auto* stack = new QVBoxLayout(section);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(6);
  QFont titleFont = Theme::calloutFont();
  titleFont.setWeight(QFont::DemiBold);
  stack->addWidget(styledLabel(QString::fromStdString(title), titleFont, tint, section));
  auto* box = new QFrame(section);
  box->setObjectName(QStringLiteral("cert-rows"));
  box->setStyleSheet(QStringLiteral("QFrame#cert-rows { background: %1; border: 1px solid %2; border-radius: 4px; }")
                         .arg(Theme::cssColor(withAlpha(tint, 0.08)), Theme::cssColor(withAlpha(tint, 0.35))));
  auto* rows = new QVBoxLayout(box);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) {
      QFrame* line = divider(box);
      line->setObjectName(QStringLiteral("cert-row-divider"));
      rows->addWidget(line);
    }
    const auto& item = items[i];
    auto* row = new QWidget(box);
    row->setObjectName(QStringLiteral("cert-row"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(10, 8, 10, 8);
    line->setSpacing(10);
    line->addWidget(new StatusBadge(QString::fromStdString(CertWatchdogSheetText::kindTag(item.kind)),
                                    Theme::Tone::neutral, std::nullopt, row));
    auto* label = styledLabel(QString::fromStdString(item.label), Theme::calloutFont(),
                              palette().color(QPalette::WindowText), row);
    label->setObjectName(QStringLiteral("cert-row-label"));
    label->setToolTip(plainToolTip(QString::fromStdString(item.path.value_or(item.label))));
    label->setMinimumWidth(40);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setText(label->fontMetrics().elidedText(QString::fromStdString(item.label), Qt::ElideMiddle, 380));
    line->addWidget(label, 1);
    auto* days = styledLabel(QString::fromStdString(CertWatchdogSheetText::daysLabel(item.daysRemaining)),
                             Theme::calloutFont(), Theme::secondaryText(), row);
    days->setObjectName(QStringLiteral("cert-row-days"));
    line->addWidget(days);
    rows->addWidget(row);
  }
  stack->addWidget(box);
  return section;
}

QWidget* CertWatchdogSheet::renewalHints() {
  QWidget* content = list_->parentWidget();
  auto* box = new QFrame(content);
  box->setObjectName(QStringLiteral("cert-renewal-hints"));
  box->setStyleSheet(QStringLiteral("QFrame#cert-renewal-hints { border: 1px solid %1; border-radius: 4px; }")
                         .arg(Theme::cssColor(Theme::hairline())));
  auto* stack = new QVBoxLayout(box);
  stack->setContentsMargins(10, 10, 10, 10);
  stack->setSpacing(8);
  QFont heading = Theme::calloutFont();
  heading.setWeight(QFont::DemiBold);
  stack->addWidget(styledLabel(QString::fromStdString(localized("Renewal")), heading, Theme::secondaryText(), box));
  // Fixed texts with one bold lead-in; nothing from outside goes into them.
  auto hint = [box](const std::string& lead, const std::string& rest) {
    auto* label = new QLabel(box);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setFont(Theme::calloutFont());
    QString body = QString::fromStdString(rest).toHtmlEscaped();
    body.replace(QStringLiteral("`fastlane match`"), QStringLiteral("<code>fastlane match</code>"));
    label->setText(QStringLiteral("<b>%1</b>%2").arg(QString::fromStdString(lead).toHtmlEscaped(), body));
    return label;
  };
  stack->addWidget(hint(localized("Provisioning profile: "),
                        localized("re-download from ") + portalHost() +
                            localized(" → Profiles, or run `fastlane match` if you use it. Drag the new "
                                      ".mobileprovision into Xcode on your Mac build host (it lands in "
                                      "~/Library/Developer/Xcode/UserData) and click “recheck now”.")));
  stack->addWidget(link(QString::fromStdString(portalHost() + localized(" → Profiles")),
                        "cert-watchdog-profiles-link", profilesURL, box),
                   0, Qt::AlignLeft);
  stack->addWidget(hint(localized("ASC API key: "),
                        localized("Apple ASC API keys don't auto-expire, so no action is required unless one was "
                                  "revoked. Mint a new key at App Store Connect → Users and Access → Integrations.")));
  stack->addWidget(link(QString::fromStdString(localized("App Store Connect → Integrations")),
                        "cert-watchdog-asc-keys-link", ascKeysURL, box),
                   0, Qt::AlignLeft);
  return box;
}

}  // namespace tw
