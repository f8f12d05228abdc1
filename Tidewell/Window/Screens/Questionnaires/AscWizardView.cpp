#include "Tidewell/Window/Screens/Questionnaires/AscWizardView.hpp"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/TintedPanel.hpp"
#include "Tidewell/Window/Screens/Questionnaires/QuestionnairesTabModel.hpp"

namespace tw {

namespace {

constexpr int wizardColumnWidth = 72;

QLabel* wizardText(const std::string& text, QFont font, std::optional<QColor> colour, QWidget* parent) {
  auto* label = new PlainLabel(QString::fromStdString(text), parent);
  label->setFont(font);
  label->setWordWrap(true);
  if (colour) label->setStyleSheet("color: " + Theme::cssColor(*colour));
  return label;
}

QFont withWeight(QFont font, QFont::Weight weight) {
  font.setWeight(weight);
  return font;
}

void clearWizardLayout(QLayout* layout) {
  while (auto* item = layout->takeAt(0)) {
    if (auto* widget = item->widget()) {
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    if (auto* inner = item->layout()) clearWizardLayout(inner);
    delete item;
  }
}

// A radio cell: a circle whose ring is thick in the accent colour when selected.
class RadioCell final : public QPushButton {
 public:
  explicit RadioCell(QWidget* parent) : QPushButton(parent) {
    setFixedSize(wizardColumnWidth, 28);
    setCheckable(true);
    setFlat(true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(width() / 2.0 - 9, height() / 2.0 - 9, 18, 18);
    if (isChecked()) {
      painter.setPen(QPen(QGuiApplication::palette().color(QPalette::Highlight), 5));
      painter.drawEllipse(circle.adjusted(2.5, 2.5, -2.5, -2.5));
    } else {
      QColor ring = Theme::secondaryText();
      ring.setAlphaF(0.4);
      painter.setPen(QPen(ring, 1.5));
      painter.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
    }
  }
};

}  // namespace

// ---- The wizard ----

AscWizardView::AscWizardView(QuestionnairesTabModel& model, const SectionGuide& guide, QWidget* parent)
    : QFrame(parent), model_(model), guide_(guide), buckets_(makeWizardBuckets(guide.steps)) {
  setObjectName("section-guide-wizard");
  activeNum_ = buckets_.empty() ? 1 : buckets_.front().num;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* title = wizardText(wizardTitle(guide_.title.value_or("")), withWeight(Theme::sectionTitleFont(), QFont::DemiBold),
                           std::nullopt, this);
  title->setObjectName("section-guide-wizard-title");
  title->setContentsMargins(16, 16, 16, 10);
  column->addWidget(title);
  tabs_ = new QHBoxLayout;
  tabs_->setContentsMargins(16, 0, 16, 7);
  tabs_->setSpacing(8);
  column->addLayout(tabs_);
  auto* top = new QFrame(this);
  top->setFrameShape(QFrame::HLine);
  column->addWidget(top);
  screen_ = new QVBoxLayout;
  screen_->setContentsMargins(16, 16, 16, 16);
  column->addLayout(screen_);
  auto* bottom = new QFrame(this);
  bottom->setFrameShape(QFrame::HLine);
  column->addWidget(bottom);
  navigation_ = new QHBoxLayout;
  navigation_->setContentsMargins(12, 12, 12, 12);
  column->addLayout(navigation_);
  render();
}

int AscWizardView::activeIndex() const {
  for (std::size_t i = 0; i < buckets_.size(); ++i) {
    if (buckets_[i].num == activeNum_) return static_cast<int>(i);
  }
  return 0;
}

void AscWizardView::setActiveNum(std::int64_t num) {
  if (num == activeNum_) return;
  activeNum_ = num;
  render();
}

void AscWizardView::goBack() {
  const int index = activeIndex();
  if (index >= 1) setActiveNum(buckets_[static_cast<std::size_t>(index - 1)].num);
}

void AscWizardView::goNext() {
  const auto index = static_cast<std::size_t>(activeIndex());
  if (index + 1 < buckets_.size()) setActiveNum(buckets_[index + 1].num);
}

std::string AscWizardView::stepLabel(std::int64_t num, bool active) const {
  std::string label = localized("Step ") + std::to_string(num);
  if (const auto title = guide_.stepTitles.find(static_cast<int>(num)); active && title != guide_.stepTitles.end()) {
    label += ": " + title->second;
  }
  return label;
}

void AscWizardView::render() {
  clearWizardLayout(tabs_);
  clearWizardLayout(screen_);
  clearWizardLayout(navigation_);
  const int active = activeIndex();
  const QColor accent = QGuiApplication::palette().color(QPalette::Highlight);
  for (std::size_t p = 0; p < buckets_.size(); ++p) {
    const auto num = buckets_[p].num;
    const bool isActive = num == activeNum_;
    const bool reached = active >= static_cast<int>(p);
    auto* tab = new QPushButton(this);
    tab->setObjectName(QString::fromStdString("section-guide-step-" + AXID::slug(std::to_string(num))));
    tab->setFlat(true);
    auto* inner = new QVBoxLayout(tab);
    inner->setContentsMargins(0, 3, 0, 3);
    inner->setSpacing(5);
    auto* bar = new QFrame(tab);
    bar->setObjectName("section-guide-step-bar");
    bar->setFixedHeight(3);
    QColor barColour = Theme::secondaryText();
    barColour.setAlphaF(0.25);
    bar->setStyleSheet("background: " + Theme::cssColor(reached ? accent : barColour) + "; border: none;");
    bar->setProperty("twReached", reached);
    inner->addWidget(bar);
    auto* label = wizardText(stepLabel(num, isActive),
                             withWeight(Theme::captionFont(), isActive ? QFont::Bold : QFont::Medium),
                             isActive ? std::nullopt : std::optional<QColor>(reached ? Theme::secondaryText()
                                                                                     : Theme::tertiaryText()),
                             tab);
    label->setWordWrap(false);
    label->setObjectName("section-guide-step-label");
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addWidget(label);
    tab->setMinimumHeight(inner->sizeHint().height());
    connect(tab, &QPushButton::clicked, this, [this, num] { setActiveNum(num); });
    tabs_->addWidget(tab, 1);
  }
  for (const auto& bucket : buckets_) {
    if (bucket.num == activeNum_) {
      screen_->addWidget(makeScreen(bucket));
      break;
    }
  }
  navigation_->addStretch(1);
  if (active >= 1) {
    auto* back = new QPushButton(QString::fromStdString(localized("Back")), this);
    back->setObjectName("section-guide-back");
    connect(back, &QPushButton::clicked, this, [this] { goBack(); });
    navigation_->addWidget(back);
  }
  if (active + 1 < static_cast<int>(buckets_.size())) {
    auto* next = new QPushButton(QString::fromStdString(localized("Next")), this);
    next->setObjectName("section-guide-next");
    Theme::styleButton(next, Theme::ButtonKind::primary);
    connect(next, &QPushButton::clicked, this, [this] { goNext(); });
    navigation_->addWidget(next);
  }
}

QWidget* AscWizardView::makeScreen(const WizardBucket& bucket) {
  auto* host = new QWidget(this);
  host->setObjectName("section-guide-wizard-screen");
  host->setMinimumHeight(240);
  auto* column = new QVBoxLayout(host);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  const int key = static_cast<int>(bucket.num);
  if (const auto title = guide_.stepTitles.find(key); title != guide_.stepTitles.end()) {
    column->addWidget(wizardText(title->second, Theme::rowTitleFont(), std::nullopt, host));
  }
  if (const auto intro = guide_.stepIntros.find(key); intro != guide_.stepIntros.end()) {
    auto* text = wizardText(intro->second, Theme::calloutFont(), Theme::secondaryText(), host);
    text->setObjectName("section-guide-wizard-intro");
    column->addWidget(text);
  }
  const bool anyAnswer = std::any_of(bucket.items.begin(), bucket.items.end(),
                                     [](const ParsedStepItem& item) { return !item.step->answers.empty(); });
  if (!anyAnswer) {
    auto* panel = new TintedPanel(std::nullopt, 16, host);
    panel->setObjectName("section-guide-wizard-info");
    panel->content()->setSpacing(6);
    for (const auto& item : bucket.items) {
      panel->content()->addWidget(
          wizardText(item.description.value_or(item.fieldTitle), Theme::calloutFont(), std::nullopt, panel));
    }
    column->addWidget(panel);
  } else {
    for (const auto& group : wizardSubsectionGroups(bucket.items)) {
      auto* table = new QWidget(host);
      table->setObjectName("section-guide-wizard-subsection");
      auto* tableColumn = new QVBoxLayout(table);
      tableColumn->setContentsMargins(0, 0, 0, 0);
      tableColumn->setSpacing(8);
      if (group.name) {
        auto* header = new QHBoxLayout;
        header->setSpacing(8);
        auto* symbol = new QLabel(table);
        symbol->setPixmap(Theme::tintedSymbol(wizardSubsectionSymbol(group.name),
                                              QGuiApplication::palette().color(QPalette::Highlight), 14));
        header->addWidget(symbol);
        header->addWidget(wizardText(*group.name, withWeight(Theme::calloutFont(), QFont::DemiBold), std::nullopt, table),
                          1);
        tableColumn->addLayout(header);
      }
      for (const auto& run : wizardRuns(group.items)) {
        auto* radioTable = new QFrame(table);
        radioTable->setObjectName("section-guide-wizard-table");
        radioTable->setStyleSheet("QFrame#section-guide-wizard-table { border: 1px solid " +
                                  Theme::cssColor(Theme::hairline()) + "; border-radius: 8px; }");
        auto* rows = new QVBoxLayout(radioTable);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        auto* header = new QWidget(radioTable);
        header->setObjectName("section-guide-wizard-columns");
        auto* headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(12, 8, 12, 8);
        headerRow->setSpacing(4);
        headerRow->addStretch(1);
        for (const auto& option : run.options) {
          auto* label = wizardText(option.columnLabel(), withWeight(Theme::captionFont(), QFont::DemiBold),
                                   Theme::secondaryText(), header);
          label->setWordWrap(false);
          label->setAlignment(Qt::AlignCenter);
          label->setFixedWidth(wizardColumnWidth);
          headerRow->addWidget(label);
        }
        rows->addWidget(header);
        for (std::size_t i = 0; i < run.items.size(); ++i) {
          if (i > 0) {
            auto* divider = new QFrame(radioTable);
            divider->setFrameShape(QFrame::HLine);
            rows->addWidget(divider);
          }
          rows->addWidget(new WizardRadioRow(model_, run.items[i], run.options, radioTable));
        }
        tableColumn->addWidget(radioTable);
      }
      column->addWidget(table);
    }
  }
  column->addStretch(1);
  return host;
}

void AscWizardView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  painter.fillPath(path, Theme::cardFill());
  painter.setPen(QPen(Theme::hairline(), 1));
  painter.drawPath(path);
}

// ---- A radio row ----

WizardRadioRow::WizardRadioRow(QuestionnairesTabModel& model, ParsedStepItem item, std::vector<WizardOption> options,
                               QWidget* parent)
    : QWidget(parent), model_(model), item_(std::move(item)), options_(std::move(options)) {
  setObjectName("section-guide-wizard-row");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(4);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  texts->addWidget(wizardText(item_.fieldTitle, withWeight(Theme::calloutFont(), QFont::DemiBold), std::nullopt, this));
  if (item_.description) {
    texts->addWidget(wizardText(*item_.description, Theme::calloutFont(), Theme::secondaryText(), this));
  }
  row->addLayout(texts, 1);
  const std::string path = item_.step->answers.empty() ? std::string() : item_.step->answers.front().path;
  for (std::size_t i = 0; i < options_.size(); ++i) {
    auto* cell = new RadioCell(this);
    cell->setObjectName(QString::fromStdString(AXID::sectionGuideWizardOption(path, static_cast<std::int64_t>(i))));
    cell->setAccessibleName(QString::fromStdString(item_.fieldTitle + ": " + options_[i].columnLabel()));
    cell->setGraphicsEffect(new QGraphicsOpacityEffect(cell));
    const WizardOption option = options_[i];
    connect(cell, &QPushButton::clicked, this, [this, option] { choose(option); });
    cells_.push_back(cell);
    row->addWidget(cell, 0, Qt::AlignTop);
  }
  lastValue_ = currentValue();
  connect(&model_, &QuestionnairesTabModel::changed, this, [this] { storedChanged(); });
  refresh();
}

std::optional<OrderedJSON> WizardRadioRow::currentValue() const {
  if (item_.step->answers.empty()) return std::nullopt;
  return model_.answerValue(item_.step->answers.front().path);
}

bool WizardRadioRow::isSelected(const WizardOption& option) const {
  if (optimistic_) return *optimistic_ == option;
  const auto value = currentValue();
  return value && *value == option.jsonValue();
}

void WizardRadioRow::choose(const WizardOption& option) {
  if (item_.step->answers.empty() || pending_) return;
  optimistic_ = option;
  pending_ = true;
  refresh();
  QPointer<WizardRadioRow> self(this);
  model_.saveAnswer(item_.step->answers.front().path, option.jsonValue(), [self](bool) {
    if (!self) return;
    self->pending_ = false;
    self->optimistic_.reset();
    self->refresh();
  });
}

void WizardRadioRow::storedChanged() {
  const auto value = currentValue();
  if (value == lastValue_) return;
  lastValue_ = value;
  if (optimistic_ && value && *value == optimistic_->jsonValue()) optimistic_.reset();
  refresh();
}

void WizardRadioRow::refresh() {
  const bool inert = item_.step->answers.empty();
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    auto* cell = cells_[i];
    cell->setChecked(isSelected(options_[i]));
    cell->setEnabled(!pending_ && !inert);
    const bool dimmed = pending_ && !(optimistic_ && *optimistic_ == options_[i]);
    static_cast<QGraphicsOpacityEffect*>(cell->graphicsEffect())->setOpacity(dimmed ? 0.5 : 1.0);
  }
}

}  // namespace tw
