#pragma once
// Binds one app's Ship-to-iOS run to the services: gathers the audit's inputs, keeps the App Store
// Connect answers in a probe box shared by every copy of the frame, and runs each stage.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <tuple>
#include <utility>

#include "TWCore/TWConfig.hpp"
#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Deploy/DeployRequest.hpp"
#include "TWDomain/Deploy/DeployService.hpp"
#include "TWDomain/Gateway/AgentContext.hpp"
#include "TWDomain/Handoffs/HandoffService.hpp"
#include "TWDomain/Release/IosShipAudit.hpp"
#include "TWDomain/Signing/FastlaneScaffold.hpp"
#include "TWDomain/TWPrefs.hpp"
#include "TWIntegrations/AppStoreConnect/ASCRegister.hpp"
#include "TWIntegrations/AppStoreConnect/ASCWriteRecords.hpp"
#include "TWIntegrations/AppStoreConnect/IosStoreState.hpp"

namespace tw {

class EventBus;
class JobManager;
class ToolLocator;
struct AgeRatingDeclaration;

// The long waits of the Ship-to-iOS stages; tests shorten them.
struct ShipIosStageLimits {
  std::chrono::nanoseconds scaffoldTimeout = std::chrono::seconds(180);
  std::chrono::nanoseconds metadataTimeout = std::chrono::seconds(900);
  std::chrono::nanoseconds metadataPoll = std::chrono::milliseconds(1500);
  std::chrono::nanoseconds answersTimeout = std::chrono::seconds(900);
  std::chrono::nanoseconds answersPause = std::chrono::seconds(2);
};

class ShipIosStages {
 public:
  struct Deps {
    std::function<std::optional<TWConfig>()> config;
    std::function<TWPrefs()> prefs;
    std::shared_ptr<ToolLocator> locator;
    // The client's cached state of a bundle id (memory or sidecar; never the network).
    std::function<std::optional<IosStoreState>(const std::string& bundleId)> ascCachedState;
    std::function<RegisterAscAppResult(const std::string& keyPath, const std::string& bundleId,
                                       const std::string& name, std::stop_token)>
        ascRegister;
    std::function<AgeRatingSubmitResponse(const std::filesystem::path&, const std::string& appId,
                                          const AgeRatingDeclaration&)>
        submitAgeRating;
    std::function<DeployService::Started(const std::string& appId, const std::filesystem::path&, const DeployRequest&)>
        startDeploy;
    std::shared_ptr<JobManager> jobs;
    std::function<HandoffService::Started(const HandoffService::Request&, const std::optional<AppSummary>&,
                                          const std::filesystem::path&, const AgentContext&)>
        startHandoff;
    std::function<void(const std::string& jobId)> onDeployStarted;
    std::shared_ptr<EventBus> bus;  // none: nothing is published
    std::string origin{AgentContext::guiOrigin};
  };

  using Limits = ShipIosStageLimits;

  // The App Store Connect answers, shared by every copy of one frame.
  struct ProbeBox {
    std::mutex lock;
    std::optional<bool> ascAppExists;
    std::optional<bool> tfBuildExists;
  };

  // Mirrored counts by slot, published counts by slot, and the iOS files a mirror would overwrite.
  struct ArtResult {
    std::map<std::string, std::int64_t> mirrored;
    std::map<std::string, std::int64_t> published;
    std::int64_t targetFileCount = 0;
  };

  static constexpr std::size_t scaffoldErrorLines = 20;

  ShipIosStages(AppSummary app, std::filesystem::path projectRoot, Deps deps, AgentContext context, std::string lane,
                std::function<void(const std::string&)> log, Limits limits = {});

  const AppSummary& app() const { return app_; }
  const std::filesystem::path& projectRoot() const { return projectRoot_; }
  const std::string& lane() const { return lane_; }
  const std::shared_ptr<ProbeBox>& probe() const { return probe_; }

  // Never fails.
  IosShipAudit::Readiness audit() const;
  // Fails with the stage's error; AgentError::cancelled() when the stop token ended it.
  void execute(IosShipAudit::Stage stage, const IosShipAudit::Readiness& readiness, std::stop_token stop) const;
  // A stored "no app record" becomes unknown again.
  void forgetMissingAscApp() const;

  static IosShipAudit::Inputs gatherInputs(
      const AppSummary& app, const std::filesystem::path& projectRoot, const std::optional<TWConfig>& config,
      const TWPrefs& prefs, const std::function<std::optional<IosStoreState>(const std::string&)>& ascCachedState);
  static IosShipAudit::Inputs auditInputs(
      const AppSummary& app, const std::filesystem::path& projectRoot, const std::optional<TWConfig>& config,
      const TWPrefs& prefs, const std::function<std::optional<IosStoreState>(const std::string&)>& ascCachedState) {
    return gatherInputs(app, projectRoot, config, prefs, ascCachedState);
  }

  // ---- Stage operations ----
  void runScaffold(std::stop_token stop) const;
  void runSigning() const;
  void runAscApp(std::stop_token stop) const;
  void runMetadata(const std::string& locale, std::stop_token stop) const;
  void runAssets(const std::string& locale) const;
  void runQuestionnaires(std::stop_token stop) const;
  void runDeploy(std::stop_token stop) const;

  // The signing stage's file work: (scaffold response, whether the Appfile was written).
  static std::pair<std::optional<IosScaffoldResponse>, bool> wireSigningFiles(
      const std::string& bundleId, const std::string& appleId, const std::string& teamId,
      const std::optional<std::string>& itcTeamId, const std::filesystem::path& projectRoot, const std::string& appId);
  static ArtResult mirrorAndPublish(const std::filesystem::path& projectRoot, const std::string& locale);

 private:
  void log(const std::string& line) const {
    if (log_) log_(line);
  }

  AppSummary app_;
  std::filesystem::path projectRoot_;
  Deps deps_;
  AgentContext context_;
  std::string lane_;
  std::function<void(const std::string&)> log_;
  Limits limits_;
  std::shared_ptr<ProbeBox> probe_;
};

}  // namespace tw
