#include "Tidewell/Window/Screens/Settings/AgentSetupHelp.hpp"

#include <QHBoxLayout>
#include <QPushButton>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "TWCore/TWPaths.hpp"
#include "TWExecution/TerminalCommandCapture.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/WebPageOpener.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsText.hpp"

namespace tw {

bool AgentSetupHelp::isNotInstalled(const std::string& message) {
  return message == ToolMissingCopy::claude() || message == ToolMissingCopy::codex() ||
         message.find("isn't installed") != std::string::npos || message.find("binary not found") != std::string::npos;
}

bool AgentSetupHelp::needsSignIn(const std::string& message) {
  std::string lower = message;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  for (const char* sign : {"/login", "invalid api key", "not logged in", "please log in", "oauth token has expired"})
    if (lower.find(sign) != std::string::npos) return true;
  return false;
}

std::string AgentSetupHelp::signInCommand(AgentKind kind) {
  return std::string("export PATH=\"$HOME/.local/bin:$HOME/.claude/local:$HOME/.npm-global/bin:/opt/homebrew/bin:"
                     "/usr/local/bin:$PATH\"; ") +
         (kind == AgentKind::codex ? "codex login" : "claude auth login");
}

AgentSetupHelp::AgentSetupHelp(AgentKind kind, const std::string& message, const std::filesystem::path& dataRoot,
                               QWidget* parent, SignIn signIn)
    : QWidget(parent) {
  setObjectName("agent-setup-help");
  if (!signIn) {
    signIn = [dataRoot](const std::string& command, const std::string& title) {
      TerminalCommandCapture::openInTerminal(TerminalCommandCapture(TWPaths(dataRoot)).runInTerminal(command, title));
    };
  }
  const bool missing = isNotInstalled(message);
  const bool signedOut = needsSignIn(message);
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  if (missing) {
    auto* guide = new QPushButton(symbolIcon("arrow.down.circle"), settingsText("Installation guide"), this);
    guide->setObjectName("conversation-install-agent");
    connect(guide, &QPushButton::clicked, this, [kind] { openWebPageInBackground(installDocsURL(kind)); });
    line->addWidget(guide);
  }
  if (signedOut) {
    auto* button = new QPushButton(symbolIcon("person.badge.key"), settingsText("Sign in in Terminal"), this);
    button->setObjectName("conversation-sign-in-agent");
    const std::string title =
        localized("Sign in to ") + (kind == AgentKind::codex ? localized("Codex") : localized("Claude Code"));
    connect(button, &QPushButton::clicked, this, [signIn, command = signInCommand(kind), title] {
      // Writing the script and starting the terminal are file and process work: off the GUI thread.
      // A failure shows nothing; the button can be pressed again.
      OffGuiRunner::shared().post([signIn, command, title](std::stop_token) {
        try {
          signIn(command, title);
        } catch (const std::exception&) {
        }
      });
    });
    line->addWidget(button);
  }
  line->addStretch(1);
  if (!missing && !signedOut) {
    hide();  // takes no space
    setFixedHeight(0);
  }
}

}  // namespace tw
