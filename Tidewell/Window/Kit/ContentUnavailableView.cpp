#include "Tidewell/Window/Kit/ContentUnavailableView.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

namespace {

constexpr int symbolSide = 44;
// Long descriptions wrap at a readable measure instead of spanning a wide pane.
constexpr int textMeasure = 440;

QLabel* centredText(const QFont& font, QWidget* parent) {
  auto* label = new PlainLabel(parent);
  label->setFont(font);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setWordWrap(true);
  label->setMaximumWidth(textMeasure);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// Equal stretch on both sides centres the label at its measure and keeps its height-for-width.
QHBoxLayout* centredRow(QWidget* content) {
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  row->addWidget(content, 100);
  row->addStretch(1);
  return row;
}

}  // namespace

ContentUnavailableView::ContentUnavailableView(const char* systemImage, const std::string& title,
                                               const std::optional<std::string>& description, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("content-unavailable"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(8);
  column->addStretch(1);

  symbol_ = new PlainLabel(this);
  symbol_->setObjectName(QStringLiteral("content-unavailable-symbol"));
  symbol_->setAlignment(Qt::AlignCenter);
  column->addWidget(symbol_, 0, Qt::AlignHCenter);
  column->addSpacing(4);

  title_ = centredText(Theme::screenTitleFont(), this);
  title_->setObjectName(QStringLiteral("content-unavailable-title"));
  column->addLayout(centredRow(title_));

  description_ = centredText(Theme::calloutFont(), this);
  description_->setObjectName(QStringLiteral("content-unavailable-description"));
  description_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  column->addLayout(centredRow(description_));

  actions_ = new QWidget(this);
  actions_->setObjectName(QStringLiteral("content-unavailable-actions"));
  actionLayout_ = new QHBoxLayout(actions_);
  actionLayout_->setContentsMargins(0, 8, 0, 0);
  actionLayout_->setSpacing(8);
  actions_->hide();
  column->addWidget(actions_, 0, Qt::AlignHCenter);
  column->addStretch(1);

  setSymbol(systemImage);
  setTitle(title);
  setDescription(description);
}

QPushButton* ContentUnavailableView::addAction(const std::string& title, const QString& objectName,
                                               std::function<void()> onPress, Theme::ButtonKind kind) {
  auto* button = new QPushButton(QString::fromStdString(title), actions_);
  button->setObjectName(objectName);
  Theme::styleButton(button, kind);
  if (onPress) connect(button, &QPushButton::clicked, button, [onPress = std::move(onPress)] { onPress(); });
  addActionWidget(button);
  return button;
}

void ContentUnavailableView::addActionWidget(QWidget* control) {
  control->setParent(actions_);
  actionLayout_->addWidget(control);
  actions_->show();
}

void ContentUnavailableView::clearActions() {
  while (QLayoutItem* item = actionLayout_->takeAt(0)) {
    if (QWidget* control = item->widget()) {
      control->hide();
      control->setObjectName(QString());
      control->deleteLater();
    }
    delete item;
  }
  actions_->hide();
}

void ContentUnavailableView::setActionSpacing(int spacing) { actionLayout_->setSpacing(spacing); }

void ContentUnavailableView::setSymbol(const char* systemImage) {
  symbol_->setPixmap(Theme::tintedSymbol(systemImage, Theme::secondaryText(), symbolSide));
}

void ContentUnavailableView::setTitle(const std::string& title) { title_->setText(QString::fromStdString(title)); }

void ContentUnavailableView::setDescription(const std::optional<std::string>& description) {
  description_->setText(description ? QString::fromStdString(*description) : QString());
  description_->setVisible(description && !description->empty());
}

}  // namespace tw
