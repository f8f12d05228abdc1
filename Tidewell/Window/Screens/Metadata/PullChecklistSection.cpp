#include "Tidewell/Window/Screens/Metadata/PullChecklistSection.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/ToggleStyles.hpp"
#include "Tidewell/Window/Screens/Metadata/PullFonts.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

namespace {

QLabel* secondaryLabel(const std::string& text, const QFont& font, QWidget* parent) {
  auto* label = new PlainLabel(QString::fromStdString(text), parent);
  label->setWordWrap(true);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  return label;
}

}  // namespace

std::vector<int> PullChecklistSection::skeletonBarWidths() {
  std::vector<int> widths;
  for (int i = 0; i < 4; ++i) widths.push_back(120 + 24 * ((3 * i) % 4));
  return widths;
}

PullChecklistSection::PullChecklistSection(const std::string& key, const std::string& legend,
                                           Binding<std::set<std::string>> selection,
                                           std::optional<std::string> footnote, std::optional<std::string> emptyText,
                                           QWidget* parent)
    : QWidget(parent), key_(key), legend_(legend), selection_(std::move(selection)), emptyText_(std::move(emptyText)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  auto* heading = new PlainLabel(QString::fromStdString(legend), this);
  QFont font = Theme::calloutFont();
  font.setWeight(QFont::DemiBold);
  heading->setFont(font);
  header->addWidget(heading);
  all_ = new QPushButton(QString::fromStdString(localized("All")), this);
  all_->setObjectName(QString::fromStdString("pull-checklist-all-" + AXID::slug(key)));
  none_ = new QPushButton(QString::fromStdString(localized("None")), this);
  none_->setObjectName(QString::fromStdString("pull-checklist-none-" + AXID::slug(key)));
  for (QPushButton* button : {all_, none_}) {
    button->setFlat(true);
    ControlEnvironment::setControlSize(button, ControlSize::small);
    header->addWidget(button);
  }
  header->addStretch(1);
  column->addLayout(header);
  connect(all_, &QPushButton::clicked, this, [this] {
    selection_.set(std::set<std::string>(content_.items.begin(), content_.items.end()));
    refresh();
  });
  connect(none_, &QPushButton::clicked, this, [this] {
    selection_.set({});
    refresh();
  });
  rows_ = new QWidget(this);
  rowsLayout_ = new QVBoxLayout(rows_);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(6);
  column->addWidget(rows_);
  if (footnote) column->addWidget(secondaryLabel(*footnote, Theme::captionFont(), this));
  rebuild();
}

void PullChecklistSection::setContent(Content content) {
  if (built_ && content.items == content_.items && content.loading == content_.loading) {
    refresh();
    return;
  }
  content_ = std::move(content);
  rebuild();
}

void PullChecklistSection::rebuild() {
  built_ = true;
  boxes_.clear();
  while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    delete item;
  }
  all_->setEnabled(!content_.items.empty());
  none_->setEnabled(!content_.items.empty());
  if (content_.items.empty()) {
    if (content_.loading) {
      auto* placeholder = new QWidget(rows_);
      placeholder->setObjectName(QStringLiteral("pull-checklist-loading"));
      auto* lines = new QVBoxLayout(placeholder);
      lines->setContentsMargins(0, 0, 0, 0);
      lines->setSpacing(6);
      for (const int width : skeletonBarWidths()) {
        auto* row = new QWidget(placeholder);
        row->setFixedHeight(18);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(6);
        rowLayout->addWidget(makeSkeletonBadge(14, 3, row));
        rowLayout->addWidget(makeSkeletonBar(width, 9, row));
        rowLayout->addStretch(1);
        lines->addWidget(row);
      }
      std::string lower = legend_;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      applySkeletonLook(placeholder, QString::fromStdString(localized("Loading ") + lower));
      rowsLayout_->addWidget(placeholder);
    } else if (emptyText_) {
      auto* empty = secondaryLabel(*emptyText_, Theme::calloutFont(), rows_);
      empty->setObjectName(QStringLiteral("pull-checklist-empty"));
      rowsLayout_->addWidget(empty);
    }
  }
  const QFont mono = fixedPitchLike(Theme::calloutFont());
  for (const std::string& item : content_.items) {
    auto* box = new TWCheckbox(QString::fromStdString(item), rows_);
    box->setObjectName(QString::fromStdString(AXID::pullChecklistItem(key_, item)));
    box->setFont(mono);
    connect(box, &QAbstractButton::toggled, this, [this, item](bool on) {
      std::set<std::string> chosen = selection_.get();
      if (on ? chosen.insert(item).second : chosen.erase(item) > 0) selection_.set(chosen);
    });
    boxes_.emplace_back(item, box);
    rowsLayout_->addWidget(box, 0, Qt::AlignLeft);
  }
  refresh();
}

void PullChecklistSection::refresh() {
  const std::set<std::string> chosen = selection_.get();
  // The toggles' own handler then finds the selection already in that state and writes nothing.
  for (const auto& [item, box] : boxes_) box->setChecked(chosen.count(item) > 0);
}

}  // namespace tw
