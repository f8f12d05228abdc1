#pragma once
// Wiring an app for signing as a fixed sequence of reported steps. The pipeline does no I/O of its
// own: every step calls a function the caller hands in.
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Signing/SigningService.hpp"

namespace tw {

class AgentError;

namespace SigningWirePipeline {

enum class StepStatus { ok, err, skip };
std::string toString(StepStatus status);
std::optional<StepStatus> stepStatusFromString(std::string_view text);

struct Step {
  std::string label;
  StepStatus status = StepStatus::ok;
  std::optional<std::string> detail;

  // {"label", "status", "detail"}; detail is null when absent.
  JSONValue json() const;
  bool operator==(const Step&) const = default;
};

struct AndroidStepLabels {
  std::string keyProperties = "key.properties";
  std::string scaffold = "scaffold";
};
struct IosStepLabels {
  std::string appfile = "Appfile";
  std::string bundleId = "bundle id";
  std::string scaffold = "scaffold";
};
inline const AndroidStepLabels androidStepLabels{};
inline const IosStepLabels iosStepLabels{};

struct AndroidDeps {
  std::function<SigningService::KeyPropertiesResponse(const SigningService::KeyPropertiesRequest&)> writeKeyProperties;
  std::function<AndroidScaffoldResponse(bool force)> scaffold;
  std::function<void()> rescan;
};

struct AndroidOutcome {
  std::vector<Step> steps;
  std::optional<SigningService::KeyPropertiesResponse> keyProperties;
  std::optional<AndroidScaffoldResponse> scaffold;
  std::optional<std::string> keyPropsConflict;
  bool operator==(const AndroidOutcome&) const = default;
};

struct IosDeps {
  std::function<SigningService::IosSigningConfigResponse(const SigningService::IosSigningConfigRequest&)> writeAppfile;
  std::function<RegisterBundleIdResult(const std::optional<std::string>& appName, const std::string& ascKeyPath)>
      registerBundleId;
  std::function<IosScaffoldResponse(bool force)> scaffold;
  std::function<void(const std::string& teamId, const std::string& appleId)> savePrefs;
  std::function<void(const std::string& bundleId)> afterRegister;
  std::function<void()> rescan;
};

struct IosInput {
  SigningService::IosSigningConfigRequest request;
  std::optional<std::string> appName;
  bool registerBundleId = false;
  std::optional<std::string> ascKeyPath;
  bool alreadyRegistered = false;
  bool forceScaffold = false;
  std::set<std::string> alreadyDone;
};

struct IosOutcome {
  std::vector<Step> steps;
  std::optional<SigningService::IosSigningConfigResponse> appfile;
  std::optional<RegisterBundleIdResult> registered;
  std::optional<IosScaffoldResponse> scaffold;
  std::optional<std::string> bundleSkipReason;
  bool operator==(const IosOutcome&) const = default;
};

using StepCallback = std::function<void(const Step&)>;

AndroidOutcome runAndroid(const SigningService::KeyPropertiesRequest& request, bool forceScaffold,
                          const std::set<std::string>& alreadyDone, const AndroidDeps& deps, const StepCallback& onStep);
IosOutcome runIos(const IosInput& input, const IosDeps& deps, const StepCallback& onStep);

bool allOk(const std::vector<Step>& steps);
// The text of a failure: a signing error's message and hint, else the error's description.
std::string errorDetail(const std::exception& error);
bool isNotFound(const std::exception& error);

}  // namespace SigningWirePipeline

namespace SigningService {
// The agent error for any failure of a signing operation.
AgentError agentError(const std::exception& error);
}  // namespace SigningService

}  // namespace tw
