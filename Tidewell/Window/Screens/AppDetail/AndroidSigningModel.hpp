#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Signing/SigningService.hpp"

namespace tw {

class AppServices;

// The state behind the Android release-signing sheet: the certificate identity, passwords and
// keystore details, checked before anything runs, then handed to the signing service off the GUI
// thread. Lives on the GUI thread; observers hear that something changed, only when it did.
class AndroidSigningModel {
 public:
  struct Conflict {
    std::string keystorePath;
    std::string hint;
    bool operator==(const Conflict&) const = default;
  };
  // Runs `work` off the GUI thread and the continuation it returns back on it.
  using OffGui = std::function<void(std::function<std::function<void()>()> work)>;
  using Keytool = std::function<SigningService::KeytoolRunner(std::optional<std::string> searchPath)>;
  struct Deps {
    std::shared_ptr<AppServices> services;
    OffGui offGui;
    Keytool keytool = [](std::optional<std::string> path) { return SigningService::KeytoolRunner::live(std::move(path)); };
  };
  using Observer = std::function<void()>;

  AndroidSigningModel(Deps deps, AppSummary app);

  std::uint64_t addObserver(Observer observer);
  void removeObserver(std::uint64_t token);

  const AppSummary& app() const { return app_; }
  const std::string& id() const { return id_; }

  // The fields the sheet binds its controls to.
  std::string cn, o, c, ou, l, st;
  std::string storePassword, keyPassword;
  bool samePassword = true;
  std::string alias;
  long long validityDays = 10000;
  bool allowOverwrite = false;
  // Call after changing a field above: observers hear of it.
  void changed();

  const std::string& keystoreFilename() const { return keystoreFilename_; }
  // A new name drops the conflict and the permission to replace.
  void setKeystoreFilename(std::string name);
  const std::optional<std::string>& keystoreDir() const { return keystoreDir_; }
  bool prefsLoaded() const { return prefsLoaded_; }
  bool submitting() const { return submitting_; }
  const std::optional<std::string>& errorDetail() const { return errorDetail_; }
  const std::optional<Conflict>& conflict() const { return conflict_; }

  std::string effectiveKeyPassword() const { return samePassword ? storePassword : keyPassword; }
  std::optional<std::string> keystoreDirProblem() const;
  std::optional<std::string> storePasswordProblem() const;
  std::optional<std::string> keyPasswordProblem() const;
  bool canSubmit() const;

  // Checks a chosen folder; an acceptable one is kept and saved as the default.
  void useKeystoreDir(const std::string& folder);
  // Runs the signing service; `onDone` hears of a success only.
  void submit(std::function<void(const SigningService::SigningSetupResponse&)> onDone);

  // The request a submission sends.
  SigningService::SigningSetupRequest request() const;

 private:
  void loadPrefs();
  std::vector<std::string> roots() const;
  void notify();

  Deps deps_;
  AppSummary app_;
  std::string id_;
  std::string keystoreFilename_;
  std::optional<std::string> keystoreDir_;
  bool prefsLoaded_ = false;
  bool submitting_ = false;
  std::optional<std::string> errorDetail_;
  std::optional<Conflict> conflict_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  std::map<std::uint64_t, Observer> observers_;
  std::uint64_t nextObserver_ = 1;
};

}  // namespace tw
