#include "Tidewell/Window/Screens/Questionnaires/AnswerRowView.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/Controls/ToggleStyles.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/FlowLayout.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/TintedPanel.hpp"
#include "Tidewell/Window/Screens/Questionnaires/AnswerDisplay.hpp"
#include "Tidewell/Window/Screens/Questionnaires/QuestionnairesTabModel.hpp"

namespace tw {

namespace {

QFont chipFont() {
  QFont font = Theme::fixedPitchFont();
  font.setPixelSize(Theme::captionFont().pixelSize());
  return font;
}

QLabel* makeChip(const std::string& text, QWidget* parent) {
  auto* chip = new PlainLabel(QString::fromStdString(text), parent);
  chip->setFont(chipFont());
  QColor fill = parent->palette().color(QPalette::WindowText);
  fill.setAlphaF(0.07);
  chip->setStyleSheet("background: " + Theme::cssColor(fill) + "; border-radius: 4px; padding: 2px 6px;");
  return chip;
}

}  // namespace

QWidget* makeFlowChips(const std::vector<std::string>& labels, QWidget* parent) {
  auto* host = new QWidget(parent);
  host->setObjectName("section-guide-chips");
  auto* flow = new FlowLayout(4, 4, host);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const auto& label : labels) flow->addWidget(makeChip(label, host));
  return host;
}

QWidget* makeDataTypeBreakdown(const OrderedJSON::Array& items, QWidget* parent) {
  auto* host = new QWidget(parent);
  host->setObjectName("section-guide-data-types");
  auto* column = new QVBoxLayout(host);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  for (const auto& row : dataTypeRows(items)) {
    auto* card = new TintedPanel(std::nullopt, 10, host);
    card->setObjectName("section-guide-data-type");
    card->content()->setSpacing(6);
    auto* type = new PlainLabel(QString::fromStdString(row.type), card);
    QFont typeFont = Theme::fixedPitchFont();
    typeFont.setWeight(QFont::DemiBold);
    type->setFont(typeFont);
    card->content()->addWidget(type);
    if (!row.purposes.empty()) {
      auto* line = new QHBoxLayout;
      line->setSpacing(6);
      auto* tick = new PlainLabel(QString::fromStdString(localized("tick:")), card);
      tick->setFont(Theme::calloutFont());
      tick->setStyleSheet("color: " + Theme::cssColor(Theme::secondaryText()));
      line->addWidget(tick, 0, Qt::AlignTop);
      std::vector<std::string> names;
      for (const auto& purpose : row.purposes) names.push_back(purposeDisplayName(purpose));
      line->addWidget(makeFlowChips(names, card), 1);
      card->content()->addLayout(line);
    }
    auto* badges = new QWidget(card);
    auto* flow = new FlowLayout(6, 6, badges);
    flow->setContentsMargins(0, 0, 0, 0);
    struct Flag {
      std::optional<bool> value;
      const char* yes;
      Theme::Tone yesTone;
      const char* no;
      Theme::Tone noTone;
    };
    for (const auto& flag : {Flag{row.linked, "linked: yes", Theme::Tone::positive, "linked: no", Theme::Tone::neutral},
                             Flag{row.tracked, "tracked: yes", Theme::Tone::caution, "tracked: no", Theme::Tone::neutral},
                             Flag{row.shared, "shared: yes", Theme::Tone::caution, "shared: no", Theme::Tone::neutral},
                             Flag{row.ephemeral, "ephemeral: yes", Theme::Tone::positive, "ephemeral: no",
                                  Theme::Tone::neutral},
                             Flag{row.optional, "optional: yes", Theme::Tone::neutral, "optional: no", Theme::Tone::info}}) {
      if (!flag.value) continue;
      flow->addWidget(new StatusBadge(QString::fromStdString(localized(*flag.value ? flag.yes : flag.no)),
                                      *flag.value ? flag.yesTone : flag.noTone, std::nullopt, badges));
    }
    card->content()->addWidget(badges);
    column->addWidget(card);
  }
  return host;
}

AnswerRowView::AnswerRowView(QuestionnairesTabModel& model, AnswerRef answer,
                             std::optional<ChoiceRenderer> renderChoice, QWidget* parent)
    : QWidget(parent), model_(model), answer_(std::move(answer)), renderChoice_(std::move(renderChoice)) {
  const std::string slug = AXID::slug(answer_.path);
  setObjectName(QString::fromStdString("section-guide-answer-row-" + slug));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* panel = new TintedPanel(std::nullopt, 8, this);
  panel->content()->setSpacing(6);
  outer->addWidget(panel);

  auto* line = new QHBoxLayout;
  line->setSpacing(8);
  auto* leaf = makeChip(answerLeafKey(answer_.path), panel);
  leaf->setObjectName("section-guide-leaf-key");
  line->addWidget(leaf);
  badge_ = new StatusBadge(QString(), Theme::Tone::neutral, std::nullopt, panel);
  badge_->setObjectName(QString::fromStdString("section-guide-value-" + slug));
  line->addWidget(badge_);
  line->addStretch(1);

  const std::string editorId = "section-guide-answer-" + slug;
  const std::string kind = answer_.kind.value_or("");
  if (kind == "bool") {
    checkbox_ = new TWCheckbox(QString::fromStdString(localized("edit (true/false)")), panel);
    checkbox_->setObjectName(QString::fromStdString(editorId));
    connect(checkbox_, &QAbstractButton::clicked, this, [this](bool on) {
      localBool_ = on;
      edited();
    });
    line->addWidget(checkbox_);
  } else if (kind == "string") {
    field_ = new QLineEdit(panel);
    field_->setObjectName(QString::fromStdString(editorId));
    field_->setPlaceholderText(QString::fromStdString(localized("(empty)")));
    field_->setFont(Theme::fixedPitchFont());
    field_->setFixedWidth(240);
    field_->setAccessibleName(QString::fromStdString(answerLeafKey(answer_.path)));
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
      localText_ = text.toStdString();
      edited();
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] {
      if (isDirty() && !pending_) save();
    });
    line->addWidget(field_);
  } else if (kind == "enum") {
    menu_ = new QComboBox(panel);
    menu_->setObjectName(QString::fromStdString(editorId));
    menu_->setFixedWidth(160);
    connect(menu_, &QComboBox::activated, this, [this](int index) {
      localEnum_ = menu_->itemData(index).toString().toStdString();
      edited();
    });
    line->addWidget(menu_);
  }
  if (checkbox_ || field_ || menu_) {
    save_ = new QPushButton(QString::fromStdString(localized("Save")), panel);
    save_->setObjectName(QString::fromStdString("section-guide-save-" + slug));
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    line->addWidget(save_);
  }
  panel->content()->addLayout(line);
  detail_ = new QVBoxLayout;
  panel->content()->addLayout(detail_);

  lastStored_ = storedAnswer();
  seed();
  refreshDisplay();
  rebuildDetail();
  connect(&model_, &QuestionnairesTabModel::changed, this, [this] { modelChanged(); });
}

std::optional<OrderedJSON> AnswerRowView::storedAnswer() const { return model_.answerValue(answer_.path); }

std::optional<OrderedJSON> AnswerRowView::localValue() const {
  const std::string kind = answer_.kind.value_or("");
  if (kind == "bool") return OrderedJSON(localBool_);
  if (kind == "string") return OrderedJSON(localText_);
  if (kind == "enum") return OrderedJSON(localEnum_);
  return std::nullopt;
}

bool AnswerRowView::isDirty() const {
  const auto local = localValue();
  return touched_ && local && !(*local == storedAnswer().value_or(OrderedJSON(nullptr)));
}

void AnswerRowView::seed() {
  const auto stored = storedAnswer();
  if (!stored) return;
  if (const auto* text = stored->stringValue()) {
    localText_ = *text;
    localEnum_ = *text;
  } else if (const auto flag = stored->boolValue()) {
    localBool_ = *flag;
  }
}

void AnswerRowView::modelChanged() {
  const auto stored = storedAnswer();
  if (stored == lastStored_) {
    refreshDisplay();
    return;
  }
  lastStored_ = stored;
  if (!isDirty()) seed();
  refreshDisplay();
  rebuildDetail();
}

void AnswerRowView::edited() {
  touched_ = true;
  refreshDisplay();
}

void AnswerRowView::refreshDisplay() {
  const auto stored = storedAnswer();
  const bool isUnset = !stored || stored->isNull();
  badge_->setContent(QString::fromStdString(answerSummary(stored, renderChoice_)),
                     isUnset                          ? Theme::Tone::neutral
                     : containsReviewMarker(stored) ? Theme::Tone::caution
                                                      : Theme::Tone::positive);
  badge_->setToolTip(plainToolTip(answerFullText(stored)));
  if (checkbox_) checkbox_->setChecked(localBool_);
  if (field_ && field_->text().toStdString() != localText_) field_->setText(QString::fromStdString(localText_));
  if (menu_) {
    menu_->clear();
    const std::vector<std::string> options = answer_.options.value_or(std::vector<std::string>{});
    if (answer_.options && stored && stored->stringValue() &&
        std::find(options.begin(), options.end(), *stored->stringValue()) == options.end()) {
      menu_->addItem(QString::fromStdString(*stored->stringValue()), QString::fromStdString(*stored->stringValue()));
    }
    for (const auto& option : options) {
      menu_->addItem(QString::fromStdString(frequencyDisplayName(option)), QString::fromStdString(option));
    }
    menu_->setCurrentIndex(menu_->findData(QString::fromStdString(localEnum_)));
  }
  if (save_) {
    const bool dirty = isDirty();
    save_->setText(QString::fromStdString(dirty && pending_ ? "\u2026" : localized("Save")));
    save_->setEnabled(dirty && !pending_);
    if (dirty != save_->property("twKind").isValid()) {
      if (dirty) {
        Theme::styleButton(save_, Theme::ButtonKind::primary);
      } else {
        save_->setProperty("twKind", QVariant());
        save_->style()->unpolish(save_);
        save_->style()->polish(save_);
      }
    }
  }
}

void AnswerRowView::rebuildDetail() {
  while (auto* item = detail_->takeAt(0)) {
    if (auto* widget = item->widget()) {
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    delete item;
  }
  const auto stored = storedAnswer();
  const std::string leaf = answerLeafKey(answer_.path);
  if ((leaf == "data_types_collected" || leaf == "data_types") && stored && stored->arrayValue()) {
    const auto& items = *stored->arrayValue();
    if (std::any_of(items.begin(), items.end(), [](const OrderedJSON& item) { return item.objectPairs(); })) {
      detail_->addWidget(makeDataTypeBreakdown(items, this));
      return;
    }
  }
  if (const auto labels = chipLabels(stored); labels && !labels->empty()) detail_->addWidget(makeFlowChips(*labels, this));
}

void AnswerRowView::save() {
  const auto value = localValue();
  if (!value || pending_) return;
  pending_ = true;
  refreshDisplay();
  QPointer<AnswerRowView> self(this);
  model_.saveAnswer(answer_.path, *value, [self, written = *value](bool ok) {
    if (!self) return;
    self->pending_ = false;
    if (ok && self->localValue() == std::optional<OrderedJSON>(written)) self->touched_ = false;
    self->refreshDisplay();
  });
}

}  // namespace tw
