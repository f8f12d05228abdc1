#include "Tidewell/Window/Screens/StoreSetup/FirebaseRunPane.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Screens/StoreSetup/DiscardWidget.hpp"
#include "Tidewell/Window/Kit/ConfirmDialog.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"

namespace tw {
namespace {

QString rpQs(const std::string& text) { return QString::fromStdString(text); }
QString rpLoc(const char* english) { return rpQs(localized(english)); }

}  // namespace

std::string FirebaseRunPane::shownText(const std::vector<std::string>& log) {
  const std::size_t first = log.size() > shownLines ? log.size() - shownLines : 0;
  std::string text;
  for (std::size_t index = first; index < log.size(); ++index) {
    if (index > first) text += '\n';
    text += log[index];
  }
  return text;
}

FirebaseRunPane::FirebaseRunPane(std::shared_ptr<FirebaseModalModel> model, std::function<void()> onClose,
                                 QWidget* parent)
    : QWidget(parent), model_(std::move(model)), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("firebase-run-pane"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  progressRow_ = new QWidget(this);
  auto* progress = new QHBoxLayout(progressRow_);
  progress->setContentsMargins(0, 0, 0, 0);
  progress->setSpacing(8);
  auto* spinner = new QProgressBar(progressRow_);
  spinner->setRange(0, 0);
  spinner->setFixedSize(60, 10);
  spinner->setTextVisible(false);
  progress->addWidget(spinner);
  phase_ = new PlainLabel(progressRow_);
  phase_->setObjectName(QStringLiteral("firebase-run-phase"));
  phase_->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  progress->addWidget(phase_, 1);
  column->addWidget(progressRow_);

  log_ = new QPlainTextEdit(this);
  log_->setObjectName(QStringLiteral("firebase-log"));
  log_->setReadOnly(true);
  log_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont mono = Theme::fixedPitchFont();
  mono.setPixelSize(11);
  log_->setFont(mono);
  log_->setStyleSheet(QStringLiteral("QPlainTextEdit { border: none; border-radius: 8px; padding: 8px; "
                                     "background: rgba(128, 128, 128, 10); }"));
  column->addWidget(log_, 1);
  logTimer_ = new QTimer(this);
  logTimer_->setSingleShot(true);
  logTimer_->setInterval(redrawDelayMs);
  connect(logTimer_, &QTimer::timeout, this, [this] { flushLog(); });
  // The first display shows the log as it stands, without scrolling.
  log_->setPlainText(rpQs(shownText(model_->runLog())));
  drawnCount_ = model_->runLog().size();

  errorSlot_ = new QWidget(this);
  new QVBoxLayout(errorSlot_);
  errorSlot_->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(errorSlot_);

  done_ = new QLabel(this);
  done_->setObjectName(QStringLiteral("firebase-run-done"));
  done_->setText(rpLoc("Done"));
  done_->setStyleSheet(QStringLiteral("font-weight: 600; color: %1;")
                           .arg(Theme::cssColor(Theme::toneColor(Theme::Tone::positive))));
  column->addWidget(done_);

  warning_ = new PlainLabel(rpLoc("flutterfire is rewriting pubspec, main.dart and the native configs — don't close this "
                                "window until it finishes."),
                            this);
  warning_->setObjectName(QStringLiteral("firebase-run-warning"));
  warning_->setWordWrap(true);
  warning_->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  column->addWidget(warning_);

  auto* footer = new QHBoxLayout;
  stopWatching_ = new QPushButton(rpLoc("Stop watching…"), this);
  stopWatching_->setObjectName(QStringLiteral("firebase-stop-watching"));
  stopWatching_->setToolTip(rpLoc("Close this sheet — the CLI keeps running to completion"));
  Theme::styleButton(stopWatching_, Theme::ButtonKind::destructive);
  connect(stopWatching_, &QPushButton::clicked, this, [this] { askStopWatching(); });
  footer->addWidget(stopWatching_);
  footer->addStretch();
  close_ = new QPushButton(this);
  close_->setObjectName(QStringLiteral("sheet-done"));
  close_->setMinimumWidth(100);
  connect(close_, &QPushButton::clicked, this, [this] {
    if (onClose_) onClose_();
  });
  footer->addWidget(close_);
  column->addLayout(footer);
  refreshFlags();
}

void FirebaseRunPane::modelChanged(FirebaseModalModel::Field field) {
  using Field = FirebaseModalModel::Field;
  if (field == Field::runLog) {
    // Lines are gathered and drawn together: a flood of output costs one redraw a frame.
    if (!logTimer_->isActive()) logTimer_->start();
    return;
  }
  refreshFlags();
}

void FirebaseRunPane::flushLog() {
  logTimer_->stop();
  const auto& log = model_->runLog();
  auto* bar = log_->verticalScrollBar();
  const int kept = bar->value();
  log_->setPlainText(rpQs(shownText(log)));
  if (log.size() != drawnCount_) {
    bar->setValue(bar->maximum());
    ++scrollsToEnd_;
  } else {
    bar->setValue(kept);
  }
  drawnCount_ = log.size();
}

void FirebaseRunPane::refreshFlags() {
  const bool running = model_->running();
  progressRow_->setVisible(running);
  phase_->setText(rpQs(model_->currentPhase()));
  if (error_) {
    discardWidget(error_);
    error_ = nullptr;
  }
  if (const auto& message = model_->terminalError()) {
    error_ = new InlineNotice("exclamationmark.octagon.fill", Theme::Tone::critical, *message, std::nullopt, nullptr,
                              errorSlot_);
    error_->setObjectName(QStringLiteral("firebase-run-error"));
    errorSlot_->layout()->addWidget(error_);
  }
  done_->setVisible(model_->finished());
  warning_->setVisible(running);
  stopWatching_->setVisible(running);
  close_->setText(rpLoc(running ? "Running…" : "Close"));
  close_->setEnabled(!running);
  close_->setToolTip(rpLoc(running ? "Wait for the run to finish (or Stop watching)" : "Close"));
}

void FirebaseRunPane::askStopWatching() {
  if (confirmation_) return;
  const char* message = model_->creatingProject()
                            ? "The Firebase project is still being created. The CLI keeps running to completion, but "
                              "this app will NOT be provisioned automatically — run Provision once the project exists."
                            : "flutterfire is still rewriting project files. The CLI keeps running to completion; only "
                              "this log view closes.";
  confirmation_ = new ConfirmDialog({localized("Stop watching this run?"), localized(message),
                                     localized("Stop watching and close"), true},
                                    QStringLiteral("firebase-stop-watching-confirm"), this);
  confirmation_->setAttribute(Qt::WA_DeleteOnClose);
  connect(confirmation_, &QDialog::finished, this, [this](int result) {
    confirmation_ = nullptr;
    if (result != QDialog::Accepted) return;
    model_->stopWatching();
    if (onClose_) onClose_();
  });
  confirmation_->open();
}

}  // namespace tw
