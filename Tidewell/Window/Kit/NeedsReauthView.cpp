#include "Tidewell/Window/Kit/NeedsReauthView.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <stdexcept>

#include "TWCore/Localization.hpp"
#include "TWExecution/TerminalCommandCapture.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/CopyButton.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/WrapsVertically.hpp"

namespace tw {

namespace {

constexpr const char* scriptTitle = "Re-authenticate user ADC";

struct OpenOutcome {
  std::string command;
  std::optional<std::string> error;
};

QColor reauthTint() { return Theme::toneColor(Theme::Tone::caution); }

QFont commandFont() {
  QFont font = Theme::codeValueFont();
  font.setPixelSize(Theme::captionFont().pixelSize() + 1);
  return font;
}

QLabel* selectableText(QLabel* label) {
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return label;
}

}  // namespace

NeedsReauthView::Deps NeedsReauthView::Deps::live(const std::shared_ptr<AppServices>& services) {
  std::weak_ptr<AppServices> weak = services;
  Deps deps;
  deps.gcloudCommand = [weak] {
    const auto held = weak.lock();
    const auto config = held ? held->config() : std::nullopt;
    return GoogleCreds::adcLoginCommand(config ? config->google.userOauthClientJson : std::nullopt);
  };
  deps.writeScript = [weak](const std::string& command, const std::string& title) {
    const auto held = weak.lock();
    if (!held) throw std::runtime_error(localized("Tidewell is shutting down."));
    return TerminalCommandCapture(held->paths).runInTerminal(command, title);
  };
  deps.openScript = [](const std::filesystem::path& script) { TerminalCommandCapture::openInTerminal(script); };
  deps.toastOk = [weak](const std::string& title, const std::string& detail) {
    if (const auto held = weak.lock(); held && held->toasts) held->toasts->show(ToastTone::ok, title, detail);
  };
  return deps;
}

std::string NeedsReauthView::defaultHeadline() { return localized("ADC token expired — re-run the gcloud command"); }

std::string NeedsReauthView::helpText(const std::optional<std::string>& detail) {
  // The credentials code says "… not found at <path>" when there was never a sign-in.
  if (detail && detail->find("not found at") != std::string::npos)
    return localized("Tidewell reads this with your Google login. Run this once in Terminal (it opens your browser to "
                     "sign in), then click refresh here. Guide → Extra features explains the one-time Google setup.");
  std::string text = localized("While the OAuth consent screen sits in test mode, refresh tokens expire after 7 days. "
                               "Run this in a terminal to refresh, then click refresh in this panel.");
  if (detail) text += " " + localized("Detail: ") + *detail;
  return text;
}

NeedsReauthView::NeedsReauthView(Deps deps, const std::optional<std::string>& detail,
                                 const std::optional<std::string>& message, QWidget* parent)
    : TintedPanel(reauthTint(), 14, parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("gate-needs-reauth"));
  content()->setSpacing(12);

  auto* headlineRow = new QHBoxLayout();
  headlineRow->setSpacing(6);
  auto* symbol = new PlainLabel(this);
  symbol->setPixmap(Theme::tintedSymbol("person.badge.key.fill", reauthTint(), 16));
  headlineRow->addWidget(symbol, 0, Qt::AlignTop);
  headline_ = new PlainLabel(QString::fromStdString(message ? *message : defaultHeadline()), this);
  headline_->setObjectName(QStringLiteral("gate-reauth-title"));
  QFont headlineFont = Theme::calloutFont();
  headlineFont.setWeight(QFont::DemiBold);
  headline_->setFont(headlineFont);
  headlineRow->addWidget(wrapsVertically(selectableText(headline_), this), 1);
  content()->addLayout(headlineRow);

  help_ = new PlainLabel(QString::fromStdString(helpText(detail)), this);
  help_->setObjectName(QStringLiteral("gate-reauth-help"));
  help_->setFont(Theme::calloutFont());
  help_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  content()->addWidget(wrapsVertically(selectableText(help_), this));

  // The command breaks after its slashes and hyphens, so a long client-file path still wraps.
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("gate-reauth-command-box"));
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QStringLiteral("QWidget#gate-reauth-command-box { background: %1; border: 1px solid %2;"
                                    " border-radius: 6px; }")
                         .arg(Theme::cssColor(Theme::fieldFill()), Theme::cssColor(Theme::hairline())));
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(10, 10, 10, 10);
  command_ = new PlainLabel(box);
  command_->setObjectName(QStringLiteral("gate-reauth-command"));
  command_->setFont(commandFont());
  boxLayout->addWidget(wrapsVertically(selectableText(command_), box));
  content()->addWidget(box);

  auto* buttons = new QHBoxLayout();
  open_ = new QPushButton(QString::fromStdString(localized("Open in Terminal")), this);
  open_->setObjectName(QStringLiteral("gate-reauth-open-terminal"));
  Theme::styleButton(open_, Theme::ButtonKind::primary);
  connect(open_, &QPushButton::clicked, this, [this] { openInTerminal(); });
  buttons->addWidget(open_);
  copy_ = new CopyButton([this] { return command_->text(); }, this);
  copy_->setObjectName(QStringLiteral("gate-reauth-copy"));
  Theme::styleButton(copy_, Theme::ButtonKind::secondary);
  buttons->addWidget(copy_);
  buttons->addStretch(1);
  content()->addLayout(buttons);

  openError_ = new PlainLabel(this);
  openError_->setObjectName(QStringLiteral("gate-reauth-open-error"));
  openError_->setFont(Theme::captionFont());
  openError_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::toneColor(Theme::Tone::critical))));
  content()->addWidget(wrapsVertically(selectableText(openError_), this));
  showOpenError(std::nullopt);
  // Height beyond what the texts need stays below them.
  content()->addStretch(1);

  refreshCommand();
}

void NeedsReauthView::showEvent(QShowEvent* event) {
  TintedPanel::showEvent(event);
  if (!event->spontaneous()) refreshCommand();
}

void NeedsReauthView::refreshCommand() {
  if (!deps_.gcloudCommand) return;
  OffGuiRunner::shared().run<std::string>(
      this, "command", [command = deps_.gcloudCommand](std::stop_token) { return command(); },
      [this](std::string command) { showCommand(command); });
}

void NeedsReauthView::showCommand(const std::string& command) { command_->setText(QString::fromStdString(command)); }

void NeedsReauthView::showOpenError(const std::optional<std::string>& message) {
  openError_->setText(message ? QString::fromStdString(*message) : QString());
  openError_->parentWidget()->setVisible(message.has_value());
}

void NeedsReauthView::openInTerminal() {
  showOpenError(std::nullopt);
  Deps deps = deps_;
  OffGuiRunner::shared().run<OpenOutcome>(
      this, "open-terminal",
      [deps](std::stop_token) {
        OpenOutcome outcome;
        outcome.command = deps.gcloudCommand ? deps.gcloudCommand() : std::string();
        std::filesystem::path script;
        try {
          script = deps.writeScript(outcome.command, localized(scriptTitle));
        } catch (const std::exception& error) {
          outcome.error = localized("Could not prepare the reauth script: ") + error.what();
          return outcome;
        }
        try {
          deps.openScript(script);
        } catch (const std::exception&) {
          outcome.error = localized("Could not open Terminal for ") + script.filename().string() + ".";
        }
        return outcome;
      },
      [this](OpenOutcome outcome) {
        showCommand(outcome.command);
        if (outcome.error) {
          showOpenError(outcome.error);
        } else if (deps_.toastOk) {
          deps_.toastOk(localized("Opened Terminal"),
                        localized("Press Enter in the new window to run, then click refresh in this panel."));
        }
      });
}

}  // namespace tw
