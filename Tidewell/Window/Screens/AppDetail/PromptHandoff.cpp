#include "Tidewell/Window/Screens/AppDetail/PromptHandoff.hpp"

#include "TWCore/Localization.hpp"
#include "TWDomain/Handoffs/PromptBuilder.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"

namespace tw::PromptHandoff {

std::string key(const std::string& appId, const std::string& feature) { return appId + "/" + feature; }

void sendNow(const std::shared_ptr<AppServices>& services, const std::string& feature, const AppSummary& app) {
  const std::filesystem::path folder = app.path;
  PromptResponse built;
  try {
    built = PromptBuilder().build(app.id, feature, folder, app.androidApplicationId, std::nullopt);
  } catch (const std::exception& failure) {
    services->toasts->show(ToastTone::err, localized("Prompt build failed"), std::string(failure.what()));
    return;
  }
  const std::string inFlight = key(app.id, feature);
  if (!services->beginAgentSend(inFlight)) return;
  const auto kind = PromptDelivery::preferredAgent(services->config());
  const std::string name = kind == pending::AgentKind::codex ? "Codex" : "Claude";
  const auto sending = services->toasts->post(ToastTone::info, localized("Sending to ") + name + "…", feature);
  services->runAgentSend(
      inFlight, sending,
      [&] {
        PromptDelivery::Inject request;
        request.kind = kind;
        request.appID = app.id;
        request.displayName = app.id;
        request.cwd = folder;
        request.pkg = app.androidApplicationId;
        request.text = built.prompt;
        request.openPanel = true;
        services->promptDelivery->inject(request);
      },
      name, feature, std::nullopt);
}

void send(const std::shared_ptr<AppServices>& services, const std::string& feature, const AppSummary& app) {
  OffGuiRunner::shared().post([services, feature, app](std::stop_token) { sendNow(services, feature, app); });
}

}  // namespace tw::PromptHandoff
