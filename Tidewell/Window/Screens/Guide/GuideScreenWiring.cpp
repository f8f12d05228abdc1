#include "Tidewell/Window/Screens/Guide/GuideScreenWiring.hpp"

#include "TWCore/Localization.hpp"
#include "TWExecution/TerminalCommandCapture.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"
#include "Tidewell/Window/Screens/Guide/GuideScreen.hpp"

namespace tw {

QWidget* makeGuideScreen(const WindowContext& context, QWidget* parent) {
  const TerminalCommandCapture capture(context.services->paths);
  GuideRunCommand run = [capture](const std::string& command, std::function<void(const std::string&)> failed) {
    OffGuiRunner::shared().post([capture, command, failed](std::stop_token) {
      std::filesystem::path script;
      try {
        script = capture.runInTerminal(command, localized("From the Tidewell Guide"));
      } catch (const std::exception& error) {
        failed(error.what());
        return;
      }
      try {
        TerminalCommandCapture::openInTerminal(script);
      } catch (const std::exception&) {
        failed(localized("Copy the command and run it in Terminal instead."));
      }
    });
  };
  GuideRunFailure failure = [toasts = context.toasts](const std::string& detail) {
    if (toasts) toasts->show(ToastTone::err, localized("Couldn't open Terminal"), detail);
  };
  return new GuideScreen(context.defaults, std::move(run), std::move(failure), parent);
}

}  // namespace tw
