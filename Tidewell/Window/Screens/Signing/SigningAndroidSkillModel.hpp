#pragma once
// The state behind the Android signing sheet of one app: the upload key (the portfolio's shared
// key or a keystore of the app's own), the two steps of a run (key.properties, then the fastlane
// scaffold), their results and the run's outcome. Lives on the GUI thread; file, keyring and
// keytool work runs off it. The passwords stay in this object and leave it only inside the
// request handed to the signing service.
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
#include "TWDomain/Signing/SharedUploadKey.hpp"
#include "TWDomain/Signing/SigningService.hpp"
#include "Tidewell/Window/Screens/Signing/SkillRunSummary.hpp"

namespace tw {

class AppServices;

// The two pieces of work of a run, each blocking: callers run them off the GUI thread.
struct SigningAndroidSkillBackend {
  std::function<SigningService::KeyPropertiesResponse(const std::string& appId, const std::filesystem::path& projectRoot,
                                                      const SigningService::KeyPropertiesRequest& request,
                                                      const std::optional<std::string>& searchPath)>
      writeKeyProperties;
  std::function<AndroidScaffoldResponse(const std::string& appId, const std::filesystem::path& projectRoot,
                                        const std::optional<std::string>& jsonKeyFile, bool force)>
      scaffold;

  // The signing service with the live keytool runner.
  static SigningAndroidSkillBackend live();
};

class SigningAndroidSkillModel {
 public:
  enum class KeySource { shared, own };
  // Runs `work` off the GUI thread and the continuation it returns back on it.
  using OffGui = std::function<void(std::function<std::function<void()>(std::stop_token)> work)>;
  // Runs a task on the GUI thread, from any thread.
  using ToGui = std::function<void(std::function<void()> task)>;
  struct Deps {
    std::shared_ptr<AppServices> services;
    SigningAndroidSkillBackend backend;
    OffGui offGui;
    ToGui toGui;
    std::function<void()> rescan;  // called off the GUI thread; none: a full rescan of the container
  };
  using Observer = std::function<void()>;

  // What the GUI thread may not read itself, read once at creation and again after a shared key
  // was saved.
  struct SharedKeyFacts {
    std::optional<SharedUploadKey> key;
    bool keystoreExists = false;
    std::optional<std::string> keyringProblem;  // the keyring could not give the passwords
    SharedUploadKeyService::Usage usage;
    bool operator==(const SharedKeyFacts&) const = default;
  };
  // What the file system says of one typed keystore path.
  struct PathFacts {
    std::string path;  // as typed
    bool existingFile = false;
    std::optional<std::string> problem;
    bool operator==(const PathFacts&) const = default;
  };

  SigningAndroidSkillModel(Deps deps, AppSummary app);
  ~SigningAndroidSkillModel();

  std::uint64_t addObserver(Observer observer);
  void removeObserver(std::uint64_t token);

  const AppSummary& app() const { return app_; }
  const std::string& id() const { return id_; }

  // ---- Inputs ----
  const std::string& keystorePath() const { return keystorePath_; }
  const std::string& alias() const { return alias_; }
  const std::string& storePassword() const { return storePassword_; }
  const std::string& keyPassword() const { return keyPassword_; }
  const std::string& confirmPassword() const { return confirmPassword_; }
  bool sameKeyPassword() const { return sameKeyPassword_; }
  KeySource keySource() const { return keySource_; }
  bool forceScaffold() const { return forceScaffold_; }
  bool forceKeyProps() const { return forceKeyProps_; }
  void setKeystorePath(const std::string& value);
  void setAlias(const std::string& value);
  void setStorePassword(const std::string& value);
  void setKeyPassword(const std::string& value);
  void setConfirmPassword(const std::string& value);
  void setSameKeyPassword(bool value);
  void setKeySource(KeySource value);
  void setForceScaffold(bool value);
  void setForceKeyProps(bool value);

  // ---- The shared key ----
  const std::optional<SharedUploadKey>& sharedKey() const { return shared_.key; }
  bool sharedKeystoreExists() const { return shared_.keystoreExists; }
  const std::optional<std::string>& keyringProblem() const { return shared_.keyringProblem; }
  const SharedUploadKeyService::Usage& usage() const { return shared_.usage; }
  // Reads the stored shared key and the project's use of it again (after a sheet saved one).
  void reloadSharedKey(std::function<void()> then = nullptr);

  // ---- Run state ----
  SkillStepStatus keyPropsStep() const { return keyPropsStep_; }
  SkillStepStatus scaffoldStep() const { return scaffoldStep_; }
  bool applying() const { return applying_; }
  bool hydrated() const { return hydrated_; }
  const std::optional<std::string>& keyPropsConflict() const { return keyPropsConflict_; }
  const std::optional<std::string>& keyPropsError() const { return keyPropsError_; }
  const std::optional<std::string>& scaffoldError() const { return scaffoldError_; }
  const std::optional<SigningService::KeyPropertiesResponse>& keyPropsResult() const { return keyPropsResult_; }
  const std::optional<AndroidScaffoldResponse>& scaffoldResult() const { return scaffoldResult_; }
  const std::optional<SkillRunSummary>& summary() const { return summary_; }

  // ---- Derived ----
  std::string effectiveKeyPassword() const { return sameKeyPassword_ ? storePassword_ : keyPassword_; }
  // Whether a regular file is at the typed path; none until the path has been looked at.
  std::optional<bool> keystoreFileExists() const;
  std::optional<std::string> keystorePathProblem() const;
  bool passwordMismatch() const;
  bool canApply() const;
  bool canRetry() const;
  int scaffoldConflictCount() const;
  // The request the next Apply hands to the signing service.
  SigningService::KeyPropertiesRequest request() const;

  void apply();

  // The blocking reads, public for their own tests.
  static SharedKeyFacts readSharedKeyFacts(const SharedUploadKeyStore& store, const std::filesystem::path& project);
  static PathFacts readPathFacts(const std::string& typed, const std::vector<std::string>& roots);

 private:
  void load();
  void checkPath();
  void editedKeyInput();
  void resetRunState();
  void recordStep(const SigningWirePipeline::Step& step);
  void finish(std::uint64_t run, const SigningWirePipeline::AndroidOutcome& outcome);
  std::vector<std::string> rootPaths() const;
  void notify();
  template <class Value>
  bool store(Value& field, const Value& value) {
    if (field == value) return false;
    field = value;
    return true;
  }

  Deps deps_;
  AppSummary app_;
  std::string id_;
  std::string keystorePath_;
  std::string alias_ = "upload";
  std::string storePassword_;
  std::string keyPassword_;
  bool sameKeyPassword_ = true;
  KeySource keySource_ = KeySource::shared;
  SharedKeyFacts shared_;
  std::string confirmPassword_;
  bool forceScaffold_ = false;
  bool forceKeyProps_ = false;
  std::optional<std::string> keyPropsConflict_;
  SkillStepStatus keyPropsStep_ = SkillStepStatus::idle;
  SkillStepStatus scaffoldStep_ = SkillStepStatus::idle;
  bool applying_ = false;
  std::optional<std::string> keyPropsError_;
  std::optional<std::string> scaffoldError_;
  std::optional<SigningService::KeyPropertiesResponse> keyPropsResult_;
  std::optional<AndroidScaffoldResponse> scaffoldResult_;
  std::optional<SkillRunSummary> summary_;
  bool hydrated_ = false;
  std::optional<PathFacts> pathFacts_;
  std::uint64_t run_ = 0;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  std::map<std::uint64_t, Observer> observers_;
  std::uint64_t nextObserver_ = 1;
};

}  // namespace tw
