#include "Tidewell/Window/Screens/Agents/ComposerView.hpp"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "Tidewell/Container/Toasts.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Agents/ComposerImageCheck.hpp"
#include "Tidewell/Window/Screens/Agents/ComposerText.hpp"
#include "Tidewell/Window/Kit/Terminal/LiveFollowingTerminalView.hpp"
#include "Tidewell/Window/Screens/TerminalPanel/TerminalSessionModel.hpp"

namespace tw {

namespace {

QString composerText(const std::string& text) { return QString::fromStdString(text); }

bool turnRunsIn(const TerminalSessionModel& model) { return model.meta().phase == AgentTranscriptMeta::Phase::working; }

std::string fileName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

QLabel* footerLabel(QWidget* parent) {
  auto* label = new PlainLabel(parent);
  label->setFont(Theme::captionFont());
  label->setStyleSheet(QStringLiteral("color:%1;").arg(Theme::cssColor(Theme::tertiaryText())));
  return label;
}

QToolButton* roundButton(const char* symbol, const char* name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(symbolIcon(symbol));
  button->setIconSize(QSize(20, 20));
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace

ComposerField::ComposerField(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName("conversation-composer");
  setAccessibleName(composerText(localized("Message")));
  setFrameShape(QFrame::NoFrame);
  setTabChangesFocus(false);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  document()->setDocumentMargin(2);
}

void ComposerField::inputMethodEvent(QInputMethodEvent* event) {
  composing_ = !event->preeditString().isEmpty();
  QPlainTextEdit::inputMethodEvent(event);
}

void ComposerField::keyPressEvent(QKeyEvent* event) {
  const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (returnKey && composing_) return;  // the input method commits; nothing is sent or broken
  if (returnKey) {
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers & (Qt::AltModifier | Qt::ShiftModifier)) {
      insertPlainText(QStringLiteral("\n"));
      return;
    }
    if (modifiers == Qt::NoModifier) {
      if (onSend) onSend();
      return;
    }
    event->ignore();  // Ctrl+Return belongs to the request dock
    return;
  }
  if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier) {
    if (onTab && onTab()) return;
    focusNextChild();  // no suggestion: Tab moves focus on as usual
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

ComposerView::ComposerView(TerminalSessionModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName("conversation-composer-strip");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(6);

  suggestions_ = new QWidget(this);
  suggestions_->setObjectName("conversation-slash-list");
  suggestions_->setAttribute(Qt::WA_StyledBackground, true);
  suggestions_->setStyleSheet(QStringLiteral("#conversation-slash-list { background:%1; border:1px solid %2; border-radius:8px; }")
                                  .arg(Theme::cssColor(Theme::cardFill()), Theme::cssColor(Theme::controlBorder())));
  suggestionRows_ = new QVBoxLayout(suggestions_);
  suggestionRows_->setContentsMargins(4, 4, 4, 4);
  suggestionRows_->setSpacing(0);
  layout->addWidget(suggestions_);

  attachments_ = new QWidget(this);
  chips_ = new QHBoxLayout(attachments_);
  chips_->setContentsMargins(0, 0, 0, 0);
  chips_->setSpacing(6);
  layout->addWidget(attachments_);

  auto* input = new QWidget(this);
  input->setObjectName("conversation-input-row");
  input->setAttribute(Qt::WA_StyledBackground, true);
  input->setStyleSheet(QStringLiteral("#conversation-input-row { background:%1; border:1px solid %2; border-radius:8px; }")
                           .arg(Theme::cssColor(palette().color(QPalette::Base)), Theme::cssColor(Theme::controlBorder())));
  auto* row = new QHBoxLayout(input);
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(8);
  attach_ = roundButton("paperclip", "conversation-attach", input);
  attach_->setToolTip(plainToolTip(localized("Attach images")));
  attach_->setAccessibleName(composerText(localized("Attach images")));
  connect(attach_, &QToolButton::clicked, this, [this] { pickImages(); });
  row->addWidget(attach_, 0, Qt::AlignBottom);
  field_ = new ComposerField(input);
  field_->onSend = [this] { send(); };
  field_->onTab = [this] { return applyFirstSuggestion(); };
  connect(field_, &QPlainTextEdit::textChanged, this, [this] {
    fitFieldHeight();
    if (writingDraft_) return;
    writingDraft_ = true;
    model_.setDraft(field_->toPlainText().toStdString());
    writingDraft_ = false;
  });
  row->addWidget(field_, 1);
  stop_ = roundButton("stop.circle.fill", "conversation-stop", input);
  stop_->setToolTip(plainToolTip(localized("Stop this turn (esc)")));
  stop_->setAccessibleName(composerText(localized("Stop")));
  connect(stop_, &QToolButton::clicked, this, [this] { stop(); });
  row->addWidget(stop_, 0, Qt::AlignBottom);
  send_ = roundButton("arrow.up.circle.fill", "conversation-send", input);
  send_->setAccessibleName(composerText(localized("Send")));
  connect(send_, &QToolButton::clicked, this, [this] { send(); });
  row->addWidget(send_, 0, Qt::AlignBottom);
  layout->addWidget(input);

  auto* footer = new QHBoxLayout;
  footer->setSpacing(10);
  hint_ = footerLabel(this);
  hint_->setObjectName("conversation-composer-hint");
  footer->addWidget(hint_);
  footer->addStretch(1);
  modelName_ = footerLabel(this);
  modelName_->setObjectName("conversation-model");
  QFont mono = Theme::fixedPitchFont();
  mono.setPixelSize(Theme::captionFont().pixelSize());
  modelName_->setFont(mono);
  footer->addWidget(modelName_);
  cost_ = footerLabel(this);
  cost_->setObjectName("conversation-cost");
  cost_->setToolTip(plainToolTip(localized("Spent in this conversation so far")));
  footer->addWidget(cost_);
  layout->addLayout(footer);

  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  connect(&model_, &TerminalSessionModel::changed, this, [this] { render(); });
  render();
  fitFieldHeight();
}

void ComposerView::render() {
  const QString draft = composerText(model_.draft());
  if (!writingDraft_ && field_->toPlainText() != draft) {
    writingDraft_ = true;
    field_->setPlainText(draft);
    field_->moveCursor(QTextCursor::End);
    writingDraft_ = false;
  }
  const auto& identity = model_.identity();
  field_->setPlaceholderText(composerText(ComposerText::placeholder(identity.isPortfolio, model_.commandLabel(), identity.displayName)));
  const bool turnRuns = turnRunsIn(model_);
  stop_->setVisible(turnRuns);
  send_->setToolTip(plainToolTip(ComposerText::sendHelp(turnRuns)));
  send_->setEnabled(ComposerText::canSend(model_.draft(), model_.attachments()));
  hint_->setText(composerText(ComposerText::hint(turnRuns)));
  hint_->setMinimumWidth(hint_->sizeHint().width());
  const auto modelName = ComposerText::modelName(model_.meta(), model_.status());
  modelName_->setVisible(modelName.has_value());
  modelName_->setText(modelName ? composerText(*modelName) : QString());
  const auto cost = ComposerText::costText(model_.meta().costUSD);
  cost_->setVisible(cost.has_value());
  cost_->setText(cost ? composerText(*cost) : QString());
  renderSuggestions();
  renderAttachments();
}

void ComposerView::renderSuggestions() {
  const auto suggestions = ComposerText::slashSuggestions(model_.draft(), model_.meta().commands);
  std::vector<std::string> names;
  for (const auto& command : suggestions) names.push_back(command.name);
  suggestions_->setVisible(!suggestions.empty());
  if (names == shownSuggestions_) return;
  shownSuggestions_ = names;
  while (auto* item = suggestionRows_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const auto& command : suggestions) {
    auto* button = new QPushButton(suggestions_);
    button->setObjectName(QStringLiteral("conversation-slash-") + composerText(AXID::slug(command.name)));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("text-align:left; padding:4px 8px;"));
    QString label = QStringLiteral("/") + composerText(command.name);
    if (!command.argumentHint.empty()) label += QStringLiteral("  ") + composerText(command.argumentHint);
    if (!command.description.empty()) label += QStringLiteral("   ") + composerText(command.description);
    button->setText(label);
    const std::string name = command.name;
    connect(button, &QPushButton::clicked, this, [this, name] { applySlashCommand(name); });
    suggestionRows_->addWidget(button);
    button->show();
  }
}

void ComposerView::renderAttachments() {
  const auto& paths = model_.attachments();
  attachments_->setVisible(!paths.empty());
  if (paths == shownAttachments_) return;
  shownAttachments_ = paths;
  while (auto* item = chips_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const auto& path : paths) {
    auto* chip = new QWidget(attachments_);
    chip->setObjectName("conversation-attachment");
    chip->setAttribute(Qt::WA_StyledBackground, true);
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    chip->setStyleSheet(QStringLiteral("#conversation-attachment { background:%1; border-radius:9px; }")
                            .arg(Theme::cssColor(Theme::badgeFill(Theme::Tone::neutral))));
    auto* chipLayout = new QHBoxLayout(chip);
    chipLayout->setContentsMargins(6, 2, 6, 2);
    chipLayout->setSpacing(4);
    auto* icon = new QLabel(chip);
    icon->setPixmap(Theme::tintedSymbol("photo", Theme::secondaryText(), 12));
    chipLayout->addWidget(icon);
    auto* name = new PlainLabel(composerText(fileName(path)), chip);
    name->setFont(Theme::captionFont());
    name->setToolTip(plainToolTip(path));
    chipLayout->addWidget(name);
    auto* remove = new QToolButton(chip);
    remove->setObjectName(QStringLiteral("conversation-remove-attachment-") + composerText(AXID::stableHash(path)));
    remove->setIcon(symbolIcon("xmark.circle.fill"));
    remove->setAutoRaise(true);
    remove->setAccessibleName(composerText(localized("Remove ") + fileName(path)));
    connect(remove, &QToolButton::clicked, this, [this, path] { removeAttachment(path); });
    chipLayout->addWidget(remove);
    chips_->addWidget(chip);
    chip->show();
  }
  chips_->addStretch(1);
}

void ComposerView::fitFieldHeight() {
  const int lineHeight = field_->fontMetrics().lineSpacing();
  int lines = 0;
  for (QTextBlock block = field_->document()->begin(); block.isValid(); block = block.next()) {
    lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
  }
  lines = std::clamp(lines, 1, 10);
  const int margins = static_cast<int>(2 * field_->document()->documentMargin()) + 2 * field_->frameWidth() + 8;
  field_->setFixedHeight(lines * lineHeight + margins);
}

void ComposerView::send() { model_.sendDraft(); }

void ComposerView::stop() { model_.interrupt(); }

bool ComposerView::applyFirstSuggestion() {
  const auto suggestions = ComposerText::slashSuggestions(model_.draft(), model_.meta().commands);
  if (suggestions.empty()) return false;
  applySlashCommand(suggestions.front().name);
  return true;
}

void ComposerView::applySlashCommand(const std::string& name) {
  model_.setDraft(ComposerText::applySlashCommand(name));
  render();
}

void ComposerView::removeAttachment(const std::string& path) {
  auto paths = model_.attachments();
  paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
  model_.setAttachments(std::move(paths));
}

void ComposerView::pickImages() {
  if (!picker_) {
    picker_ = new QFileDialog(this, composerText(localized("Attach images")), composerText(model_.identity().cwd),
                              QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.PNG *.JPG *.JPEG *.GIF *.WEBP)"));
    picker_->setObjectName("conversation-image-picker");
    picker_->setFileMode(QFileDialog::ExistingFiles);
    picker_->setWindowModality(Qt::WindowModal);
    connect(picker_, &QFileDialog::filesSelected, this, [this](const QStringList& files) {
      std::vector<std::string> paths;
      for (const auto& file : files) paths.push_back(file.toStdString());
      addImages(paths);
    });
  }
  picker_->open();
}

void ComposerView::addImages(const std::vector<std::string>& paths) {
  struct Checked {
    std::vector<std::string> accepted;
    std::vector<std::pair<std::string, std::string>> refused;
  };
  OffGuiRunner::shared().run<Checked>(
      this, "images",
      [paths](std::stop_token) {
        Checked checked;
        for (const auto& path : paths) {
          if (auto why = ComposerImageCheck::refusal(path)) {
            checked.refused.emplace_back(path, *why);
          } else {
            checked.accepted.push_back(path);
          }
        }
        return checked;
      },
      [this](Checked checked) {
        auto list = model_.attachments();
        for (const auto& path : checked.accepted) {
          if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
        }
        model_.setAttachments(std::move(list));
        if (checked.refused.empty() || !model_.toasts()) return;
        std::string detail;
        for (const auto& [path, why] : checked.refused) {
          if (!detail.empty()) detail += "\n";
          detail += fileName(path) + ": " + why;
        }
        model_.toasts()->show(ToastTone::warn, localized("Some images were not attached"), detail);
      });
}

}  // namespace tw
