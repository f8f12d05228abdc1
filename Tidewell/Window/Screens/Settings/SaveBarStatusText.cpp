#include "Tidewell/Window/Screens/Settings/SaveBarStatusText.hpp"

#include <QHBoxLayout>

#include "Tidewell/Window/Kit/StatusBadge.hpp"

namespace tw {

SaveBarStatusText::SaveBarStatusText(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  badge_ = new StatusBadge({}, Theme::Tone::neutral, std::nullopt, this);
  layout->addWidget(badge_);
  setVisible(false);
}

void SaveBarStatusText::display(const SaveBarStatus& status, bool dirty) {
  const auto badge = status.badge(dirty);
  const QString text = QString::fromStdString(SaveBarStatus::badgeText(badge));
  switch (badge) {
    case SaveBarStatus::Badge::saving: badge_->setContent(text, Theme::Tone::info); break;
    case SaveBarStatus::Badge::unsaved: badge_->setContent(text, Theme::Tone::caution); break;
    case SaveBarStatus::Badge::saved: badge_->setContent(text, Theme::Tone::positive, "checkmark"); break;
    case SaveBarStatus::Badge::none: break;
  }
  setVisible(badge != SaveBarStatus::Badge::none);
}

QString SaveBarStatusText::text() const { return isHidden() ? QString() : badge_->text(); }

}  // namespace tw
