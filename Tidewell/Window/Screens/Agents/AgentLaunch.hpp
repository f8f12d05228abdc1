#pragma once
// Starting an agent for the person: a terminal on a shell line they confirm with Enter, or the
// agent's desktop application. Both run off the GUI thread; failures come back as toasts.
#include <filesystem>
#include <memory>
#include <string>

namespace tw {

class AppServices;
class ToastCenter;

// Writes the terminal script and opens a terminal on it. Without a terminal, or for a command
// that cannot be shown faithfully, the command goes to the clipboard and a toast says why.
void startAgentInTerminal(const std::shared_ptr<AppServices>& services, const std::weak_ptr<ToastCenter>& toasts,
                          const std::string& command, const std::string& title);
// Launches the application of a desktop entry.
void openAgentDesktopApp(const std::filesystem::path& entry, const std::weak_ptr<ToastCenter>& toasts);

}  // namespace tw
