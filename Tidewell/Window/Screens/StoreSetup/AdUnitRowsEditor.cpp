#include "Tidewell/Window/Screens/StoreSetup/AdUnitRowsEditor.hpp"

#include <algorithm>

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Screens/StoreSetup/DiscardWidget.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"

namespace tw {
namespace {

QString ueQs(const std::string& text) { return QString::fromStdString(text); }
QString ueLoc(const char* english) { return ueQs(localized(english)); }

QString ueRemoveLabel(const std::string& format) { return ueLoc("Remove ") + ueQs(format) + ueLoc(" row"); }

}  // namespace

AdUnitRowsEditor::AdUnitRowsEditor(std::shared_ptr<std::vector<AdUnitRow>> rows, const std::string& hint,
                                   QWidget* parent)
    : QWidget(parent), rows_(std::move(rows)) {
  setObjectName(QStringLiteral("admob-units"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* heading = new QLabel(ueLoc("Ad units"), this);
  heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
  column->addWidget(heading);
  auto* hintLabel = new PlainLabel(ueQs(hint), this);
  hintLabel->setWordWrap(true);
  hintLabel->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  column->addWidget(hintLabel);
  list_ = new QVBoxLayout;
  list_->setSpacing(8);
  column->addLayout(list_);
  auto* add = new QPushButton(symbolIcon("plus"), ueLoc("Add ad unit"), this);
  add->setObjectName(QStringLiteral("admob-add-unit"));
  add->setFlat(true);
  connect(add, &QPushButton::clicked, this, [this] { addRow(); });
  column->addWidget(add, 0, Qt::AlignLeft);
  reload();
}

AdUnitRow* AdUnitRowsEditor::find(const std::string& id) {
  const auto found = std::find_if(rows_->begin(), rows_->end(), [&](const AdUnitRow& row) { return row.id == id; });
  return found == rows_->end() ? nullptr : &*found;
}

void AdUnitRowsEditor::reload() {
  while (auto* item = list_->takeAt(0)) {
    if (auto* widget = item->widget()) discardWidget(widget);
    delete item;
  }
  for (const auto& row : *rows_) list_->addWidget(buildRow(row));
}

void AdUnitRowsEditor::addRow() {
  rows_->push_back(AdUnitRow::make());
  list_->addWidget(buildRow(rows_->back()));
}

void AdUnitRowsEditor::removeRow(const std::string& id) {
  rows_->erase(std::remove_if(rows_->begin(), rows_->end(), [&](const AdUnitRow& row) { return row.id == id; }),
               rows_->end());
  reload();
}

QWidget* AdUnitRowsEditor::buildRow(const AdUnitRow& row) {
  const QString suffix = ueQs(AXID::stableHash(row.id));
  const std::string id = row.id;
  auto* entry = new QWidget;
  entry->setObjectName(QStringLiteral("admob-unit-") + suffix);
  auto* column = new QVBoxLayout(entry);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* line = new QHBoxLayout;
  auto* format = new QComboBox(entry);
  format->setObjectName(QStringLiteral("admob-unit-format-") + suffix);
  format->setFixedWidth(180);
  for (const auto& key : AdUnitRow::formats()) format->addItem(ueQs(key), ueQs(key));
  format->setCurrentIndex(std::max(0, format->findData(ueQs(row.format))));
  line->addWidget(format);
  auto* android = new QLineEdit(ueQs(row.android), entry);
  android->setObjectName(QStringLiteral("admob-unit-android-") + suffix);
  android->setPlaceholderText(ueLoc("android unit id ca-app-pub-…/…"));
  android->setEnabled(!row.androidReadOnly);
  if (row.androidReadOnly) {
    auto* dim = new QGraphicsOpacityEffect(android);
    dim->setOpacity(0.6);
    android->setGraphicsEffect(dim);
  }
  line->addWidget(android, 1);
  auto* ios = new QLineEdit(ueQs(row.ios), entry);
  ios->setObjectName(QStringLiteral("admob-unit-ios-") + suffix);
  ios->setPlaceholderText(ueLoc("ios unit id ca-app-pub-…/…"));
  line->addWidget(ios, 1);
  auto* remove = new QToolButton(entry);
  remove->setObjectName(QStringLiteral("admob-unit-remove-") + suffix);
  remove->setIcon(symbolIcon("minus.circle"));
  remove->setAutoRaise(true);
  remove->setToolTip(ueLoc("Remove this ad unit row"));
  remove->setAccessibleName(ueRemoveLabel(row.format));
  line->addWidget(remove);
  column->addLayout(line);
  auto* placement = new QLineEdit(ueQs(row.placement), entry);
  placement->setObjectName(QStringLiteral("admob-unit-placement-") + suffix);
  placement->setPlaceholderText(ueLoc("placement note (optional) — e.g. home screen bottom"));
  column->addWidget(placement);

  connect(format, &QComboBox::currentIndexChanged, entry, [this, id, format, remove] {
    if (auto* row = find(id)) row->format = format->currentData().toString().toStdString();
    remove->setAccessibleName(ueRemoveLabel(format->currentData().toString().toStdString()));
  });
  connect(android, &QLineEdit::textEdited, entry, [this, id](const QString& text) {
    if (auto* row = find(id)) row->android = text.toStdString();
  });
  connect(ios, &QLineEdit::textEdited, entry, [this, id](const QString& text) {
    if (auto* row = find(id)) row->ios = text.toStdString();
  });
  connect(placement, &QLineEdit::textEdited, entry, [this, id](const QString& text) {
    if (auto* row = find(id)) row->placement = text.toStdString();
  });
  connect(remove, &QToolButton::clicked, this, [this, id] { removeRow(id); });
  return entry;
}

}  // namespace tw
