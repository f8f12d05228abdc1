#include "Tidewell/Window/Screens/Deploy/SelectionSectionHeader.hpp"

#include <QHBoxLayout>
#include <QPushButton>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployText.hpp"

namespace tw {

namespace {

QPushButton* borderlessButton(const std::string& title, const std::string& name, std::function<void()> action,
                              QWidget* parent) {
  auto* button = new QPushButton(deployText(title), parent);
  button->setObjectName(deployText(name));
  button->setFlat(true);
  button->setFont(Theme::captionFont());
  button->setCursor(Qt::PointingHandCursor);
  QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] { action(); });
  return button;
}

}  // namespace

std::string SelectionSectionHeader::subsetToolTip(const std::optional<std::string>& store) {
  // Staging widens a partly ticked set to the whole set, so the marker says what will go up.
  return (store ? localized("uploading a subset REPLACES the full set on ") + *store
                : localized("uploading a subset REPLACES the full set on the store")) +
         localized(", so the deploy uploads the whole set");
}

SelectionSectionHeader::SelectionSectionHeader(const std::string& key, const std::string& title,
                                               std::function<void()> onAll, std::function<void()> onNone,
                                               std::optional<std::pair<int, int>> count,
                                               std::optional<std::string> subsetStore, const std::string& allLabel,
                                               const std::string& noneLabel, QWidget* parent)
    : QWidget(parent) {
  setObjectName(deployText("deploy-select-header-" + key));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* titleLabel = new PlainLabel(deployText(title), this);
  QFont font = Theme::captionFont();
  font.setWeight(QFont::DemiBold);
  titleLabel->setFont(font);
  QPalette palette = titleLabel->palette();
  palette.setColor(QPalette::WindowText, Theme::secondaryText());
  titleLabel->setPalette(palette);
  row->addWidget(titleLabel);
  if (count) {
    count_ = new PlainLabel(this);
    count_->setObjectName(deployText("deploy-select-count-" + key));
    QFont mono = Theme::fixedPitchFont();
    if (Theme::captionFont().pointSizeF() > 0) mono.setPointSizeF(Theme::captionFont().pointSizeF());
    else mono.setPixelSize(Theme::captionFont().pixelSize());
    count_->setFont(mono);
    row->addWidget(count_);
    subset_ = new PlainLabel(deployText(localized("subset (replaces full set)")), this);
    subset_->setObjectName(deployText("deploy-select-subset-" + key));
    subset_->setFont(Theme::captionFont());
    subset_->setToolTip(plainToolTip(deployText(subsetToolTip(subsetStore))));
    QPalette orange = subset_->palette();
    orange.setColor(QPalette::WindowText, Theme::toneColor(Theme::Tone::caution));
    subset_->setPalette(orange);
    row->addWidget(subset_);
  }
  row->addWidget(borderlessButton(allLabel, "deploy-select-all-" + key, std::move(onAll), this));
  row->addWidget(borderlessButton(noneLabel, "deploy-select-none-" + key, std::move(onNone), this));
  row->addStretch(1);
  if (count) setCount(*count);
}

void SelectionSectionHeader::setCount(std::pair<int, int> count) {
  if (!count_) return;
  const auto [on, total] = count;
  const bool subset = on > 0 && on < total;
  count_->setText(deployText(std::to_string(on) + "/" + std::to_string(total)));
  QColor colour = Theme::secondaryText();
  colour.setAlphaF(0.7F);
  QPalette palette = count_->palette();
  palette.setColor(QPalette::WindowText, subset ? Theme::toneColor(Theme::Tone::caution) : colour);
  count_->setPalette(palette);
  subset_->setVisible(subset);
}

}  // namespace tw
