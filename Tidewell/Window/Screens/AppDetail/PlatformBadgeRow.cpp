#include "Tidewell/Window/Screens/AppDetail/PlatformBadgeRow.hpp"

#include <QHBoxLayout>

#include <algorithm>

#include "Tidewell/Window/Kit/StatusBadge.hpp"

namespace tw {

PlatformBadgeRow::PlatformBadgeRow(const std::vector<Platform>& platforms, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("platform-badges"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  for (Platform platform : platforms) {
    const bool ios = platform == Platform::ios;
    auto* badge = new StatusBadge(ios ? QStringLiteral("iOS") : QStringLiteral("Android"),
                                  ios ? Theme::Tone::info : Theme::Tone::positive, std::nullopt, this);
    badge->setObjectName(QStringLiteral("platform-badge-") + QString::fromLatin1(ios ? "ios" : "android"));
    row->addWidget(badge);
  }
}

}  // namespace tw
