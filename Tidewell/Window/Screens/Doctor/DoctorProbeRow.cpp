#include "Tidewell/Window/Screens/Doctor/DoctorProbeRow.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/Controls/DisclosureChevron.hpp"
#include "Tidewell/Window/Kit/Controls/HoverRowButton.hpp"
#include "Tidewell/Window/Kit/CopyButton.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Doctor/DoctorStatusText.hpp"
#include "Tidewell/Window/Screens/Doctor/DoctorToneLook.hpp"

namespace tw {

namespace {

// Button texts show "&" literally instead of taking it as a shortcut mark.
QString escapedMnemonic(const std::string& text) {
  return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

DoctorProbeRow::DoctorProbeRow(const DoctorProbe& probe, bool open, Actions actions, QWidget* parent)
    : QWidget(parent), probe_(probe), actions_(std::move(actions)), open_(open) {
  const std::string slug = AXID::slug(probe.id);
  const auto tone = DoctorStatusText::tone(probe.status);
  const bool details = details_ = DoctorStatusText::hasDetails(probe);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  header_ = new HoverRowButton(8, this);
  header_->setObjectName(QString::fromStdString("probe-" + slug));
  header_->setEnabled(details);
  header_->setAccessibleName(QString::fromStdString(probe.label + ", " + DoctorStatusText::label(probe.status)));
  auto* line = new QHBoxLayout(header_);
  line->setContentsMargins(8, 8, 8, 8);
  line->setSpacing(12);
  auto* icon = new QLabel(header_);
  icon->setFixedWidth(20);
  icon->setPixmap(Theme::tintedSymbol(DoctorStatusText::symbol(tone), doctorRowIconColour(tone), 16));
  line->addWidget(icon);
  auto* label = new PlainLabel(QString::fromStdString(probe.label), header_);
  label->setObjectName(QStringLiteral("probe-label"));
  label->setWordWrap(true);
  QFont font = label->font();
  if (DoctorStatusText::emphasised(probe)) font.setWeight(QFont::Medium);
  label->setFont(font);
  line->addWidget(label, 1);
  if (probe.durationMs) {
    auto* duration = new PlainLabel(QString::number(*probe.durationMs) + QString::fromStdString(localized("ms")), header_);
    duration->setObjectName(QStringLiteral("probe-duration"));
    duration->setFont(Theme::captionFont());
    QPalette faint = duration->palette();
    faint.setColor(QPalette::WindowText, Theme::tertiaryText());
    duration->setPalette(faint);
    line->addWidget(duration);
  }
  line->addSpacing(8);
  line->addWidget(new StatusBadge(QString::fromStdString(DoctorStatusText::label(probe.status)), doctorKitTone(tone),
                                  std::nullopt, header_));
  auto* chevronColumn = new QWidget(header_);
  chevronColumn->setFixedWidth(12);
  if (details) {
    auto* chevronLayout = new QHBoxLayout(chevronColumn);
    chevronLayout->setContentsMargins(0, 0, 0, 0);
    chevron_ = new DisclosureChevron(open_, chevronColumn);
    chevronLayout->addWidget(chevron_);
  }
  line->addWidget(chevronColumn);
  header_->setMinimumHeight(line->sizeHint().height());
  column->addWidget(header_);
  connect(header_, &QPushButton::clicked, this, [this] { toggle(); });

  if (details && open_) {
    panel_ = buildPanel(probe_, actions_);
    column->addWidget(panel_);
  }
}

void DoctorProbeRow::toggle() {
  if (!details_) return;
  open_ = !open_;
  if (!panel_) {
    panel_ = buildPanel(probe_, actions_);
    layout()->addWidget(panel_);
  }
  panel_->setVisible(open_);
  if (chevron_) chevron_->setExpanded(open_);
}

QWidget* DoctorProbeRow::buildPanel(const DoctorProbe& probe, const Actions& actions) {
  const std::string slug = AXID::slug(probe.id);
  auto* panel = new QWidget(this);
  panel->setObjectName(QString::fromStdString("probe-panel-" + slug));
  auto* stack = new QVBoxLayout(panel);
  stack->setContentsMargins(40, 0, 12, 12);
  stack->setSpacing(8);
  if (!probe.detail.empty()) {
    auto* detail = new PlainLabel(QString::fromStdString(probe.detail), panel);
    detail->setObjectName(QStringLiteral("probe-detail"));
    detail->setWordWrap(true);
    detail->setFont(Theme::calloutFont());
    detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detail->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
    stack->addWidget(detail);
  }
  if (const auto url = DoctorStatusText::fixLink(probe)) {
    auto* link = new QPushButton(symbolIcon("arrow.up.right.square"), escapedMnemonic(*url), panel);
    link->setObjectName(QString::fromStdString("doctor-fix-link-" + slug));
    link->setFlat(true);
    link->setFont(Theme::calloutFont());
    link->setToolTip(plainToolTip(QString::fromStdString(*url)));
    link->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; color: palette(link); }"));
    connect(link, &QPushButton::clicked, panel, [open = actions.openLink, address = *url] {
      if (open) open(address);
    });
    stack->addWidget(link, 0, Qt::AlignLeft);
  }
  if (probe.fixCommand) {
    auto* box = new CommandBox(*probe.fixCommand, QString::fromStdString("doctor-fix-" + slug + "-"),
                               actions.terminalFailed, panel);
    // The buttons carry the names the page's tests and agents look for.
    box->copyButton()->setObjectName(QString::fromStdString("doctor-copy-fix-" + slug));
    box->copyButton()->setToolTip(QString::fromStdString(localized("Copy the command — it is never run automatically")));
    box->runButton()->setObjectName(QString::fromStdString("doctor-run-fix-" + slug));
    box->runButton()->setText(QString::fromStdString(localized("Run in Terminal")));
    box->runButton()->setToolTip(
        QString::fromStdString(localized("Open Terminal, show this command, and run it when you press Enter")));
    stack->addWidget(box);
  }
  if (const auto settings = DoctorStatusText::settingsLink(probe)) {
    auto* button = new QPushButton(symbolIcon("gearshape"), escapedMnemonic(settings->title), panel);
    button->setObjectName(QString::fromStdString("doctor-fix-settings-" + slug));
    Theme::styleButton(button, Theme::ButtonKind::secondary);
    connect(button, &QPushButton::clicked, panel, [open = actions.openSettings, anchor = settings->anchor] {
      if (open) open(anchor);
    });
    stack->addWidget(button, 0, Qt::AlignLeft);
  }
  return panel;
}

}  // namespace tw
