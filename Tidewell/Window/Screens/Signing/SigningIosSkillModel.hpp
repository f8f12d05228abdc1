#pragma once
// The state behind the iOS signing sheet of one app: the Apple identity, the App Store Connect key
// (chosen, or imported from a .p8), and the three steps of a run: the Appfile, the bundle id's
// registration and the iOS fastlane files. Lives on the GUI thread; files, the keyring-free key
// store and App Store Connect are reached off it. The pasted key's text goes only to the key store.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Signing/SigningService.hpp"
#include "Tidewell/Window/Screens/Signing/SkillRunSummary.hpp"

namespace tw {

class AppServices;

// The three pieces of work of a run. writeAppfile and scaffold block; registerBundleId talks to
// App Store Connect. Callers run all three off the GUI thread.
struct SigningIosSkillBackend {
  std::function<SigningService::IosSigningConfigResponse(const std::string& appId, const std::filesystem::path& projectRoot,
                                                         const SigningService::IosSigningConfigRequest& request)>
      writeAppfile;
  std::function<RegisterBundleIdResult(const std::string& appId, const std::filesystem::path& projectRoot,
                                       const std::optional<std::string>& appName, const std::string& ascKeyPath)>
      registerBundleId;
  std::function<IosScaffoldResponse(const std::string& appId, const std::filesystem::path& projectRoot, bool force)> scaffold;

  static SigningIosSkillBackend live(const std::shared_ptr<AppServices>& services);
};

class SigningIosSkillModel {
 public:
  using OffGui = std::function<void(std::function<std::function<void()>(std::stop_token)> work)>;
  using Post = std::function<void(std::function<void()> task)>;
  struct Deps {
    std::shared_ptr<AppServices> services;
    SigningIosSkillBackend backend;
    OffGui offGui;
    Post toGui;                     // a task on the GUI thread, from any thread
    Post background;                // fire-and-forget work off the GUI thread
    std::function<void()> rescan;   // off the GUI thread; none: a full rescan of the container
  };
  using Observer = std::function<void()>;

  SigningIosSkillModel(Deps deps, AppSummary app);
  ~SigningIosSkillModel();

  std::uint64_t addObserver(Observer observer);
  void removeObserver(std::uint64_t token);

  const AppSummary& app() const { return app_; }
  const std::string& id() const { return id_; }

  // ---- Identity and key inputs (a real change clears the last run's pills and summary) ----
  const std::string& teamId() const { return teamId_; }
  const std::string& itcTeamId() const { return itcTeamId_; }
  const std::string& bundleId() const { return bundleId_; }
  const std::string& appleId() const { return appleId_; }
  const std::optional<std::string>& ascKeyPath() const { return ascKeyPath_; }
  bool registerBundleNow() const { return registerBundleNow_; }
  bool forceScaffold() const { return forceScaffold_; }
  bool allowOverwrite() const { return allowOverwrite_; }
  void setTeamId(const std::string& value);
  void setItcTeamId(const std::string& value);
  void setBundleId(const std::string& value);
  void setAppleId(const std::string& value);
  void setAscKeyPath(const std::optional<std::string>& value);
  void setRegisterBundleNow(bool value);
  void setForceScaffold(bool value);
  void setAllowOverwrite(bool value);

  // ---- The paste-a-key form ----
  bool showPasteKey() const { return showPasteKey_; }
  const std::string& pasteKeyId() const { return pasteKeyId_; }
  const std::string& pasteIssuerId() const { return pasteIssuerId_; }
  const std::string& pastePem() const { return pastePem_; }
  bool savingKey() const { return savingKey_; }
  const std::optional<std::string>& keyError() const { return keyError_; }
  void setShowPasteKey(bool value);
  void setPasteKeyId(const std::string& value);
  void setPasteIssuerId(const std::string& value);
  void setPastePem(const std::string& value);
  // Reads a .p8 into the form; its Key ID comes from an AuthKey_<id>.p8 name.
  void loadKeyFile(const std::string& path);
  void savePastedKey();

  // ---- Status and run ----
  const std::optional<SigningService::IosSigningStatusResponse>& status() const { return status_; }
  bool statusLoaded() const { return statusLoaded_; }
  bool hydrated() const { return hydrated_; }
  const std::optional<std::string>& registeredAscAppId() const { return registeredAscAppId_; }
  SkillStepStatus appfileStep() const { return appfileStep_; }
  SkillStepStatus bundleIdStep() const { return bundleIdStep_; }
  SkillStepStatus scaffoldStep() const { return scaffoldStep_; }
  bool applying() const { return applying_; }
  const std::optional<std::string>& writeError() const { return writeError_; }
  const std::optional<std::string>& bundleError() const { return bundleError_; }
  const std::optional<std::string>& scaffoldError() const { return scaffoldError_; }
  // The Appfile on disk that differs from the values (the last run refused to replace it).
  const std::optional<std::string>& appfileConflict() const { return appfileConflict_; }
  const std::optional<RegisterBundleIdResult>& registerResult() const { return registerResult_; }
  const std::optional<IosScaffoldResponse>& scaffoldResult() const { return scaffoldResult_; }
  const std::optional<SkillRunSummary>& summary() const { return summary_; }
  const std::optional<std::string>& bundleSkipReason() const { return bundleSkipReason_; }

  // ---- Derived ----
  static bool isTenCharacterId(const std::string& text);
  // Upper-cased, ASCII letters and digits only, at most ten of them.
  static std::string normalizedTenCharacterId(const std::string& text);
  bool teamIdValid() const { return isTenCharacterId(teamId_); }
  bool itcTeamIdValid() const { return itcTeamId_.empty() || isTenCharacterId(itcTeamId_); }
  bool pasteKeyIdValid() const { return isTenCharacterId(pasteKeyId_); }
  std::optional<std::string> selectedKeyIssuerId() const;
  bool canApply() const;
  bool canSavePastedKey() const;
  bool hasFailedSteps() const;
  int scaffoldConflictCount() const;
  static std::string teamIdHint();
  static std::string appleIdHint();

  void hydrate();
  void apply();

 private:
  void resetOutcome();
  void applyStep(const SigningWirePipeline::Step& step);
  void finish(std::uint64_t run, const SigningWirePipeline::IosOutcome& outcome,
              const std::optional<std::string>& conflictPath);
  void notify();
  template <class Value>
  bool store(Value& field, const Value& value) {
    if (field == value) return false;
    field = value;
    return true;
  }
  void setText(std::string& field, const std::string& value, bool resets);

  Deps deps_;
  AppSummary app_;
  std::string id_;
  std::string teamId_, itcTeamId_, bundleId_, appleId_;
  std::optional<std::string> ascKeyPath_;
  bool registerBundleNow_ = true;
  bool forceScaffold_ = false;
  bool allowOverwrite_ = false;
  std::optional<std::string> registeredAscAppId_;
  bool registerDefaultApplied_ = false;
  bool showPasteKey_ = false;
  std::string pasteKeyId_, pasteIssuerId_, pastePem_;
  bool savingKey_ = false;
  std::optional<std::string> keyError_;
  SkillStepStatus appfileStep_ = SkillStepStatus::idle;
  SkillStepStatus bundleIdStep_ = SkillStepStatus::idle;
  SkillStepStatus scaffoldStep_ = SkillStepStatus::idle;
  bool applying_ = false;
  std::optional<std::string> writeError_, bundleError_, scaffoldError_;
  std::optional<std::string> appfileConflict_;
  std::optional<RegisterBundleIdResult> registerResult_;
  std::optional<IosScaffoldResponse> scaffoldResult_;
  std::optional<SkillRunSummary> summary_;
  std::optional<std::string> bundleSkipReason_;
  std::optional<SigningService::IosSigningStatusResponse> status_;
  bool statusLoaded_ = false;
  bool hydrated_ = false;
  bool loading_ = false;
  bool reloadWanted_ = false;
  std::uint64_t run_ = 0;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  std::map<std::uint64_t, Observer> observers_;
  std::uint64_t nextObserver_ = 1;
};

}  // namespace tw
