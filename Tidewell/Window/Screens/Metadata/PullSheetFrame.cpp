#include "Tidewell/Window/Screens/Metadata/PullSheetFrame.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Metadata/PullModalHeader.hpp"

namespace tw {

PullSheetFrame::PullSheetFrame(const std::string& objectName, const std::string& title, const std::string& subtitle,
                               int maxScrollHeight, std::function<void()> onClose, QWidget* parent)
    : QDialog(parent), onClose_(std::move(onClose)), maxScrollHeight_(maxScrollHeight) {
  setObjectName(QString::fromStdString(objectName));
  setWindowModality(Qt::WindowModal);
  setWindowTitle(QString::fromStdString(title));
  setFixedWidth(540);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  column->addWidget(new PullModalHeader(title, subtitle, [this] { reject(); }, this));

  auto* scroll = new QScrollArea(this);
  scroll_ = scroll;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setMaximumHeight(maxScrollHeight);
  auto* content = new QWidget(scroll);
  sections_ = new QVBoxLayout(content);
  sections_->setContentsMargins(0, 0, 0, 0);
  sections_->setSpacing(16);
  scroll->setWidget(content);
  column->addWidget(scroll, 1);

  auto* footer = new QHBoxLayout;
  footer->addStretch(1);
  auto* cancel = new QPushButton(QString::fromStdString(localized("Cancel")), this);
  cancel->setObjectName(QStringLiteral("sheet-cancel"));
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  submit_ = new QPushButton(QString::fromStdString(localized("Pull selected")), this);
  submit_->setObjectName(QStringLiteral("pull-submit"));
  submit_->setDefault(true);
  Theme::styleButton(submit_, Theme::ButtonKind::primary);
  connect(submit_, &QPushButton::clicked, this, [this] {
    if (submit_->isEnabled()) submit();
  });
  footer->addWidget(cancel);
  footer->addWidget(submit_);
  column->addLayout(footer);
}

std::optional<std::vector<std::string>> PullSheetFrame::chosenInOrder(const std::vector<std::string>& list,
                                                                      const std::set<std::string>& chosen) {
  if (chosen.empty()) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& name : list)
    if (chosen.count(name)) names.push_back(name);
  return names;
}

void PullSheetFrame::showEvent(QShowEvent* event) {
  scroll_->setMinimumHeight(std::min(scroll_->widget()->sizeHint().height(), maxScrollHeight_));
  adjustSize();
  QDialog::showEvent(event);
}

void PullSheetFrame::reject() {
  if (onClose_) onClose_();
}

void PullSheetFrame::showSubmit(bool pulling, bool somethingSelected) {
  submit_->setText(QString::fromStdString(localized(pulling ? "Pulling…" : "Pull selected")));
  submit_->setEnabled(somethingSelected && !pulling);
}

}  // namespace tw
