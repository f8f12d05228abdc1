#include "Tidewell/Window/Screens/Deploy/DeployUploadPreviewView.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployText.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployUploadPreview.hpp"

namespace tw {

namespace {

QFont previewMonoCaption() {
  QFont font = Theme::fixedPitchFont();
  const QFont& caption = Theme::captionFont();
  if (caption.pointSizeF() > 0) font.setPointSizeF(caption.pointSizeF());
  else font.setPixelSize(caption.pixelSize());
  return font;
}

}  // namespace

DeployUploadPreviewView::DeployUploadPreviewView(QWidget* parent) : TintedPanel(std::nullopt, 12, parent) {
  setObjectName(QStringLiteral("deploy-upload-preview"));
  content()->setSpacing(4);
  auto* header = new PlainLabel(deployText(localized("⤴ Upload preview — what lands on Play Console")), this);
  header->setFont(Theme::rowTitleFont());
  content()->addWidget(header);
  track_ = new PlainLabel(this);
  track_->setObjectName(QStringLiteral("deploy-preview-track"));
  track_->setFont(Theme::calloutFont());
  content()->addWidget(track_);
  auto* aabRow = new QHBoxLayout;
  aabRow->setSpacing(0);
  auto* aabPrefix = new PlainLabel(deployText(localized("AAB: ")), this);
  aabPrefix->setFont(Theme::calloutFont());
  aabRow->addWidget(aabPrefix);
  aab_ = new PlainLabel(this);
  aab_->setObjectName(QStringLiteral("deploy-preview-aab"));
  aab_->setFont(Theme::calloutFont());
  aabRow->addWidget(aab_);
  aabRow->addStretch(1);
  content()->addLayout(aabRow);
  // One line per locale in one label: a few dozen short lines need no row widgets.
  locales_ = new PlainLabel(this);
  locales_->setObjectName(QStringLiteral("deploy-preview-locales"));
  locales_->setFont(previewMonoCaption());
  locales_->setForegroundRole(QPalette::PlaceholderText);
  locales_->setWordWrap(true);
  locales_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  content()->addWidget(locales_);
}

void DeployUploadPreviewView::setPreview(const DeployUploadPreview& preview) {
  track_->setText(deployText(preview.trackLine()));
  const bool aab = preview.selection.aab;
  aab_->setText(deployText(aab ? localized("rebuild + upload") : localized("not uploaded")));
  aab_->setStyleSheet(QStringLiteral("color: %1;").arg(
      Theme::cssColor(aab ? Theme::toneColor(Theme::Tone::positive) : Theme::secondaryText())));
  std::string lines;
  for (const auto& row : preview.localeRows()) lines += (lines.empty() ? "" : "\n") + row.locale + ": " + row.summary;
  locales_->setText(deployText(lines));
  locales_->setVisible(!lines.empty());
}

}  // namespace tw
