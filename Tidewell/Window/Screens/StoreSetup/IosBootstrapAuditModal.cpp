#include "Tidewell/Window/Screens/StoreSetup/IosBootstrapAuditModal.hpp"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Screens/StoreSetup/DiscardWidget.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/ConfirmDialog.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

namespace tw {
namespace {

using baField = IosBootstrapAuditModel::Field;
using baSeverity = IosBootstrapAudit::Severity;

QString baQs(const std::string& text) { return QString::fromStdString(text); }
QString baLoc(const char* english) { return baQs(localized(english)); }
QString baCapitalised(const std::string& text) {
  QString word = baQs(text);
  if (!word.isEmpty()) word[0] = word[0].toUpper();
  return word;
}

QLabel* baSecondary(const QString& text, const char* name = nullptr) {
  auto* label = new PlainLabel(text);
  if (name) label->setObjectName(QString::fromLatin1(name));
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  return label;
}

QWidget* baSkeleton() {
  auto* block = new QWidget;
  block->setObjectName(QStringLiteral("ios-audit-skeleton"));
  auto* column = new QVBoxLayout(block);
  column->setSpacing(12);
  for (int width : {420, 260, 170, 230, 190, 260, 110}) {
    auto* bar = makeSkeletonBar(width, 8, block);
    applySkeletonLook(bar, baLoc("Scanning the project"));
    column->addWidget(bar);
  }
  for (int width : {180, 210, 240}) {
    auto* card = new QWidget(block);
    Theme::applyCardLook(card, 12);
    auto* inner = new QVBoxLayout(card);
    auto* bar = makeSkeletonBar(width, 9, card);
    applySkeletonLook(bar, baLoc("Scanning the project"));
    inner->addWidget(bar);
    inner->addWidget(makeSkeletonBar(150, 7, card));
    column->addWidget(card);
  }
  return block;
}

}  // namespace

IosBootstrapAuditModal* IosBootstrapAuditModal::open(const WindowContext& context, QWidget* parent,
                                                     const AppSummary& app, std::function<void()> onClose) {
  auto backend = IosBootstrapAuditModel::Backend::over(context.services);
  backend.copyText = [](const std::string& text) {
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(baQs(text));
  };
  backend.background = [](std::function<void(std::stop_token)> work) { OffGuiRunner::shared().post(std::move(work)); };
  backend.toMain = [](std::function<void()> task) {
    QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
  };
  backend.after = [](std::chrono::milliseconds delay, std::function<void()> task) {
    QTimer::singleShot(delay, qApp, std::move(task));
  };
  auto* sheet = new IosBootstrapAuditModal(IosBootstrapAuditModel::make(std::move(backend), app), std::move(onClose),
                                           parent);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->show();
  return sheet;
}

IosBootstrapAuditModal::IosBootstrapAuditModal(std::shared_ptr<IosBootstrapAuditModel> model,
                                               std::function<void()> onClose, QWidget* parent)
    : QDialog(parent), model_(std::move(model)), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("ios-audit-sheet"));
  setWindowModality(Qt::WindowModal);
  setFixedSize(720, 580);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* trailing = new QWidget;
  auto* pills = new QHBoxLayout(trailing);
  pills->setContentsMargins(0, 0, 0, 0);
  auto* deterministic = new StatusBadge(baCapitalised(localized("deterministic")), Theme::Tone::info, std::nullopt, trailing);
  deterministic->setObjectName(QStringLiteral("ios-audit-deterministic"));
  pills->addWidget(deterministic);
  pillSlot_ = new QWidget(trailing);
  new QHBoxLayout(pillSlot_);
  pillSlot_->layout()->setContentsMargins(0, 0, 0, 0);
  pills->addWidget(pillSlot_);
  auto* header = new QWidget(this);
  auto* headerLayout = new QVBoxLayout(header);
  headerLayout->setContentsMargins(18, 14, 18, 14);
  headerLayout->addWidget(new SheetTitleBar(localized("iOS bring-up audit — ") + model_->app().name,
                                            localized("What the project still needs before it can ship on iOS, and "
                                                      "which skill fixes each gap."),
                                            "stethoscope", QColor(175, 82, 222), trailing, header));
  column->addWidget(header);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget;
  content_ = new QVBoxLayout(body);
  content_->setContentsMargins(18, 18, 18, 18);
  content_->setSpacing(12);
  content_->setAlignment(Qt::AlignTop);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);

  auto* footer = new QWidget(this);
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(18, 12, 18, 12);
  row->setSpacing(12);
  reaudit_ = new QPushButton(symbolIcon("arrow.clockwise"), QString(), footer);
  reaudit_->setObjectName(QStringLiteral("ios-audit-reaudit"));
  connect(reaudit_, &QPushButton::clicked, this, [this] { model_->load(); });
  row->addWidget(reaudit_);
  copy_ = new QPushButton(symbolIcon("doc.on.doc"), baLoc("Copy report"), footer);
  copy_->setObjectName(QStringLiteral("ios-audit-copy-report"));
  connect(copy_, &QPushButton::clicked, this, [this] { model_->copyReport(); });
  row->addWidget(copy_);
  runAll_ = new QPushButton(symbolIcon("sparkles"), QString(), footer);
  runAll_->setObjectName(QStringLiteral("ios-audit-run-all"));
  Theme::styleButton(runAll_, Theme::ButtonKind::primary);
  connect(runAll_, &QPushButton::clicked, this, [this] { askRunAll(); });
  row->addWidget(runAll_);
  cancelRunAll_ = new QPushButton(baLoc("Cancel"), footer);
  cancelRunAll_->setObjectName(QStringLiteral("ios-audit-cancel-run-all"));
  connect(cancelRunAll_, &QPushButton::clicked, this, [this] { model_->setAborted(true); });
  row->addWidget(cancelRunAll_);
  row->addStretch();
  auto* close = new QPushButton(symbolIcon("checkmark"), baLoc("Close"), footer);
  close->setObjectName(QStringLiteral("sheet-done"));
  Theme::styleButton(close, Theme::ButtonKind::secondary);
  connect(close, &QPushButton::clicked, this, [this] { reject(); });
  row->addWidget(close);
  column->addWidget(footer);

  observer_ = model_->addObserver([this](baField field) { modelChanged(field); });
  showHeaderPill();
  showContent();
  refreshFooter();
}

IosBootstrapAuditModal::~IosBootstrapAuditModal() { model_->removeObserver(observer_); }

std::string IosBootstrapAuditModal::agent() const {
  return model_->backend().agentName ? model_->backend().agentName() : "Claude";
}

void IosBootstrapAuditModal::modelChanged(baField field) {
  if (field == baField::audit) {
    showHeaderPill();
    showContent();
  } else if (field == baField::injecting || field == baField::runningAll) {
    showContent();
  }
  refreshFooter();
}

void IosBootstrapAuditModal::showHeaderPill() {
  if (pill_) {
    discardWidget(pill_);
    pill_ = nullptr;
  }
  const auto& audit = model_->audit();
  if (!audit) {
    pill_ = makeSkeletonPill(64, 18, pillSlot_);
    applySkeletonLook(pill_, baLoc("Auditing"));
  } else if (!audit->canRun) {
    return;
  } else if (audit->fullyWired) {
    pill_ = new StatusBadge(baCapitalised(localized("fully wired")), Theme::Tone::positive, std::string("checkmark"),
                            pillSlot_);
  } else {
    pill_ = new StatusBadge(baQs(model_->summary()), model_->hasBlocker() ? Theme::Tone::critical : Theme::Tone::caution,
                            std::nullopt, pillSlot_);
  }
  pill_->setObjectName(QStringLiteral("ios-audit-pill"));
  pillSlot_->layout()->addWidget(pill_);
}

void IosBootstrapAuditModal::showContent() {
  while (auto* item = content_->takeAt(0)) {
    if (auto* widget = item->widget()) discardWidget(widget);
    delete item;
  }
  const auto& audit = model_->audit();
  if (!audit) {
    content_->addWidget(baSkeleton());
    return;
  }
  if (!audit->canRun) {
    auto* notice = new InlineNotice("exclamationmark.triangle.fill", Theme::Tone::caution,
                                    audit->bailReason.value_or(localized("Audit could not run.")));
    notice->setObjectName(QStringLiteral("ios-audit-cannot-run"));
    content_->addWidget(notice);
    return;
  }
  content_->addWidget(baSecondary(baLoc("Read-only audit. Reads pubspec.yaml, AndroidManifest.xml, Info.plist, and the iOS "
                                    "Xcode project to identify gaps that block shipping. Run each recommended skill "
                                    "from the list below.")));
  if (!audit->recommendedSkills.empty()) {
    content_->addWidget(makeSheetSectionTitle(localized("Run these skills, in order"), nullptr));
    for (std::size_t index = 0; index < audit->recommendedSkills.size(); ++index) {
      const auto& entry = audit->recommendedSkills[index];
      auto* row = new QWidget;
      auto* layout = new QHBoxLayout(row);
      layout->setContentsMargins(0, 0, 0, 0);
      auto* text = new PlainLabel(QString::number(index + 1) + QStringLiteral(". ") + baQs(entry), row);
      text->setFont(Theme::fixedPitchFont());
      layout->addWidget(text);
      if (!IosBootstrapAuditModel::covered(IosBootstrapAuditModel::command(entry))) {
        auto* note = baSecondary(baLoc("run it yourself in the ") + baQs(agent()) + baLoc(" panel — no Apply fix here"),
                               "ios-audit-uncovered");
        layout->addWidget(note);
      }
      layout->addStretch();
      content_->addWidget(row);
    }
  }
  if (!audit->manualEdits.empty()) {
    content_->addWidget(makeSheetSectionTitle(localized("Manual edits (no covering skill)"), nullptr));
    for (const auto& edit : audit->manualEdits) content_->addWidget(baSecondary(QStringLiteral("• ") + baQs(edit)));
  }
  if (audit->fullyWired && audit->findings.empty()) {
    auto* notice = new InlineNotice("checkmark.seal.fill", Theme::Tone::positive,
                                    localized("iOS appears fully wired — no gaps detected."));
    notice->setObjectName(QStringLiteral("ios-audit-fully-wired"));
    content_->addWidget(notice);
  }
  if (!audit->findings.empty()) {
    content_->addWidget(makeSheetSectionTitle(localized("All findings"), nullptr));
    const std::pair<baSeverity, std::pair<const char*, Theme::Tone>> groups[] = {
        {baSeverity::blocker, {"blocker", Theme::Tone::critical}},
        {baSeverity::important, {"important", Theme::Tone::caution}},
        {baSeverity::polish, {"polish", Theme::Tone::neutral}}};
    for (const auto& [severity, look] : groups) {
      long count = 0;
      for (const auto& finding : audit->findings) count += finding.severity == severity;
      if (count == 0) continue;
      auto* header = new QWidget;
      header->setObjectName(QStringLiteral("ios-audit-group-") + QString::fromLatin1(look.first));
      auto* layout = new QHBoxLayout(header);
      layout->setContentsMargins(0, 4, 0, 0);
      layout->addWidget(new StatusBadge(baCapitalised(localized(look.first)), look.second, std::nullopt, header));
      layout->addWidget(baSecondary(count == 1 ? baLoc("1 finding") : QString::number(count) + baLoc(" findings")));
      layout->addStretch();
      content_->addWidget(header);
      for (const auto& finding : audit->findings)
        if (finding.severity == severity) content_->addWidget(findingCard(finding));
    }
  }
  QString line = baLoc("audited ") + QLocale().toString(QDateTime::fromSecsSinceEpoch(std::chrono::duration_cast<std::chrono::seconds>(
                                                                                           audit->auditedAt.time_since_epoch())
                                                                                           .count()),
                                                      QLocale::ShortFormat);
  if (audit->bundleId) line += QStringLiteral(" — bundle ") + baQs(*audit->bundleId);
  auto* audited = baSecondary(line, "ios-audit-audited");
  audited->setTextInteractionFlags(Qt::TextSelectableByMouse);
  content_->addWidget(audited);
}

QWidget* IosBootstrapAuditModal::findingCard(const IosBootstrapAudit::Finding& finding) {
  auto* card = new QWidget;
  Theme::applyCardLook(card, 12);
  auto* column = new QVBoxLayout(card);
  column->setSpacing(4);
  auto* top = new QHBoxLayout;
  top->addWidget(new StatusBadge(baQs(std::string(IosBootstrapAudit::toString(finding.category))), Theme::Tone::neutral,
                                 std::nullopt, card));
  auto* title = new PlainLabel(baQs(finding.title), card);
  title->setStyleSheet(QStringLiteral("font-weight: 500;"));
  top->addWidget(title, 1);
  column->addLayout(top);
  auto* evidence = baSecondary(baQs(finding.evidence));
  evidence->setFont(Theme::fixedPitchFont());
  evidence->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(evidence);
  if (finding.fixSkill) {
    auto* row = new QHBoxLayout;
    row->addWidget(baSecondary(baLoc("Fix: ") + baQs(*finding.fixSkill)));
    const std::string skill = *finding.fixSkill;
    if (IosBootstrapAuditModel::covered(skill)) {
      const bool sending = model_->injecting().count(skill) > 0;
      auto* apply = new QPushButton(symbolIcon("sparkles"), baLoc(sending ? "Sending…" : "Apply fix"), card);
      apply->setObjectName(QStringLiteral("ios-audit-apply-fix-") + baQs(AXID::slug(skill)));
      apply->setEnabled(!sending && !model_->runningAll());
      Theme::styleButton(apply, Theme::ButtonKind::secondary);
      connect(apply, &QPushButton::clicked, this, [this, skill] { model_->sendSkill(skill); });
      row->addWidget(apply);
    }
    row->addStretch();
    column->addLayout(row);
  } else if (finding.fixManual) {
    column->addWidget(baSecondary(baLoc("Fix: ") + baQs(*finding.fixManual)));
  }
  return card;
}

void IosBootstrapAuditModal::refreshFooter() {
  reaudit_->setText(baLoc(model_->auditing() ? "Auditing…" : "Re-audit"));
  reaudit_->setEnabled(!model_->auditing());
  copy_->setEnabled(!model_->reportMarkdown().empty());
  const auto& audit = model_->audit();
  runAll_->setVisible(audit && !audit->recommendedSkills.empty());
  runAll_->setText(baQs(model_->runProgress().value_or(localized("Run all recommended"))));
  runAll_->setEnabled(!model_->runningAll());
  cancelRunAll_->setVisible(model_->runningAll());
}

void IosBootstrapAuditModal::askRunAll() {
  if (confirmation_ || !model_->audit()) return;
  const auto count = model_->audit()->recommendedSkills.size();
  const std::string title =
      count == 1 ? localized("This will queue 1 skill into the embedded ") + agent() + localized(" panel. Continue?")
                 : localized("This will queue ") + std::to_string(count) + localized(" skills into the embedded ") +
                       agent() + localized(" panel one at a time. Continue?");
  confirmation_ = new ConfirmDialog({title, std::string(), localized("Run all"), false},
                                    QStringLiteral("ios-audit-run-all-confirm"), this);
  confirmation_->setAttribute(Qt::WA_DeleteOnClose);
  connect(confirmation_, &QDialog::finished, this, [this](int result) {
    confirmation_ = nullptr;
    if (result == QDialog::Accepted) model_->runAll();
  });
  confirmation_->open();
}

void IosBootstrapAuditModal::reject() {
  if (closed_) return;
  closed_ = true;
  model_->setAborted(true);
  QDialog::reject();
  if (onClose_) onClose_();
}

void IosBootstrapAuditModal::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  model_->setAborted(true);
}

}  // namespace tw
