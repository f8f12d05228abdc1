#include "Tidewell/Window/Screens/Questionnaires/SectionCardView.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "TWDomain/Questionnaires/SectionGuide.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/TintedPanel.hpp"
#include "Tidewell/Window/Screens/Questionnaires/QuestionnairesTabModel.hpp"

namespace tw {

namespace {

struct SectionLook {
  const char* id;
  const char* symbol;
  QColor tint;
};

const std::vector<SectionLook>& sectionLooks() {
  static const std::vector<SectionLook> looks{
      {"data_safety", "lock.shield.fill", QColor(0, 122, 255)},
      {"content_rating", "star.circle.fill", QColor(255, 149, 0)},
      {"target_audience", "person.2.fill", QColor(48, 176, 199)},
      {"ads", "megaphone.fill", QColor(52, 199, 89)},
      {"app_access", "key.fill", QColor(88, 86, 214)},
      {"government_apps", "building.columns.fill", QColor(162, 132, 94)},
      {"financial_features", "creditcard.fill", QColor(0, 199, 190)},
      {"health", "heart.fill", QColor(255, 45, 85)},
      {"publishing", "globe", QColor(175, 82, 222)},
      {"privacy_labels", "hand.raised.fill", QColor(0, 122, 255)},
      {"content_rights", "doc.text.fill", QColor(255, 149, 0)},
      {"age_rating", "person.crop.circle.badge.checkmark", QColor(48, 176, 199)},
      {"export_compliance", "lock.fill", QColor(88, 86, 214)},
  };
  return looks;
}

Theme::Tone cardBadgeTone(const std::string& status) {
  if (status == "submitted") return Theme::Tone::positive;
  if (status == "drafting") return Theme::Tone::caution;
  if (status == "ready") return Theme::Tone::info;
  return Theme::Tone::neutral;
}

QPushButton* cardButton(const QString& text, const char* symbol, const std::string& objectName, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setIcon(symbolIcon(symbol));
  button->setObjectName(QString::fromStdString(objectName));
  Theme::styleButton(button, Theme::ButtonKind::secondary);
  return button;
}

// The card's header: a flat button over the icon, the texts, the badge and the chevron.
class SectionHeaderButton final : public QAbstractButton {
 public:
  explicit SectionHeaderButton(QWidget* parent) : QAbstractButton(parent) { setAttribute(Qt::WA_Hover); }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!isEnabled() || !(underMouse() || isDown())) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(isDown() ? 0.10 : 0.05);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, fill);
  }
  QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
  QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }
};

void passClicksThrough(QWidget* widget) { widget->setAttribute(Qt::WA_TransparentForMouseEvents); }

}  // namespace

const char* sectionSystemImage(const std::string& sectionId) {
  for (const auto& look : sectionLooks()) {
    if (sectionId == look.id) return look.symbol;
  }
  return "doc.fill";
}

QColor sectionTint(const std::string& sectionId) {
  for (const auto& look : sectionLooks()) {
    if (sectionId == look.id) return look.tint;
  }
  return QColor(142, 142, 147);
}

SectionCardView::SectionCardView(QuestionnairesTabModel& model, QuestionnaireSection section,
                                 const QuestionnaireStateSnapshot& state, QWidget* parent)
    : QFrame(parent), model_(model), section_(std::move(section)) {
  values_ = SectionCardValues::make(section_.id, state);
  hasGuide_ = SectionGuide::guide(section_.id, model_.platform()) != nullptr;
  setObjectName(QString::fromStdString("questionnaires-card-" + AXID::slug(section_.id)));
  setAttribute(Qt::WA_Hover);
  setToolTip(hasGuide_ ? plainToolTip(localized("Click to see the click-by-click console guide")) : QString());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(10);
  column->addWidget(makeHeader());
  if (!values_.markers.empty()) column->addWidget(makeMarkerList());
  column->addWidget(makeActionRow());
}

QWidget* SectionCardView::makeHeader() {
  auto* header = new SectionHeaderButton(this);
  header->setObjectName(QString::fromStdString("questionnaires-section-" + AXID::slug(section_.id)));
  header->setEnabled(hasGuide_);
  header->setAccessibleName(QString::fromStdString(section_.label + " — " + values_.statusLabel));
  header->setAccessibleDescription(hasGuide_ ? QString::fromStdString(localized("Opens the click-by-click console guide"))
                                             : QString());
  QObject::connect(header, &QAbstractButton::clicked, this, [this] { openGuide(); });
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 2, 0, 2);
  row->setSpacing(10);
  auto* icon = new IconBadge(sectionSystemImage(section_.id), sectionTint(section_.id), 28, header);
  passClicksThrough(icon);
  row->addWidget(icon);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  auto* label = new PlainLabel(QString::fromStdString(section_.label), header);
  label->setFont(Theme::rowTitleFont());
  auto* blurb = new PlainLabel(QString::fromStdString(section_.blurb), header);
  blurb->setFont(Theme::calloutFont());
  blurb->setStyleSheet("color: " + Theme::cssColor(Theme::secondaryText()));
  for (auto* text : {label, blurb}) {
    passClicksThrough(text);
    texts->addWidget(text);
  }
  row->addLayout(texts, 1);
  row->addSpacing(8);
  auto* badge = new StatusBadge(QString::fromStdString(values_.statusLabel), cardBadgeTone(values_.status),
                                values_.submitted ? std::optional<std::string>("checkmark") : std::nullopt, header);
  badge->setObjectName(QString::fromStdString("questionnaires-status-" + AXID::slug(section_.id)));
  if (values_.inferredSource) badge->setToolTip(plainToolTip(SectionCardValues::inferredHelp(*values_.inferredSource)));
  row->addWidget(badge);
  if (hasGuide_) {
    auto* chevron = new QLabel(header);
    chevron->setPixmap(Theme::tintedSymbol("chevron.right", Theme::tertiaryText(), 10));
    passClicksThrough(chevron);
    row->addWidget(chevron);
  }
  return header;
}

QWidget* SectionCardView::makeMarkerList() {
  const QColor orange(255, 149, 0);
  auto* panel = new TintedPanel(orange, 8, this);
  panel->setObjectName(QString::fromStdString("questionnaires-markers-" + AXID::slug(section_.id)));
  panel->content()->setSpacing(4);
  for (std::size_t i = 0; i < std::min<std::size_t>(2, values_.markers.size()); ++i) {
    const auto& marker = values_.markers[i];
    auto* line = new PlainLabel(QString::fromStdString(marker.path + ": " + marker.reason), panel);
    line->setWordWrap(true);
    line->setFont(Theme::calloutFont());
    line->setStyleSheet("color: " + Theme::cssColor(orange));
    panel->content()->addWidget(line);
  }
  if (values_.markers.size() >= 3) {
    auto* more = new PlainLabel(QString::fromStdString("+ " + std::to_string(values_.markers.size() - 2) +
                                                       localized(" more")),
                                panel);
    more->setFont(Theme::calloutFont());
    more->setStyleSheet("color: " + Theme::cssColor(orange));
    panel->content()->addWidget(more);
  }
  return panel;
}

QWidget* SectionCardView::makeActionRow() {
  auto* host = new QWidget(this);
  host->setObjectName("questionnaires-card-actions");
  auto* row = new QHBoxLayout(host);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  if (section_.feature) {
    const bool form = model_.hasSectionForm(section_);
    auto* fill = cardButton(QString::fromStdString(localized(form ? "Configure" : "AI fill")), "sparkles",
                            "questionnaires-ai-fill-section-" + AXID::slug(section_.id), host);
    fill->setEnabled(form || model_.injecting().empty());
    QObject::connect(fill, &QPushButton::clicked, this, [this] { model_.runSectionAction(section_); });
    row->addWidget(fill);
  }
  if (model_.markableSections().contains(section_.id)) {
    const bool pending = model_.submitPending().contains(section_.id);
    const bool submitted = values_.submitted;
    const char* title = pending ? "…" : submitted ? "Unmark" : "Mark submitted";
    auto* mark = cardButton(QString::fromStdString(localized(title)), submitted ? "checkmark" : "square.and.arrow.up",
                            "questionnaire-mark-submitted-" + AXID::slug(section_.id), host);
    mark->setEnabled(!pending && (submitted || values_.hasAnswer));
    mark->setAccessibleName(QString::fromStdString((submitted ? localized("Unmark ") : localized("Mark ")) +
                                                   section_.label + localized(" submitted")));
    mark->setToolTip(plainToolTip(
        localized(submitted ? "Undo submission marker (answers.json stays untouched)"
                            : "Mark this section as submitted in the console. Use after you've finished pasting.")));
    const std::string id = section_.id;
    QObject::connect(mark, &QPushButton::clicked, this, [this, id, submitted] { model_.markSubmission(id, submitted); });
    row->addWidget(mark);
  }
  row->addStretch(1);
  return host;
}

void SectionCardView::openGuide() {
  if (hasGuide_) model_.setGuideSection(section_);
}

void SectionCardView::mousePressEvent(QMouseEvent* event) {
  // A click in the action row outside its buttons is consumed there.
  if (auto* child = childAt(event->position().toPoint()); child && child->objectName() == "questionnaires-card-actions") {
    return;
  }
  if (event->button() == Qt::LeftButton) openGuide();
}

void SectionCardView::enterEvent(QEnterEvent* event) {
  hovering_ = true;
  update();
  QFrame::enterEvent(event);
}

void SectionCardView::leaveEvent(QEvent* event) {
  hovering_ = false;
  update();
  QFrame::leaveEvent(event);
}

namespace {

void paintCardBackground(QWidget* widget, bool highlighted) {
  QPainter painter(widget);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  QColor fill = Theme::cardFill();
  QColor border = Theme::hairline();
  if (highlighted) {
    fill = widget->palette().color(QPalette::WindowText);
    fill.setAlphaF(0.07);
    border = widget->palette().color(QPalette::Highlight);
    border.setAlphaF(0.5);
  }
  painter.fillPath(path, fill);
  painter.setPen(QPen(border, 1));
  painter.drawPath(path);
}

}  // namespace

void SectionCardView::paintEvent(QPaintEvent*) { paintCardBackground(this, hovering_ && hasGuide_); }

SectionCardSkeleton::SectionCardSkeleton(const QuestionnairesTabModel& model, const QuestionnaireSection& section,
                                         QWidget* parent)
    : QFrame(parent) {
  setObjectName(QString::fromStdString("questionnaires-card-skeleton-" + AXID::slug(section.id)));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(10);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 2, 0, 2);
  header->setSpacing(10);
  header->addWidget(new IconBadge(sectionSystemImage(section.id), sectionTint(section.id), 28, this));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  auto* label = new PlainLabel(QString::fromStdString(section.label), this);
  label->setFont(Theme::rowTitleFont());
  auto* blurb = new PlainLabel(QString::fromStdString(section.blurb), this);
  blurb->setFont(Theme::calloutFont());
  blurb->setStyleSheet("color: " + Theme::cssColor(Theme::secondaryText()));
  texts->addWidget(label);
  texts->addWidget(blurb);
  header->addLayout(texts, 1);
  header->addSpacing(8);
  auto* status = makeSkeletonPill(58, 18, this);
  applySkeletonLook(status, QString::fromStdString(localized("Loading ") + section.label + localized(" status")));
  header->addWidget(status);
  if (SectionGuide::guide(section.id, model.platform())) {
    auto* chevron = new QLabel(this);
    chevron->setPixmap(Theme::tintedSymbol("chevron.right", Theme::tertiaryText(), 10));
    header->addWidget(chevron);
  }
  column->addLayout(header);
  auto* actions = new QWidget(this);
  actions->setFixedHeight(22);
  applySkeletonLook(actions, QString::fromStdString(localized("Loading ") + section.label + localized(" actions")));
  auto* row = new QHBoxLayout(actions);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  if (section.feature) {
    auto* fill = makeSkeletonPill(model.hasSectionForm(section) ? 92 : 76, 22, actions);
    fill->setObjectName("questionnaires-skeleton-fill");
    row->addWidget(fill);
  }
  if (model.markableSections().contains(section.id)) {
    auto* mark = makeSkeletonPill(128, 22, actions);
    mark->setObjectName("questionnaires-skeleton-mark");
    row->addWidget(mark);
  }
  row->addStretch(1);
  column->addWidget(actions);
}

void SectionCardSkeleton::paintEvent(QPaintEvent*) { paintCardBackground(this, false); }

}  // namespace tw
