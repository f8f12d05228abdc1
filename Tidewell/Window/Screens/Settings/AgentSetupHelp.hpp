#pragma once
#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>

#include "TWExecution/AgentSession.hpp"

namespace tw {

// Under a failed agent session: the agent's installation guide when its tool is missing, a
// sign-in in a terminal when the person is signed out. Draws nothing for any other failure.
class AgentSetupHelp final : public QWidget {
 public:
  // Writes the sign-in script and opens it in a terminal; throws when it cannot.
  using SignIn = std::function<void(const std::string& command, const std::string& title)>;

  AgentSetupHelp(AgentKind kind, const std::string& message, const std::filesystem::path& dataRoot,
                 QWidget* parent = nullptr, SignIn signIn = {});

  static bool isNotInstalled(const std::string& message);
  static bool needsSignIn(const std::string& message);
  // The command the terminal runs, with the usual install folders ahead of the shell's PATH.
  static std::string signInCommand(AgentKind kind);
};

}  // namespace tw
