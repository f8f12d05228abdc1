#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// What the crash provisioning learns of an app's Google side.
struct CrashProvisionResult {
  enum class Status { ok, needsCrashlyticsExport, awaitingFirstEvent, needsReauth, error };

  Status status = Status::error;
  std::optional<std::string> firebaseProjectId;
  std::optional<std::string> androidBundleId;
  std::optional<std::string> iosBundleId;
  bool hasAndroidDataset = false;
  bool hasIosDataset = false;
  std::optional<std::string> consoleIntegrationsURL;
  std::optional<std::string> detail;
  bool operator==(const CrashProvisionResult&) const = default;
};

std::string toString(CrashProvisionResult::Status status);
std::optional<CrashProvisionResult::Status> crashProvisionStatusFromString(std::string_view text);

}  // namespace tw
