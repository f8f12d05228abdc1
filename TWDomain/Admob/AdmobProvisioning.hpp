#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TWDomain/Admob/AdmobStateStore.hpp"
#include "TWIntegrations/Google/AdmobRow.hpp"

namespace tw {

struct AdmobProvisionResult {
  enum class Status { ok, needsReauth, needsApiEnabled, needsAdmobAccount, error };

  Status status = Status::error;
  std::optional<std::string> accountName;
  std::optional<std::map<std::string, AdmobAppEntry>> apps;
  std::int64_t totalAppCount = 0;
  std::optional<std::string> activationURL;
  std::string currencyCode;
  std::string timeZone;
  std::optional<std::string> detail;
  bool operator==(const AdmobProvisionResult&) const = default;
};

std::string toString(AdmobProvisionResult::Status status);

// Links the portfolio's apps to the AdMob account of the user's Google identity and keeps the
// link in admob-state.json, reused for six hours. Never throws: every failure is a status.
namespace AdmobProvisioning {

struct Deps {
  std::function<std::string()> loadUserADCToken;
  std::function<std::vector<AdmobAccount>(const std::string& token)> listAccounts;
  std::function<std::vector<AdmobApp>(const std::string& token, const std::string& accountName)> listApps;
  std::function<double()> now;
};

inline constexpr double freshnessSeconds = 21600;
// The host of the AdMob web console, named in the messages.
inline constexpr const char* consoleHost = "admob.google.com";

using Project = std::pair<std::string, std::filesystem::path>;

AdmobProvisionResult provision(const std::filesystem::path& runtimeDir, const std::vector<Project>& projects,
                               bool force, const Deps& deps);

}  // namespace AdmobProvisioning
}  // namespace tw
