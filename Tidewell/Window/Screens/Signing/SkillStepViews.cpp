#include "Tidewell/Window/Screens/Signing/SkillStepViews.hpp"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/TintedPanel.hpp"
#include "Tidewell/Window/Screens/Signing/SigningSheetParts.hpp"

namespace tw {

using SigningSheetParts::qs;

namespace {

PlainLabel* secondaryLabel(const std::string& text, QWidget* parent) {
  auto* label = new PlainLabel(qs(text), parent);
  label->setFont(Theme::calloutFont());
  label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// Keeps a cover over its field as the field is laid out.
class CoverFollower final : public QObject {
 public:
  CoverFollower(QWidget* field, QWidget* cover) : QObject(cover), cover_(cover) { field->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize)
      cover_->setGeometry(static_cast<QWidget*>(watched)->rect().adjusted(2, 2, -2, -2));
    return false;
  }

 private:
  QWidget* cover_;
};

}  // namespace

SkillStepLook skillStepLook(SkillStepStatus status) {
  switch (status) {
    case SkillStepStatus::idle: return {"circle.dotted", Theme::Tone::neutral, "·"};
    case SkillStepStatus::running: return {"ellipsis", Theme::Tone::caution, "…"};
    case SkillStepStatus::ok: return {"checkmark", Theme::Tone::positive, "✓"};
    case SkillStepStatus::err: return {"xmark", Theme::Tone::critical, "×"};
    case SkillStepStatus::skip: return {"minus", Theme::Tone::neutral, "·"};
  }
  return {"circle.dotted", Theme::Tone::neutral, "·"};
}

Theme::Tone summaryTone(SkillRunSummary::Tone tone) {
  switch (tone) {
    case SkillRunSummary::Tone::ok: return Theme::Tone::positive;
    case SkillRunSummary::Tone::warn: return Theme::Tone::caution;
    case SkillRunSummary::Tone::err: return Theme::Tone::critical;
  }
  return Theme::Tone::neutral;
}

std::string summaryWord(SkillRunSummary::Tone tone) {
  switch (tone) {
    case SkillRunSummary::Tone::ok: return upperFirst(TW_L("done", "Signing run outcome pill"));
    case SkillRunSummary::Tone::warn: return upperFirst(TW_L("partial", "Signing run outcome pill"));
    case SkillRunSummary::Tone::err: break;
  }
  return upperFirst(TW_L("failed", "Signing step outcome"));
}

StatusBadge* makeSkillStepPill(const std::string& label, SkillStepStatus status, QWidget* parent) {
  const SkillStepLook look = skillStepLook(status);
  auto* pill = new StatusBadge(qs(label), look.tone, std::string(look.symbol), parent);
  pill->setAccessibleName(qs(std::string(look.glyph) + " " + label));
  return pill;
}

QWidget* makeSkillRunSummaryView(const SkillRunSummary& summary, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("skill-run-summary"));
  row->setAccessibleName(qs(localized("Run summary: ") + summary.text));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* badge = new StatusBadge(qs(summaryWord(summary.tone)), summaryTone(summary.tone), std::nullopt, row);
  badge->setObjectName(QStringLiteral("skill-run-summary-outcome"));
  layout->addWidget(badge, 0, Qt::AlignTop);
  auto* text = secondaryLabel(summary.text, row);
  text->setObjectName(QStringLiteral("skill-run-summary-text"));
  layout->addWidget(text, 1);
  return row;
}

QWidget* makeScaffoldFileList(const std::vector<ScaffoldFileResult>& files, bool fullyScaffolded, QWidget* parent) {
  auto* column = new QWidget(parent);
  column->setObjectName(QStringLiteral("scaffold-file-list"));
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(new PlainLabel(qs(localized("Files")), column));
  if (fullyScaffolded) {
    auto* good = new StatusBadge(qs(localized("All good")), Theme::Tone::positive, std::string("checkmark"), column);
    good->setObjectName(QStringLiteral("scaffold-all-good"));
    header->addWidget(good);
  }
  header->addStretch(1);
  layout->addLayout(header);
  auto* panel = new TintedPanel(std::nullopt, 12, column);
  panel->content()->setSpacing(6);
  for (const ScaffoldFileResult& file : files) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    Theme::Tone tone = Theme::Tone::positive;
    if (file.status == ScaffoldFileStatus::unchanged) tone = Theme::Tone::neutral;
    if (file.status == ScaffoldFileStatus::conflict) tone = Theme::Tone::caution;
    if (file.status == ScaffoldFileStatus::skipped) tone = Theme::Tone::critical;
    auto* badge = new StatusBadge(qs(upperFirst(scaffoldStatusLabel(file.status))), tone, std::nullopt, panel);
    badge->setObjectName(qs("scaffold-file-status-" + file.relPath));
    auto* badgeBox = new QWidget(panel);
    badgeBox->setMinimumWidth(84);
    auto* badgeLayout = new QHBoxLayout(badgeBox);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addWidget(badge);
    badgeLayout->addStretch(1);
    row->addWidget(badgeBox, 0, Qt::AlignTop);
    auto* path = new PlainLabel(qs(file.relPath), panel);
    QFont mono = Theme::fixedPitchFont();
    mono.setPointSizeF(Theme::calloutFont().pointSizeF());
    path->setFont(mono);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(path, 0, Qt::AlignTop);
    if (file.reason) {
      auto* reason = secondaryLabel("— " + *file.reason, panel);
      reason->setObjectName(qs("scaffold-file-reason-" + file.relPath));
      row->addWidget(reason, 1);
    } else {
      row->addStretch(1);
    }
    panel->content()->addLayout(row);
  }
  layout->addWidget(panel);
  return column;
}

std::string scaffoldConflictSentence(int count) {
  return std::to_string(count) +
         (count == 1 ? localized(" file on disk differs from the template. Tick the box and click Apply again to overwrite.")
                     : localized(" files on disk differ from the template. Tick the box and click Apply again to overwrite."));
}

InlineNotice* makeScaffoldConflictBanner(int count, bool force, std::function<void(bool)> setForce, QWidget* parent) {
  auto* actions = new QWidget;
  auto* layout = new QVBoxLayout(actions);
  layout->setContentsMargins(0, 2, 0, 0);
  auto* box = new QCheckBox(qs(localized("Force overwrite all")), actions);
  box->setObjectName(QStringLiteral("scaffold-force-overwrite"));
  box->setChecked(force);
  QObject::connect(box, &QCheckBox::toggled, box, [setForce = std::move(setForce)](bool checked) { setForce(checked); });
  layout->addWidget(box);
  auto* notice = new InlineNotice("exclamationmark.triangle.fill", Theme::Tone::caution, scaffoldConflictSentence(count),
                                  std::nullopt, actions, parent);
  notice->setObjectName(QStringLiteral("scaffold-conflict-banner"));
  return notice;
}

StatusBadge* makeDeterministicBadge(QWidget* parent) {
  auto* badge = new StatusBadge(qs(upperFirst(localized("deterministic"))), Theme::Tone::info, std::nullopt, parent);
  badge->setObjectName(QStringLiteral("signing-deterministic-badge"));
  return badge;
}

InlineNotice* makeStepErrorNotice(const std::string& title, QWidget* parent) {
  return new InlineNotice("exclamationmark.octagon.fill", Theme::Tone::critical, title, std::nullopt, nullptr, parent);
}

QWidget* makePrefillPlaceholder(int width, QWidget* field) {
  auto* cover = new QWidget(field);
  cover->setObjectName(QStringLiteral("prefill-placeholder"));
  cover->setAttribute(Qt::WA_TransparentForMouseEvents);
  cover->setAutoFillBackground(true);
  cover->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(Theme::cssColor(Theme::fieldFill())));
  auto* layout = new QHBoxLayout(cover);
  layout->setContentsMargins(7, 0, 2, 0);
  auto* bar = makeSkeletonBar(width, 9, cover);
  layout->addWidget(bar, 0, Qt::AlignVCenter);
  layout->addStretch(1);
  applySkeletonLook(cover, qs(localized("Loading prefill")));
  cover->setGeometry(field->rect().adjusted(2, 2, -2, -2));
  new CoverFollower(field, cover);
  cover->show();
  return cover;
}

}  // namespace tw
