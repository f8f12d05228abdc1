#pragma once
// The state behind the iOS signing (Appfile) sheet of one app: the four values fastlane needs,
// prefilled from the project, the configuration and the preferences, checked, and written into
// ios/fastlane/Appfile by the signing service. An Appfile that differs is replaced only once the
// person allowed it. Lives on the GUI thread; file work runs off it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Signing/SigningService.hpp"

namespace tw {

class AppServices;

class IosSigningModel {
 public:
  using OffGui = std::function<void(std::function<std::function<void()>(std::stop_token)> work)>;
  struct Deps {
    std::shared_ptr<AppServices> services;
    OffGui offGui;
  };
  struct Conflict {
    std::string appfilePath;
    bool operator==(const Conflict&) const = default;
  };
  using Observer = std::function<void()>;

  IosSigningModel(Deps deps, AppSummary app);

  std::uint64_t addObserver(Observer observer);
  void removeObserver(std::uint64_t token);

  const AppSummary& app() const { return app_; }
  const std::string& bundleId() const { return bundleId_; }
  const std::string& teamId() const { return teamId_; }
  const std::string& appleId() const { return appleId_; }
  const std::string& itcTeamId() const { return itcTeamId_; }
  bool sameItc() const { return sameItc_; }
  bool allowOverwrite() const { return allowOverwrite_; }
  void setBundleId(const std::string& value);
  void setTeamId(const std::string& value);
  void setAppleId(const std::string& value);
  void setItcTeamId(const std::string& value);
  void setSameItc(bool value);
  void setAllowOverwrite(bool value);

  bool submitting() const { return submitting_; }
  const std::optional<std::string>& errorDetail() const { return errorDetail_; }
  const std::optional<Conflict>& conflict() const { return conflict_; }
  const std::optional<SigningService::IosSigningStatusResponse>& status() const { return status_; }
  const std::optional<std::string>& statusError() const { return statusError_; }
  bool prefilled() const { return prefilled_; }

  // "$kel-flutter-ios-signing" for Codex, "/tidewell:kel-flutter-ios-signing" otherwise.
  std::string skillCommand() const;
  // "Codex" or "Claude".
  std::string agentName() const;
  bool isBundleIdValid() const;
  bool isTeamIdValid() const;
  bool isItcTeamIdValid() const;
  bool isAppleIdValid() const;
  bool canSubmit() const;
  // The request a write sends.
  SigningService::IosSigningConfigRequest request() const;

  void load();
  void submit(std::function<void(const SigningService::IosSigningConfigResponse&)> onSuccess);

 private:
  void notify();
  template <class Value>
  bool store(Value& field, const Value& value) {
    if (field == value) return false;
    field = value;
    return true;
  }

  Deps deps_;
  AppSummary app_;
  std::string bundleId_, teamId_, appleId_, itcTeamId_;
  bool sameItc_ = true;
  bool submitting_ = false;
  std::optional<std::string> errorDetail_;
  std::optional<Conflict> conflict_;
  bool allowOverwrite_ = false;
  std::optional<SigningService::IosSigningStatusResponse> status_;
  std::optional<std::string> statusError_;
  bool prefilled_ = false;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  std::map<std::uint64_t, Observer> observers_;
  std::uint64_t nextObserver_ = 1;
};

}  // namespace tw
