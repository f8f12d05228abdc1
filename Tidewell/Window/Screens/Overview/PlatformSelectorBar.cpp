#include "Tidewell/Window/Screens/Overview/PlatformSelectorBar.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"

namespace tw {

namespace {

QString barText(const std::string& value) { return QString::fromStdString(value); }

std::string barTargetsLabel(StoreTargets targets) {
  switch (targets) {
    case StoreTargets::both: return localized("Android + iOS");
    case StoreTargets::androidOnly: return localized("Android only");
    case StoreTargets::iosOnly: return localized("iOS only");
  }
  return {};
}

std::string barLowered(std::string value) {
  std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return value;
}

}  // namespace

PlatformSelectorBar::PlatformSelectorBar(Select select, QWidget* parent) : QWidget(parent), select_(std::move(select)) {
  setObjectName(QStringLiteral("platform-selector"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(20, 6, 20, 6);
  row->setSpacing(12);
  auto* title = new PlainLabel(barText(localized("Platform")), this);
  title->setForegroundRole(QPalette::PlaceholderText);
  row->addWidget(title);
  auto* track = new QWidget(this);
  track->setObjectName(QStringLiteral("platform-track"));
  track->setStyleSheet(QStringLiteral("#platform-track { background: rgba(127,127,127,0.12); border-radius: 8px; }"));
  auto* segments = new QHBoxLayout(track);
  segments->setContentsMargins(2, 2, 2, 2);
  segments->setSpacing(0);
  for (const Platform platform : {Platform::android, Platform::ios}) {
    QToolButton** button = platform == Platform::ios ? &ios_ : &android_;
    const bool ios = platform == Platform::ios;
    auto* segment = new QToolButton(track);
    segment->setObjectName(ios ? QStringLiteral("platform-ios") : QStringLiteral("platform-android"));
    segment->setText(ios ? QStringLiteral("iOS") : QStringLiteral("Android"));
    segment->setIcon(symbolIcon(ios ? "apple.logo" : "smartphone"));
    segment->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    segment->setCheckable(true);
    segment->setAutoRaise(true);
    connect(segment, &QToolButton::clicked, this, [this, segment, platform] {
      segment->setChecked(segment->property("selected").toBool());  // the host decides
      if (!segment->property("selected").toBool() && select_) select_(platform);
    });
    segments->addWidget(segment);
    *button = segment;
  }
  row->addWidget(track);
  row->addStretch(1);
  hint_ = new PlainLabel(this);
  hint_->setObjectName(QStringLiteral("platform-hint"));
  hint_->setForegroundRole(QPalette::PlaceholderText);
  row->addWidget(hint_);
}

std::pair<std::string, std::string> PlatformSelectorBar::hint(const AppSummary& app, StoreTargets targets) {
  if (targets != StoreTargets::both) {
    return {localized("ships to: ") + barLowered(barTargetsLabel(targets)), localized("Change this in Overview → Project → ships to")};
  }
  const std::string help = localized("Platform folders in this project");
  if (app.platforms.empty()) return {localized("no native platforms"), help};
  std::string joined;
  for (Platform platform : app.platforms) {
    if (!joined.empty()) joined += " + ";
    joined += std::string(toString(platform));
  }
  return {localized("available: ") + joined, help};
}

void PlatformSelectorBar::present(const AppSummary& app, StoreTargets targets, Platform selected) {
  showSegment(android_, Platform::android, app, targets, selected);
  showSegment(ios_, Platform::ios, app, targets, selected);
  const auto [hintText, help] = hint(app, targets);
  hint_->setText(barText(hintText));
  hint_->setToolTip(plainToolTip(help));
}

void PlatformSelectorBar::showSegment(QToolButton* segment, Platform platform, const AppSummary& app,
                                      StoreTargets targets, Platform selected) {
  const bool present = std::find(app.platforms.begin(), app.platforms.end(), platform) != app.platforms.end();
  const bool isSelected = platform == selected;
  const bool ios = platform == Platform::ios;
  segment->setVisible(storeTargetsInclude(targets, platform) || isSelected);
  segment->setEnabled(present);
  segment->setProperty("selected", isSelected);
  segment->setChecked(isSelected);
  segment->setAccessibleName(barText(std::string(toString(platform)) + localized(" platform")));
  segment->setAccessibleDescription(present ? QString() : barText(localized("not present")));
  if (present) {
    segment->setToolTip(plainToolTip(localized("Switch every tab to ") + std::string(toString(platform))));
  } else {
    segment->setToolTip(plainToolTip(
        ios ? localized("No ios/ folder in this project — Overview → Ship to iOS… adds it")
            : localized("No android/ folder in this project — run `flutter create --platforms=android .` in the project folder")));
  }
  const QColor tint = isSelected ? (ios ? QColor(0, 122, 255) : QColor(52, 199, 89)) : palette().color(QPalette::PlaceholderText);
  QFont font = segment->font();
  font.setWeight(isSelected ? QFont::DemiBold : QFont::Normal);
  segment->setFont(font);
  segment->setStyleSheet(
      QStringLiteral("QToolButton { color: %1; padding: 5px 12px; border-radius: 6px; border: none; %2 }")
          .arg(Theme::cssColor(present ? tint : QColor(tint.red(), tint.green(), tint.blue(), 102)),
               isSelected ? QStringLiteral("background: palette(base); border: 0.5px solid rgba(0,0,0,0.13);")
                          : QStringLiteral("background: transparent;")));
}

}  // namespace tw
