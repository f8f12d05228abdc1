#include "Tidewell/Window/Screens/Run/RunConsoleColumn.hpp"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/Console/JobConsoleView.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Run/RunTabModel.hpp"

namespace tw {

namespace {

QString consoleText(const std::string& text) { return QString::fromStdString(text); }

QLabel* secondary(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
  auto* label = new PlainLabel(text, parent);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

QFont monoCaption() {
  QFont font = Theme::fixedPitchFont();
  font.setPointSizeF(Theme::captionFont().pointSizeF());
  return font;
}

}  // namespace

RunConsoleColumn::RunConsoleColumn(RunTabModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName("run-console-column");
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(24, 12, 24, 16);
  layout_->setSpacing(8);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  auto* title = new PlainLabel(consoleText(TW_L("Console", "Run console header")), this);
  title->setFont(Theme::rowTitleFont());
  header->addWidget(title, 0, Qt::AlignBaseline);
  header->addWidget(secondary(consoleText(TW_L("flutter run · logs", "Run console header")), Theme::calloutFont(),
                              Theme::secondaryText(), this),
                    0, Qt::AlignBaseline);
  job_ = secondary(QString(), monoCaption(), Theme::tertiaryText(), this);
  job_->setObjectName("run-console-job");
  header->addWidget(job_, 0, Qt::AlignBaseline);
  header->addStretch(1);
  copy_ = new QPushButton(this);
  copy_->setObjectName("run-copy-console");
  connect(copy_, &QPushButton::clicked, this, &RunConsoleColumn::copyLogs);
  header->addWidget(copy_);
  layout_->addLayout(header);

  console_ = new JobConsoleView(this);
  console_->setObjectName("run-console");
  layout_->addWidget(console_, 1);
  render();
}

void RunConsoleColumn::render() {
  const auto& lines = model_.lines();
  job_->setVisible(model_.activeJobID().has_value());
  if (model_.activeJobID()) job_->setText(consoleText(RunTabTexts::shortJob(*model_.activeJobID())));
  copy_->setText(consoleText(RunTabTexts::copyTitle(lines.size(), copied_)));
  copy_->setIcon(symbolIcon(copied_ ? "checkmark" : "doc.on.doc"));
  copy_->setEnabled(!lines.empty());
  copy_->setToolTip(plainToolTip(lines.empty() ? TW_L("no logs to copy", "Copy button help")
                                               : TW_L("copy all logs to clipboard", "Copy button help")));

  const auto notice = RunTabTexts::outcomeNotice(model_.runStatus());
  if (notice != shownNotice_) {
    delete notice_;
    notice_ = nullptr;
    shownNotice_ = notice;
    if (notice) {
      notice_ = new InlineNotice(notice->symbol.c_str(), notice->tone, notice->title, std::nullopt, nullptr, this);
      notice_->setObjectName("run-outcome");
      layout_->insertWidget(1, notice_);
    }
  }
  console_->setEmptyHint(consoleText(RunTabTexts::consoleEmptyHint(model_)));
  console_->setLoading(false);
  console_->setLines(lines);
  console_->setHighlightWindow(model_.highlightWindow());
}

void RunConsoleColumn::copyLogs() {
  QApplication::clipboard()->setText(consoleText(RunTabTexts::copiedText(model_.lines())));
  copied_ = true;
  QTimer::singleShot(copiedResetMs, this, [this] {
    copied_ = false;
    render();
  });
  render();
}

RunLastErrorPanel::RunLastErrorPanel(RunTabModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName("run-last-error");
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  QColor red = Theme::toneColor(Theme::Tone::critical);
  QColor tint = palette.color(QPalette::Window);
  // Red at 5 % over the window's ground.
  tint.setRgbF(tint.redF() * 0.95 + red.redF() * 0.05, tint.greenF() * 0.95 + red.greenF() * 0.05,
               tint.blueF() * 0.95 + red.blueF() * 0.05);
  palette.setColor(QPalette::Window, tint);
  setPalette(palette);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 12, 24, 12);
  column->setSpacing(8);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  auto* symbol = new QLabel(this);
  symbol->setPixmap(Theme::tintedSymbol("exclamationmark.triangle.fill", red, 14));
  header->addWidget(symbol);
  title_ = secondary(QString(), Theme::calloutFont(), red, this);
  QFont bold = Theme::calloutFont();
  bold.setWeight(QFont::DemiBold);
  title_->setFont(bold);
  header->addWidget(title_, 0, Qt::AlignBaseline);
  job_ = secondary(QString(), monoCaption(), Theme::secondaryText(), this);
  header->addWidget(job_, 0, Qt::AlignBaseline);
  device_ = secondary(QString(), monoCaption(), Theme::secondaryText(), this);
  device_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  header->addWidget(device_, 0, Qt::AlignBaseline);
  time_ = secondary(QString(), Theme::captionFont(), Theme::tertiaryText(), this);
  header->addWidget(time_, 0, Qt::AlignBaseline);
  header->addStretch(1);
  auto* dismiss = new QPushButton(consoleText(TW_L("Dismiss", "Last error panel")), this);
  dismiss->setObjectName("run-dismiss-error");
  connect(dismiss, &QPushButton::clicked, this, [this] { model_.dismissLastError(); });
  header->addWidget(dismiss);
  column->addLayout(header);

  tail_ = new QPlainTextEdit(this);
  tail_->setObjectName("run-last-error-tail");
  tail_->setReadOnly(true);
  QFont mono = Theme::fixedPitchFont();
  mono.setPointSizeF(11);
  tail_->setFont(mono);
  tail_->setMaximumHeight(150);
  tail_->setFrameShape(QFrame::NoFrame);
  column->addWidget(tail_);
  render();
}

void RunLastErrorPanel::render() {
  const auto& error = model_.lastError();
  if (!error) return;
  title_->setText(consoleText(RunTabTexts::lastErrorTitle(*error)));
  job_->setText(consoleText(RunTabTexts::shortJob(error->jobID)));
  device_->setVisible(error->deviceID.has_value());
  device_->setText(consoleText(error->deviceID.value_or("")));
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(error->timestamp.time_since_epoch()).count();
  time_->setText(QLocale().toString(QDateTime::fromSecsSinceEpoch(seconds), QLocale::ShortFormat));
  const auto tail = consoleText(RunTabTexts::lastErrorTail(*error));
  if (tail_->toPlainText() != tail) tail_->setPlainText(tail);
}

}  // namespace tw
