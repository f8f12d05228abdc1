#include "Tidewell/Window/Screens/Metadata/PullModalHeader.hpp"

#include <QHBoxLayout>
#include <QKeySequence>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/Controls/CloseButton.hpp"
#include "Tidewell/Window/Kit/Headings.hpp"

namespace tw {

PullModalHeader::PullModalHeader(const std::string& title, const std::string& subtitle, std::function<void()> onClose,
                                 QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(new CardTitle(title, "arrow.down.circle.fill", QColor(48, 176, 199), subtitle, this), 0, Qt::AlignTop);
  row->addStretch(1);
  row->addSpacing(8);
  auto* close = new CloseButton(std::move(onClose), QString::fromStdString(localized("Close")), this);
  // Escape belongs to the sheet's Cancel.
  close->setShortcut(QKeySequence());
  row->addWidget(close, 0, Qt::AlignTop);
}

}  // namespace tw
