#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TWCore/CivilDay.hpp"
#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWDomain/Admob/AdmobAggregate.hpp"
#include "TWDomain/Admob/AdmobProvisioning.hpp"
#include "TWDomain/AppSummary.hpp"

namespace tw {

struct AdmobStatusResponse {
  enum class Status { ok, needsReauth, needsApiEnabled, needsAdmobAccount, error };
  Status status = Status::error;
  std::optional<std::string> accountName;
  std::optional<std::string> activationURL;
  std::optional<std::string> detail;
  JSONValue toJSON() const;
  bool operator==(const AdmobStatusResponse&) const = default;
};

struct AdmobDiagnoseResponse {
  enum class Status { ok, needsReauth, error };
  Status status = Status::error;
  std::vector<std::string> grantedScopes;
  std::optional<std::string> accountEmail;
  bool hasRequiredAdmobScope = false;
  std::optional<std::string> detail;
  JSONValue toJSON() const;
  bool operator==(const AdmobDiagnoseResponse&) const = default;
};

// AdMob earnings of the portfolio and of one app over the user's own Google sign-in, the status
// of the AdMob link and a diagnosis of the token. Holds nothing but its collaborators.
class AdmobService {
 public:
  struct FetchArgs {
    std::string accountName;
    CivilDay startDate;
    CivilDay endDate;
    std::vector<std::string> dimensions;
    std::vector<std::string> metrics;
    CivilDay today;
    std::string timeZone;
    std::string reportKind;  // "network" or "mediation"
  };
  struct Report {
    std::vector<AdmobRow> rows;
    Instant fetchedAt{};
  };
  struct Deps {
    std::function<std::string()> loadUserADCToken;
    std::function<std::vector<AdmobAccount>(const std::string& token)> listAccounts;
    std::function<std::vector<AdmobApp>(const std::string& token, const std::string& accountName)> listApps;
    // Throws AdmobError.
    std::function<Report(const std::string& token, const FetchArgs& args)> fetchReportCached;
    std::function<AdmobTokenInfo(const std::string& token)> introspectToken;
    std::function<std::pair<std::vector<AppSummary>, std::vector<AdmobProvisioning::Project>>()> scan;
    std::filesystem::path runtimeDir;
    std::function<std::optional<std::string>()> preferredAccount;
    std::function<Instant()> wall;
  };
  struct ProvisionFetch {
    AdmobProvisionResult provision;
    std::optional<std::vector<AdmobRow>> rows;
    std::optional<std::string> errorDetail;
    CivilDay today;
    std::optional<Instant> dataFetchedAt;
  };
  struct MediationFetch {
    AdmobAggregate::Mediation mediation;
    std::optional<Instant> fetchedAt;
  };

  static constexpr std::int64_t minimumReportDays = 60;

  explicit AdmobService(Deps deps) : deps_(std::move(deps)) {}

  // The calendar day of now in the account's zone; UTC for an empty or unknown name.
  static CivilDay reportingToday(const std::string& timeZone, Instant now);

  ProvisionFetch provisionFetch(const std::vector<AdmobProvisioning::Project>& projects, std::int64_t days,
                                bool force) const;
  MediationFetch mediation(const std::string& accountName, const std::string& timeZone, const CivilDay& today,
                           std::int64_t days) const;
  // days within 1...90 (callers clamp).
  AdmobPortfolioResponse portfolio(std::int64_t days, bool force) const;
  AdmobAppResponse app(const std::string& appId, const std::filesystem::path& projectFolder, std::int64_t days,
                       bool force) const;
  AdmobStatusResponse status() const;
  AdmobDiagnoseResponse diagnose() const;

 private:
  AdmobProvisioning::Deps provisioningDeps() const;
  std::optional<std::string> activationAddress(const std::optional<std::string>& url) const;
  FetchArgs reportArgs(const std::string& accountName, const std::string& timeZone, const CivilDay& today,
                       std::int64_t days, const std::string& kind) const;

  Deps deps_;
};

}  // namespace tw
