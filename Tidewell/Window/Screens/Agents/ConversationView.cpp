#include "Tidewell/Window/Screens/Agents/ConversationView.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Agents/ComposerView.hpp"
#include "Tidewell/Window/Screens/Agents/ConversationTranscript.hpp"
#include "Tidewell/Window/Screens/Settings/AgentSetupHelp.hpp"
#include "Tidewell/Window/Kit/Terminal/LiveFollowingTerminalView.hpp"
#include "Tidewell/Window/Screens/TerminalPanel/TerminalSessionModel.hpp"

namespace tw {

namespace {

using Phase = AgentTranscriptMeta::Phase;
using BannerKind = TerminalSessionModel::Banner::Kind;

QString viewText(const std::string& text) { return QString::fromStdString(text); }

std::string withCommand(std::string text, const std::string& value) {
  const auto at = text.find("%@");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// A row on a tint at 8 %: the banner look.
QWidget* tintedRow(const QColor& tint, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setAutoFillBackground(true);
  QPalette palette = row->palette();
  const QColor base = palette.color(QPalette::Window);
  palette.setColor(QPalette::Window, QColor::fromRgbF(base.redF() * 0.92 + tint.redF() * 0.08, base.greenF() * 0.92 + tint.greenF() * 0.08,
                                                      base.blueF() * 0.92 + tint.blueF() * 0.08));
  row->setPalette(palette);
  return row;
}

QLabel* symbolLabel(const char* name, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(Theme::tintedSymbol(name, colour, 14));
  return label;
}

}  // namespace

ConversationView::ConversationView(TerminalSessionModel& model, Options options, QWidget* parent)
    : QWidget(parent), model_(model), options_(std::move(options)) {
  setObjectName("conversation-view");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  body_ = new QStackedWidget(this);
  transcript_ = new ConversationTranscript(model_, options_.expanded, body_);
  body_->addWidget(transcript_);

  const std::string label = model_.commandLabel();
  connecting_ = new QWidget(body_);
  auto* connectingLayout = new QVBoxLayout(connecting_);
  connectingLayout->setContentsMargins(16, 20, 16, 20);
  auto* skeleton = new SkeletonCanvas(viewText(withCommand(localized("Connecting to %@"), label)), [](double width) {
    SkeletonShapes::CodeLines lines;
    lines.count = 5;
    lines.gutter = false;
    lines.lineHeight = 14;
    return SkeletonShapes::codeLines(lines, width);
  });
  skeleton->setParent(connecting_);
  skeleton->setObjectName("conversation-connecting");
  connectingLayout->addWidget(skeleton);
  connectingLayout->addStretch(1);
  body_->addWidget(connecting_);

  intro_ = new QWidget(body_);
  intro_->setObjectName("conversation-intro");
  auto* introLayout = new QVBoxLayout(intro_);
  introLayout->setContentsMargins(16, 36, 16, 36);
  introLayout->setSpacing(6);
  auto* ask = new PlainLabel(viewText(withCommand(withCommand(localized("Ask %@ about %@"), label), model_.identity().displayName)), intro_);
  ask->setObjectName("conversation-intro-title");
  ask->setFont(Theme::rowTitleFont());
  ask->setWordWrap(true);
  introLayout->addWidget(ask);
  auto* hint = new PlainLabel(
      viewText(localized("Type / for skills and commands. Skill hand-offs from Tidewell appear here as they're sent.")), intro_);
  hint->setFont(Theme::calloutFont());
  hint->setWordWrap(true);
  hint->setStyleSheet(QStringLiteral("color:%1;").arg(Theme::cssColor(Theme::secondaryText())));
  introLayout->addWidget(hint);
  introLayout->addStretch(1);
  body_->addWidget(intro_);

  blank_ = new QWidget(body_);
  body_->addWidget(blank_);
  layout->addWidget(body_, 1);

  stoppedBanner_ = tintedRow(Theme::secondaryText(), this);
  stoppedBanner_->setObjectName("conversation-stopped-banner");
  auto* stopped = new QHBoxLayout(stoppedBanner_);
  stopped->setContentsMargins(12, 6, 12, 6);
  stopped->setSpacing(8);
  stopped->addWidget(symbolLabel("stop.circle", Theme::secondaryText(), stoppedBanner_));
  stoppedText_ = new PlainLabel(stoppedBanner_);
  stoppedText_->setObjectName("conversation-stopped-text");
  stoppedText_->setFont(Theme::captionFont());
  stoppedText_->setWordWrap(true);
  stoppedText_->setStyleSheet(QStringLiteral("color:%1;").arg(Theme::cssColor(Theme::secondaryText())));
  stopped->addWidget(stoppedText_, 1);
  newSession_ = new QPushButton(viewText(localized("Start a new session")), stoppedBanner_);
  newSession_->setObjectName("conversation-new-session");
  connect(newSession_, &QPushButton::clicked, this, [this] { model_.restart(std::nullopt, false); });
  stopped->addWidget(newSession_);
  layout->addWidget(stoppedBanner_);

  const QColor red(255, 59, 48);
  errorBanner_ = tintedRow(red, this);
  errorBanner_->setObjectName("conversation-error-banner");
  auto* error = new QHBoxLayout(errorBanner_);
  error->setContentsMargins(12, 6, 12, 6);
  error->setSpacing(8);
  error->addWidget(symbolLabel("exclamationmark.triangle.fill", red, errorBanner_), 0, Qt::AlignTop);
  errorText_ = new PlainLabel(errorBanner_);
  errorText_->setObjectName("conversation-error-text");
  QFont mono = Theme::fixedPitchFont();
  mono.setPixelSize(Theme::captionFont().pixelSize());
  errorText_->setFont(mono);
  errorText_->setWordWrap(true);
  errorText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  error->addWidget(errorText_, 1, Qt::AlignTop);
  retry_ = new QPushButton(viewText(localized("Retry")), errorBanner_);
  retry_->setObjectName("conversation-retry");
  connect(retry_, &QPushButton::clicked, this, [this] { model_.restart(std::nullopt, false); });
  error->addWidget(retry_, 0, Qt::AlignTop);
  layout->addWidget(errorBanner_);

  dockSlot_ = new QWidget(this);
  auto* dockLayout = new QVBoxLayout(dockSlot_);
  dockLayout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(dockSlot_);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setForegroundRole(QPalette::Mid);
  layout->addWidget(divider);
  composer_ = new ComposerView(model_, this);
  layout->addWidget(composer_);

  escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape_->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape_, &QShortcut::activated, this, [this] { escape(); });

  connect(&model_, &TerminalSessionModel::changed, this, [this] { render(); });
  render();
}

void ConversationView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (appeared_) return;
  appeared_ = true;
  if (options_.attachesOnAppear) model_.attach();
  composer_->field()->setFocus();
}

void ConversationView::escape() {
  if (dock_ && dock_->escape()) return;
  if (model_.meta().phase == Phase::working) composer_->stop();
}

void ConversationView::render() {
  if (model_.revision() != shownRevision_) {
    shownRevision_ = model_.revision();
    transcript_->sync();
  }
  renderEmptyState();
  renderBanner();
  renderDock();
  const bool requestOpen = dock_ && !dock_->decided();
  escape_->setEnabled(requestOpen || model_.meta().phase == Phase::working);
}

void ConversationView::renderEmptyState() {
  const auto& meta = model_.meta();
  if (!model_.items().empty() || meta.phase == Phase::working) {
    body_->setCurrentWidget(transcript_);
  } else if (model_.connecting() || meta.phase == Phase::connecting) {
    body_->setCurrentWidget(connecting_);
  } else if (model_.status() && model_.status()->running) {
    body_->setCurrentWidget(intro_);
  } else {
    body_->setCurrentWidget(blank_);
  }
}

void ConversationView::renderBanner() {
  const auto& banner = model_.banner();
  stoppedBanner_->setVisible(banner.kind == BannerKind::stopped);
  errorBanner_->setVisible(banner.kind == BannerKind::error);
  newSession_->setEnabled(!model_.busy());
  retry_->setEnabled(!model_.busy());
  if (banner.kind == BannerKind::stopped) {
    stoppedText_->setText(viewText(withCommand(localized("Session %@. Sending a message resumes this conversation."), banner.text)));
  }
  if (banner.kind == BannerKind::error) {
    errorText_->setText(viewText(banner.text));
    if (setupHelpFor_ != banner.text) {
      setupHelpFor_ = banner.text;
      delete setupHelp_;
      setupHelp_ = nullptr;
      if (!options_.dataRoot.empty()) {
        setupHelp_ = new AgentSetupHelp(model_.identity().kind, banner.text, options_.dataRoot, errorBanner_);
        static_cast<QHBoxLayout*>(errorBanner_->layout())->insertWidget(2, setupHelp_, 0, Qt::AlignTop);
      }
    }
  }
}

// Later: the dock may be the one whose decision changed the model.
void ConversationView::dropDock() {
  if (!dock_) return;
  dock_->hide();
  dock_->setParent(nullptr);
  dock_->deleteLater();
  dock_ = nullptr;
}

void ConversationView::renderDock() {
  const auto& requests = model_.meta().requests;
  if (requests.empty()) {
    dropDock();
    dockSlot_->setVisible(false);
    return;
  }
  const int more = static_cast<int>(requests.size()) - 1;
  dockSlot_->setVisible(true);
  // The same first request keeps its dock and its choices; a new one gets a fresh dock.
  if (dock_ && dock_->request().id == requests.front().id) {
    dock_->setMore(more);
    return;
  }
  dropDock();
  dock_ = new RequestDock(model_, requests.front(), more, options_.respond, options_.now, dockSlot_);
  dockSlot_->layout()->addWidget(dock_);
  dock_->show();
  dockSlot_->setVisible(true);
}

}  // namespace tw
