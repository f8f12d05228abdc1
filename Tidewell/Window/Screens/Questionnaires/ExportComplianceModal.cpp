#include "Tidewell/Window/Screens/Questionnaires/ExportComplianceModal.hpp"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "TWDomain/ProjectLanes.hpp"
#include "TWDomain/Questionnaires/ExportComplianceFlow.hpp"
#include "TWExecution/LockManager.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/Controls/ToggleStyles.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {

namespace {

struct ApplyOutcome {
  std::optional<std::pair<ExportCompliance::ApplyResponse, ExportCompliance::Audit>> applied;
  std::optional<ExportCompliance::Audit> refreshed;  // after a write-time conflict
  std::string error;
};

QLabel* complianceText(const std::string& text, const QFont& font, std::optional<QColor> colour, QWidget* parent) {
  auto* label = new PlainLabel(QString::fromStdString(text), parent);
  label->setFont(font);
  label->setWordWrap(true);
  if (colour) label->setStyleSheet("color: " + Theme::cssColor(*colour));
  return label;
}

std::string auditedTime(Instant when) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  return QLocale().toString(QDateTime::fromSecsSinceEpoch(seconds), QLocale::ShortFormat).toStdString();
}

}  // namespace

ExportComplianceModal::ExportComplianceModal(std::shared_ptr<AppServices> services, AppSummary app,
                                             std::function<void()> onClose, QWidget* parent)
    : QuestionnaireFormFrame(std::move(onClose), parent), services_(std::move(services)), app_(std::move(app)) {
  setObjectName("export-compliance-modal");
  setFixedSize(640, 560);
  buildFrame(localized("Export Compliance — ") + app_.name,
             localized("Sets the app's encryption declaration for App Store uploads."), "lock.doc.fill",
             QColor(0, 122, 255));
  reaudit_ = formButton(localized("Re-audit"), "arrow.clockwise", "export-compliance-reaudit", std::nullopt, this);
  connect(reaudit_, &QPushButton::clicked, this, [this] { runAudit(); });
  footer()->addWidget(reaudit_);
  footer()->addStretch(1);
  apply_ = formButton("", "checkmark", "export-compliance-apply", Theme::ButtonKind::primary, this);
  connect(apply_, &QPushButton::clicked, this, [this] { apply(); });
  footer()->addWidget(apply_);
  auto* close = formButton(localized("Close"), nullptr, "sheet-done", std::nullopt, this);
  connect(close, &QPushButton::clicked, this, [this] { reject(); });
  footer()->addWidget(close);
  runAudit();
}

bool ExportComplianceModal::canApply() const { return audit_ && audit_->canAutoApply && confirmed_ && !applying_; }

void ExportComplianceModal::runAudit() {
  if (auditing_) return;
  auditing_ = true;
  applyResult_.reset();
  render();
  auto work = [id = app_.id, root = std::filesystem::path(app_.path)](std::stop_token) {
    return ExportCompliance::audit(id, root);
  };
  OffGuiRunner::shared().run<ExportCompliance::Audit>(this, "audit", std::move(work),
                                                      [this](ExportCompliance::Audit audit) {
                                                        audit_ = std::move(audit);
                                                        auditing_ = false;
                                                        render();
                                                      });
}

void ExportComplianceModal::setConfirmed(bool confirmed) {
  confirmed_ = confirmed;
  render();
}

void ExportComplianceModal::apply() {
  if (!canApply()) return;
  applying_ = true;
  applyError_.reset();
  render();
  auto work = [services = services_, id = app_.id, root = std::filesystem::path(app_.path)](std::stop_token) {
    ApplyOutcome outcome;
    try {
      // A running deploy reads these files; they are not rewritten under it.
      for (const char* platform : {"android", "ios"}) {
        if (services->locks && services->locks->holder(id, platform)) {
          throw std::runtime_error(std::string("a ") + platform + " deploy of " + id +
                                   " is running — its project files can't be rewritten under it");
        }
      }
      outcome.applied = services->projectLanes->run(id, ProjectLanes::Lane::tree(), ProjectLanes::contentTimeout,
                                                    [&] { return ExportComplianceFlow::apply(id, root); });
    } catch (const AgentError& error) {
      if (error.code == AgentError::Code::conflict && error.detail.contains("blockingSignals")) {
        outcome.refreshed = ExportCompliance::audit(id, root);
      } else {
        outcome.error = error.summary();
      }
    } catch (const std::exception& error) {
      outcome.error = error.what();
    }
    return outcome;
  };
  OffGuiRunner::shared().run<ApplyOutcome>(this, "apply", std::move(work), [this](ApplyOutcome outcome) {
    if (outcome.applied) {
      applyResult_ = outcome.applied->first;
      audit_ = outcome.applied->second;
    } else if (outcome.refreshed) {
      audit_ = std::move(outcome.refreshed);
      applyError_ = localized("Can't auto-apply: the project no longer qualifies (a crypto signal appeared since the "
                              "last audit) — review the refreshed audit above.");
    } else {
      applyError_ = outcome.error;
    }
    applying_ = false;
    render();
  });
}

void ExportComplianceModal::render() {
  clearBadges();
  if (audit_ && audit_->canRun) {
    const auto signals = static_cast<long long>(audit_->blockingSignals.size());
    StatusBadge* badge = nullptr;
    if (audit_->canAutoApply) {
      badge = new StatusBadge(QString::fromStdString(localized("auto-apply ready")), Theme::Tone::positive, std::nullopt, this);
    } else if (signals == 0) {
      badge = new StatusBadge(QString::fromStdString(localized("review needed")), Theme::Tone::caution, std::nullopt, this);
    } else {
      badge = new StatusBadge(
          QString::fromStdString(localizedFormat(signals == 1 ? "%lld blocker" : "%lld blockers", {signals})),
          Theme::Tone::critical, std::nullopt, this);
    }
    badge->setObjectName("export-compliance-audit-badge");
    badges()->addWidget(badge);
  }
  reaudit_->setText(QString::fromStdString(localized(auditing_ ? "Auditing…" : "Re-audit")));
  reaudit_->setEnabled(!auditing_);
  apply_->setText(QString::fromStdString(localized(applying_ ? "Applying…" : "Apply <false/>")));
  apply_->setEnabled(canApply());

  clearBody();
  QWidget* page = body()->parentWidget();
  const QColor orange(255, 149, 0);
  if (!audit_) {
    body()->addWidget(makeExportComplianceScanSkeleton(page));
    body()->addStretch(1);
    return;
  }
  if (!audit_->canRun) {
    body()->addWidget(makeColouredNotice(audit_->bailReason.value_or(localized("Audit could not run.")), orange,
                                         "export-compliance-bail", page));
    body()->addStretch(1);
    return;
  }
  body()->addWidget(complianceText(
      localized("When an app uses only HTTPS and Apple-provided cryptography (Keychain, CommonCrypto, NSURLSession), "
                "declaring ITSAppUsesNonExemptEncryption=false in Info.plist skips the per-version export-compliance "
                "form in App Store Connect entirely."),
      Theme::calloutFont(), Theme::secondaryText(), page));
  body()->addWidget(complianceText(localized("Current Info.plist value"), Theme::rowTitleFont(), std::nullopt, page));
  auto* valueRow = new QWidget(page);
  auto* valueLayout = new QHBoxLayout(valueRow);
  valueLayout->setContentsMargins(0, 0, 0, 0);
  valueLayout->setSpacing(8);
  const auto& current = audit_->currentPlistValue;
  auto* valueBadge = new StatusBadge(QString::fromStdString(!current ? localized("missing") : *current ? "true" : "false"),
                                     !current ? Theme::Tone::neutral : *current ? Theme::Tone::caution : Theme::Tone::positive,
                                     std::nullopt, valueRow);
  valueBadge->setObjectName("export-compliance-value");
  valueLayout->addWidget(valueBadge);
  valueLayout->addWidget(complianceText(
      !current   ? localized("missing — the auto-apply will insert it")
      : *current ? localized("<true/> — explicitly using non-exempt encryption")
                 : localized("<false/> — opted out of non-exempt encryption (good)"),
      Theme::calloutFont(), Theme::secondaryText(), valueRow), 1);
  body()->addWidget(valueRow);
  if (!audit_->blockingSignals.empty()) {
    body()->addWidget(complianceText(localized("Non-exempt cryptography detected"), Theme::rowTitleFont(), std::nullopt, page));
    body()->addWidget(complianceText(
        localized("The scanner found one or more dependencies that imply non-exempt encryption. Auto-apply is disabled "
                  "— fill the per-version export-compliance form in App Store Connect instead."),
        Theme::calloutFont(), Theme::secondaryText(), page));
    auto* list = new QFrame(page);
    list->setObjectName("export-compliance-signals");
    list->setStyleSheet("QFrame#export-compliance-signals { background: rgba(128,128,128,0.08); border-radius: 8px; }");
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (std::size_t i = 0; i < audit_->blockingSignals.size(); ++i) {
      const auto& signal = audit_->blockingSignals[i];
      if (i > 0) {
        auto* divider = new QFrame(list);
        divider->setFrameShape(QFrame::HLine);
        rows->addWidget(divider);
      }
      auto* row = new QWidget(list);
      row->setObjectName("export-compliance-signal");
      auto* lines = new QVBoxLayout(row);
      lines->setContentsMargins(8, 8, 8, 8);
      lines->setSpacing(3);
      auto* first = new QHBoxLayout;
      first->setSpacing(6);
      first->addWidget(new StatusBadge(QString::fromStdString(signal.source == "podfile_lock" ? "pod" : "pubspec"),
                                       Theme::Tone::critical, std::nullopt, row));
      QFont mono = Theme::fixedPitchFont();
      mono.setPixelSize(Theme::calloutFont().pixelSize());
      mono.setWeight(QFont::DemiBold);
      first->addWidget(complianceText(signal.name, mono, std::nullopt, row), 1);
      lines->addLayout(first);
      auto* evidence = complianceText(signal.evidencePath + (signal.note ? " — " + *signal.note : std::string()),
                                      Theme::captionFont(), Theme::tertiaryText(), row);
      evidence->setObjectName("export-compliance-evidence");
      lines->addWidget(evidence);
      rows->addWidget(row);
    }
    body()->addWidget(list);
  }
  if (audit_->canAutoApply) {
    body()->addWidget(complianceText(localized("Confirm before applying"), Theme::rowTitleFont(), std::nullopt, page));
    const std::string statement = localized(
        "I confirm this app only uses HTTPS and Apple-provided cryptography (no custom VPN, no end-to-end "
        "encryption, no third-party crypto SDKs). The auto-detector is conservative — it can miss hand-rolled "
        "crypto that this checkbox is your last guard against.");
    // The box and its long statement side by side, so the statement wraps.
    auto* line = new QWidget(page);
    auto* lineLayout = new QHBoxLayout(line);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    lineLayout->setSpacing(6);
    auto* confirm = new TWCheckbox(QString(), line);
    confirm->setObjectName("export-compliance-confirm");
    confirm->setAccessibleName(QString::fromStdString(statement));
    confirm->setChecked(confirmed_);
    connect(confirm, &QAbstractButton::clicked, this, [this](bool on) { setConfirmed(on); });
    lineLayout->addWidget(confirm, 0, Qt::AlignTop);
    lineLayout->addWidget(complianceText(statement, Theme::calloutFont(), std::nullopt, line), 1);
    body()->addWidget(line);
  } else if (current && *current) {
    body()->addWidget(makeColouredNotice(
        localized("ITSAppUsesNonExemptEncryption is currently set to true. The auto-apply path refuses to overwrite an "
                  "explicit opt-in. If you intended to opt out, flip the value in ios/Runner/Info.plist by hand first, "
                  "then re-run this audit."),
        orange, "export-compliance-opt-in", page));
  }
  if (applyResult_) {
    body()->addWidget(makeColouredNotice(
        applyResult_->noChange
            ? localized("Already <false/> at ") + applyResult_->plistPath + localized(" — nothing to write.")
            : localized("Wrote <false/> to ") + applyResult_->plistPath + ".",
        QColor(52, 199, 89), "export-compliance-result", page));
  }
  if (applyError_) body()->addWidget(makeColouredNotice(*applyError_, QColor(255, 59, 48), "export-compliance-error", page));
  auto* stamp = complianceText(localized("audited ") + auditedTime(audit_->auditedAt), Theme::captionFont(),
                               Theme::tertiaryText(), page);
  stamp->setObjectName("export-compliance-audited-at");
  body()->addWidget(stamp);
  body()->addStretch(1);
}

}  // namespace tw
