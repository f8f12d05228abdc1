#include "Tidewell/Window/Screens/Agents/AgentLaunch.hpp"

#include <QApplication>
#include <QClipboard>

#include <optional>

#include "TWCore/Localization.hpp"
#include "TWExecution/ProcessRunner.hpp"
#include "TWExecution/TerminalCommandCapture.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"

namespace tw {

namespace {

void toast(const std::weak_ptr<ToastCenter>& toasts, ToastTone tone, const std::string& title, const std::string& detail) {
  if (auto center = toasts.lock()) center->show(tone, title, detail);
}

}  // namespace

void startAgentInTerminal(const std::shared_ptr<AppServices>& services, const std::weak_ptr<ToastCenter>& toasts,
                          const std::string& command, const std::string& title) {
  const TWPaths paths = services->paths;
  OffGuiRunner::shared().run<std::optional<std::string>>(
      qApp, "ask-agent-terminal",
      [paths, command, title](std::stop_token) -> std::optional<std::string> {
        try {
          const auto script = TerminalCommandCapture(paths).runInTerminal(command, title);
          TerminalCommandCapture::openInTerminal(script);
          return std::nullopt;
        } catch (const TerminalCommandCapture::UnsafeText&) {
          return localized("The message holds characters a terminal cannot show as they are.");
        } catch (const TerminalCommandCapture::OpenError&) {
          return localized("No terminal emulator was found (set $TERMINAL or install x-terminal-emulator).");
        } catch (const std::exception& failure) {
          return std::string(failure.what());
        }
      },
      [toasts, command](std::optional<std::string> failure) {
        if (!failure) return;
        QApplication::clipboard()->setText(QString::fromStdString(command));
        toast(toasts, ToastTone::warn, localized("Could not open a terminal"),
              *failure + " " + localized("The command is on the clipboard."));
      });
}

void openAgentDesktopApp(const std::filesystem::path& entry, const std::weak_ptr<ToastCenter>& toasts) {
  OffGuiRunner::shared().post([entry, toasts](std::stop_token) {
    try {
      // GLib's launcher starts the application its desktop file names.
      const auto child = ProcessRunner::start("/usr/bin/gio", {"launch", entry.string()}, std::nullopt, std::nullopt,
                                              false, false);
      if (child.exitCode() != 0) throw std::runtime_error(localized("gio launch failed"));
    } catch (const std::exception& failure) {
      toast(toasts, ToastTone::warn, localized("Could not open the agent app"), failure.what());
    }
  });
}

}  // namespace tw
