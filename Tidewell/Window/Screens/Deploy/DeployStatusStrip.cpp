#include "Tidewell/Window/Screens/Deploy/DeployStatusStrip.hpp"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/FlowLayout.hpp"
#include "Tidewell/Window/Kit/Headings.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Popover.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployTabModel.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployText.hpp"

namespace tw {

namespace {

std::string capitalised(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

QWidget* labelledValue(const std::string& label, QWidget* value, int spacing, QWidget* parent) {
  auto* chip = new QWidget(parent);
  auto* row = new QHBoxLayout(chip);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(spacing);
  auto* caption = new PlainLabel(deployText(label), chip);
  caption->setForegroundRole(QPalette::PlaceholderText);
  row->addWidget(caption);
  value->setParent(chip);
  row->addWidget(value);
  return chip;
}

std::string trackWord(Track track) {
  switch (track) {
    case Track::internal: return localized("internal");
    case Track::alpha: return localized("alpha");
    case Track::beta: return localized("beta");
    case Track::production: return localized("production");
    case Track::none: return localized("none");
    case Track::unknown: break;
  }
  return localized("unknown");
}

Theme::Tone adviceTone(IosVersionAdvice::Tone tone) {
  switch (tone) {
    case IosVersionAdvice::Tone::muted: return Theme::Tone::neutral;
    case IosVersionAdvice::Tone::warn: return Theme::Tone::caution;
    default: return Theme::Tone::info;
  }
}

}  // namespace

DeployStatusStrip::PreflightPhase DeployStatusStrip::preflightPhase(const DeployTabModel& model) {
  if (model.preflightRunning()) return PreflightPhase::running;
  if (!model.preflight()) return PreflightPhase::notRun;
  return model.preflight()->ok ? PreflightPhase::passed : PreflightPhase::failed;
}

std::string DeployStatusStrip::dsymHelp(const DeployTabModel& model) {
  if (model.dsymUploading()) return localized("Uploading dSYMs…");
  if (model.isLocked() || model.activeJobId()) return model.dsymWaitMessage();
  if (!model.dsymPrereqs()) return localized("Checking dSYM prerequisites…");
  if (model.dsymPrereqs()->isReady()) {
    const auto& path = model.dsymPrereqs()->dsymPath;
    return localized("Upload ") + (path ? path->string() : std::string("dSYMs")) + localized(" to Crashlytics");
  }
  std::string joined;
  for (const auto& line : model.dsymPrereqs()->missing) joined += (joined.empty() ? "" : "\n") + line;
  return joined;
}

std::string DeployStatusStrip::lockChipText(const DeployTabModel& model) {
  if (!model.lock()) return {};
  const std::string id = model.lock()->jobId ? model.lock()->jobId->substr(0, 8) : "?";
  return localized("locked by job ") + id + " (" + model.lock()->lane.value_or("?") + ")";
}

QWidget* DeployStatusStrip::makePreflightFailures(const std::vector<PreflightCheck>& checks) {
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("deploy-preflight-failures"));
  scroll->setWidgetResizable(true);
  scroll->setFixedWidth(420);
  scroll->setMaximumHeight(360);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  auto* heading = new PlainLabel(checks.size() == 1 ? deployText(localized("Preflight found 1 problem"))
                                                    : deployText(localized("Preflight found ") + std::to_string(checks.size()) +
                                                        localized(" problems")),
                                 body);
  heading->setObjectName(QStringLiteral("deploy-preflight-heading"));
  QFont headline = heading->font();
  headline.setWeight(QFont::DemiBold);
  heading->setFont(headline);
  column->addWidget(heading);
  for (const auto& check : checks) {
    auto* block = new QWidget(body);
    auto* lines = new QVBoxLayout(block);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    auto* name = new PlainLabel(deployText(check.name), block);
    name->setFont(headline);
    name->setWordWrap(true);
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lines->addWidget(name);
    if (!check.message.empty() && check.message != check.name) {
      auto* message = new PlainLabel(deployText(check.message), block);
      message->setWordWrap(true);
      message->setTextInteractionFlags(Qt::TextSelectableByMouse);
      lines->addWidget(message);
    }
    if (check.fix) {
      auto* fix = new PlainLabel(deployText(localized("Fix: ") + *check.fix), block);
      fix->setWordWrap(true);
      fix->setForegroundRole(QPalette::PlaceholderText);
      fix->setTextInteractionFlags(Qt::TextSelectableByMouse);
      lines->addWidget(fix);
    }
    column->addWidget(block);
  }
  column->addStretch(1);
  scroll->setWidget(body);
  return scroll;
}

DeployStatusStrip::DeployStatusStrip(DeployTabModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("deploy-status-strip"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  render();
}

void DeployStatusStrip::render() {
  renderHeader();
  renderChips();
}

void DeployStatusStrip::renderHeader() {
  const bool ios = model_.platform() == Platform::ios;
  const std::string key = DeployTabModel::platformWord(model_.platform());
  if (key != headerKey_) {
    headerKey_ = key;
    delete header_;
    header_ = new QWidget(this);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const QColor tint = ios ? QColor(88, 86, 214) : QColor(52, 199, 89);
    auto* title = new CardTitle(ios ? localized("Deploy to the App Store") : localized("Deploy to Google Play"),
                                "paperplane.fill", tint,
                                localized("Pick a lane to build and upload with fastlane. You review what ships before "
                                          "anything uploads."),
                                header_);
    title->setObjectName(QStringLiteral("deploy-title"));
    row->addWidget(title, 1);
    dsym_ = nullptr;
    if (ios) {
      dsym_ = new QPushButton(header_);
      dsym_->setObjectName(QStringLiteral("deploy-upload-dsyms"));
      Theme::styleButton(dsym_, Theme::ButtonKind::secondary);
      connect(dsym_, &QPushButton::clicked, this, [this] { model_.uploadDsyms(); });
      row->addWidget(dsym_);
    }
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, header_);
    header_->show();
  }
  if (dsym_) {
    dsym_->setText(deployText(model_.dsymUploading() ? localized("Uploading…") : localized("Upload dSYMs")));
    const bool ready = model_.dsymPrereqs() && model_.dsymPrereqs()->isReady();
    dsym_->setEnabled(!model_.dsymUploading() && !model_.isLocked() && !model_.activeJobId() && ready);
    dsym_->setToolTip(plainToolTip(dsymHelp(model_)));
  }
}

void DeployStatusStrip::renderChips() {
  const auto phase = preflightPhase(model_);
  const AppSummary app = model_.app();
  std::string key = std::to_string(static_cast<int>(phase)) + "|" + model_.signingSummary() + "|" +
                    std::to_string(model_.signingChecked()) + std::to_string(model_.signingWired()) +
                    std::to_string(model_.scaffoldNeedsAttention()) + "|" + app.versionLocal + "|" +
                    lockChipText(model_) + "|" + std::to_string(app.versionPlay.value_or(-1)) + "|" +
                    std::to_string(static_cast<int>(app.track)) + std::to_string(static_cast<int>(app.trackSource)) + "|" +
                    DeployTabModel::platformWord(model_.platform());
  if (model_.iosAdvice()) {
    for (const auto& pill : model_.iosAdvice()->pills) key += "|" + pill.text;
  }
  if (key == chipsKey_) return;
  chipsKey_ = key;
  delete chips_;
  chips_ = new QWidget(this);
  chips_->setObjectName(QStringLiteral("deploy-chips"));
  auto* flow = new FlowLayout(8, 8, chips_);
  flow->setContentsMargins(0, 0, 0, 0);

  // Preflight.
  const char* labels[] = {"preflight: running…", "preflight: passed", "preflight: failed", "preflight: not run"};
  const QString label = deployText(capitalised(localized(labels[static_cast<int>(phase)])));
  if (phase == PreflightPhase::failed) {
    auto* button = new QPushButton(symbolIcon("exclamationmark.triangle.fill"), label, chips_);
    button->setObjectName(QStringLiteral("deploy-preflight-details"));
    button->setToolTip(plainToolTip(localized("Show what failed and how to fix it")));
    button->setAccessibleName(deployText(localized("Preflight failed — show the failing checks")));
    connect(button, &QPushButton::clicked, this, [this] { showPreflight(); });
    flow->addWidget(button);
  } else {
    const Theme::Tone tone = phase == PreflightPhase::running  ? Theme::Tone::info
                             : phase == PreflightPhase::passed ? Theme::Tone::positive
                                                               : Theme::Tone::neutral;
    const char* symbol = phase == PreflightPhase::running  ? "hourglass"
                         : phase == PreflightPhase::passed ? "checkmark.circle.fill"
                                                           : "circle.dashed";
    auto* badge = new StatusBadge(label, tone, std::string(symbol), chips_);
    badge->setObjectName(QStringLiteral("deploy-preflight-chip"));
    flow->addWidget(badge);
  }

  // Signing.
  const std::string platformWord = DeployTabModel::platformWord(model_.platform());
  if (!model_.signingChecked()) {
    auto* pill = makeSkeletonPill(118, 18, chips_);
    applySkeletonLook(pill, deployText(localized("Checking release signing")));
    pill->setObjectName(QStringLiteral("deploy-signing-skeleton"));
    flow->addWidget(pill);
  } else if (!model_.signingWired()) {
    auto* button = new QPushButton(symbolIcon("gearshape"), deployText(model_.signingSummary() + localized(" — set up")), chips_);
    button->setObjectName(deployText("deploy-setup-signing-" + platformWord));
    Theme::styleButton(button, Theme::ButtonKind::destructive);
    button->setToolTip(plainToolTip(localized("Wire release signing for this platform")));
    connect(button, &QPushButton::clicked, this, [this] {
      if (signingOpener_) {
        // The tab reads signing again once the sheet has closed.
        signingOpener_(model_.platform(), [strip = QPointer<DeployStatusStrip>(this)] {
          if (!strip) return;
          strip->model_.refresh();
          strip->model_.rerunPreflight();
        });
        return;
      }
      QMessageBox box(QMessageBox::Information, deployText(localized("Set up release signing")),
                      deployText(localized("The signing sheet is not in the window yet. Ask your coding agent to wire release "
                                  "signing, then come back to this tab.")),
                      QMessageBox::Ok, this);
      box.setTextFormat(Qt::PlainText);
      box.setObjectName(QStringLiteral("deploy-signing-placeholder"));
      box.exec();
      model_.refresh();
      model_.rerunPreflight();
    });
    flow->addWidget(button);
  } else {
    const bool attention = model_.scaffoldNeedsAttention();
    auto* badge = new StatusBadge(deployText(model_.signingSummary()), attention ? Theme::Tone::caution : Theme::Tone::positive,
                                  std::string(attention ? "exclamationmark.triangle.fill" : "signature"), chips_);
    badge->setObjectName(QStringLiteral("deploy-signing-chip"));
    badge->setToolTip(plainToolTip(
        attention ? localized("Signing is wired; the fastlane scaffold needs attention — re-run Wire iOS Signing")
                  : localized("Release signing is wired for this platform")));
    flow->addWidget(badge);
  }

  // Version.
  auto* version = new PlainLabel(deployText(app.versionLocal));
  version->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* versionChip = labelledValue(localized("Version"), version, 4, chips_);
  versionChip->setObjectName(QStringLiteral("deploy-version-chip"));
  flow->addWidget(versionChip);

  // iOS advice.
  if (model_.platform() == Platform::ios && model_.iosAdvice()) {
    for (const auto& pill : model_.iosAdvice()->pills) {
      auto* badge = new StatusBadge(deployText(pill.text), adviceTone(pill.tone), std::nullopt, chips_);
      badge->setToolTip(plainToolTip(pill.help));
      flow->addWidget(badge);
    }
  }

  // Play version code.
  if (app.versionPlay) {
    auto* code = new PlainLabel(deployText(std::to_string(*app.versionPlay)));
    auto* chip = labelledValue(localized("Play version code"), code, 4, chips_);
    chip->setObjectName(QStringLiteral("deploy-play-version-chip"));
    flow->addWidget(chip);
  }

  // Track.
  std::optional<std::string> trackLabel;
  if (app.trackSource == TrackSource::play && app.track != Track::none) trackLabel = localized("Play track");
  if (app.trackSource == TrackSource::deployNotes) trackLabel = localized("Last track");
  if (trackLabel) {
    auto* badge = new StatusBadge(deployText(capitalised(trackWord(app.track))), Theme::Tone::info);
    auto* chip = labelledValue(*trackLabel, badge, 6, chips_);
    chip->setObjectName(QStringLiteral("deploy-track-chip"));
    flow->addWidget(chip);
  }

  // Lock.
  if (model_.lock()) {
    auto* badge = new StatusBadge(deployText(lockChipText(model_)), Theme::Tone::caution, std::string("lock.fill"), chips_);
    badge->setObjectName(QStringLiteral("deploy-lock-chip"));
    flow->addWidget(badge);
  }
  layout()->addWidget(chips_);
  chips_->show();
}

void DeployStatusStrip::showPreflight() {
  std::vector<PreflightCheck> failing;
  if (model_.preflight()) {
    for (const auto& check : model_.preflight()->checks) {
      if (!check.ok) failing.push_back(check);
    }
  }
  auto* anchor = findChild<QPushButton*>(QStringLiteral("deploy-preflight-details"));
  auto* popover = new Popover(makePreflightFailures(failing), anchor ? static_cast<QWidget*>(anchor) : this);
  popover->setObjectName(QStringLiteral("deploy-preflight-popover"));
  popover->setAttribute(Qt::WA_DeleteOnClose);
  popover->open();
}

}  // namespace tw
