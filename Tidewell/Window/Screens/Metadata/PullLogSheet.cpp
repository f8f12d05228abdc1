#include "Tidewell/Window/Screens/Metadata/PullLogSheet.hpp"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Screens/Metadata/PullFonts.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

PullLogSheet::PullLogSheet(const std::string& title, const std::string& text, std::function<void()> onClose,
                           QWidget* parent)
    : QDialog(parent), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("pull-log-sheet"));
  setWindowModality(Qt::WindowModal);
  setWindowTitle(QString::fromStdString(title));
  setFixedSize(680, 460);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  auto* header = new QHBoxLayout;
  auto* heading = new PlainLabel(QString::fromStdString(title), this);
  QFont titleFont = Theme::sectionTitleFont();
  titleFont.setWeight(QFont::DemiBold);
  heading->setFont(titleFont);
  header->addWidget(heading);
  header->addStretch(1);
  auto* close = new QPushButton(QString::fromStdString(localized("Close")), this);
  close->setObjectName(QStringLiteral("sheet-done"));
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, [this] { reject(); });
  header->addWidget(close);
  column->addLayout(header);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("pull-log-text"));
  text_->setReadOnly(true);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_->setFrameShape(QFrame::NoFrame);
  text_->document()->setDocumentMargin(8);
  text_->setFont(fixedPitchLike(Theme::captionFont()));
  text_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border-radius: 8px; }")
                           .arg(Theme::cssColor(Theme::panelFill())));
  text_->setPlainText(QString::fromStdString(text));
  column->addWidget(text_, 1);
}

void PullLogSheet::reject() {
  if (onClose_) onClose_();
}

}  // namespace tw
