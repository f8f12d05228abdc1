#include "Tidewell/Window/Screens/Doctor/LoginStatusMonitorWiring.hpp"

#include "TWCore/Localization.hpp"
#include "TWDomain/Doctor/LoginStatusService.hpp"
#include "TWExecution/TerminalCommandCapture.hpp"
#include "Tidewell/Bindings/OpenIn.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/AppVisibility.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"

namespace tw {

std::unique_ptr<LoginStatusMonitor> makeLoginStatusMonitor(std::shared_ptr<AppServices> services,
                                                           std::shared_ptr<ToastPresenter> toasts, AppVisibility& visibility,
                                                           WindowScheduler scheduler, QObject* receiver) {
  auto logins = services->loginStatus;
  const TerminalCommandCapture capture(services->paths);
  return std::make_unique<LoginStatusMonitor>(LoginStatusMonitor::Deps{
      [logins] { return logins ? logins->cachedReport() : std::nullopt; },
      [logins] { return logins ? logins->refresh() : std::nullopt; },
      [services] { return services->config().has_value() && !services->bootPausedForImport(); },
      [&visibility] { return visibility.isVisible(); },
      [] { return std::chrono::system_clock::now(); },
      std::move(scheduler),
      [receiver](const std::string& key, std::function<std::function<void()>()> work) {
        OffGuiRunner::shared().run<std::function<void()>>(
            receiver, key, [work = std::move(work)](std::stop_token) { return work(); },
            [](std::function<void()> then) { then(); });
      },
      [capture](const std::string& command, const std::string& title, Instant now) {
        return capture.runInTerminal(command, title, now);
      },
      [](const std::filesystem::path& script) { TerminalCommandCapture::openInTerminal(script); },
      [toasts](const std::string& url) {
        OffGuiRunner::shared().post([url, toasts](std::stop_token) {
          try {
            OpenIn::webPage(url);
          } catch (const std::exception&) {
            if (toasts) toasts->show(ToastTone::err, localized("Bad link"), url);
          }
        });
      },
      [toasts](ToastTone tone, const std::string& title, const std::optional<std::string>& detail) {
        if (toasts) toasts->show(tone, title, detail);
      }});
}

}  // namespace tw
