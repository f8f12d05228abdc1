#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TWCore/CivilDay.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWDomain/Analytics/PlayInsightsAggregate.hpp"
#include "TWDomain/Analytics/PlayInsightsProvisioning.hpp"
#include "TWIntegrations/GooglePlay/PlayInsightsCsvCache.hpp"

namespace tw {

enum class PlayInsightsStatus { ok, needsProvisioning, needsPermission, badUri, noData, error };
std::string toString(PlayInsightsStatus status);
std::optional<PlayInsightsStatus> playInsightsStatusFromString(std::string_view text);

struct PlayInsightsAppResponse {
  PlayInsightsStatus status = PlayInsightsStatus::error;
  std::string appID;
  std::optional<std::string> packageName;
  std::optional<std::string> asOf;
  std::optional<AudienceSeries> audience;
  std::optional<AcquisitionFunnel> acquisition;
  std::optional<QualitySnapshot> quality;
  std::optional<std::string> detail;

  // Keyed by field name, absent fields as null.
  JSONValue toJSON() const;
  bool operator==(const PlayInsightsAppResponse&) const = default;
};

struct PlayInsightsAppSummary {
  std::string appID;
  std::string appName;
  std::int64_t installedAudience = 0;
  std::optional<std::int64_t> netInstalls7d;
  double cumulativeAvgRating = 0;
  std::int64_t ratingPointsWindow = 0;
  std::optional<std::int64_t> installsToday;
  std::optional<std::int64_t> installsYesterday;
  std::optional<double> installsTodayPct;

  JSONValue toJSON() const;
  bool operator==(const PlayInsightsAppSummary&) const = default;
};

struct PlayInsightsPortfolioResponse {
  PlayInsightsStatus status = PlayInsightsStatus::error;
  std::optional<std::string> asOf;
  std::int64_t totalInstalledAudience = 0;
  std::optional<std::int64_t> netInstalls7d;
  std::optional<double> averageAppRating;
  std::vector<PlayInsightsAppSummary> perApp;
  std::optional<std::string> detail;

  JSONValue toJSON() const;
  bool operator==(const PlayInsightsPortfolioResponse&) const = default;
};

// The Play view of one app and of the portfolio from the monthly report files in the linked
// reports bucket. Keeps no state; report files are cached by the caller's fetch.
class PlayInsightsService {
 public:
  struct ScannedApp {
    std::string appId;
    std::string name;
    std::optional<std::string> androidApplicationId;
  };
  struct Deps {
    std::filesystem::path runtimeDir;
    // Throws GoogleCredsError.
    std::function<std::string()> loadPlaySA;
    // None when the bucket holds no such file; throws PlayInsightsClientError.
    std::function<std::optional<std::string>(const std::string& token, const PlayInsightsCsvCache::Key& key)>
        fetchCsvBytesCached;
    std::function<std::optional<std::string>(const std::filesystem::path& projectFolder)> readApplicationId;
    // The scanned apps and each app id's project folder.
    std::function<std::pair<std::vector<ScannedApp>, std::vector<std::pair<std::string, std::filesystem::path>>>()> scan;
    // Today in the computer's time zone.
    std::function<CivilDay()> today;
    // Seconds since 1970, for the link file's stamp.
    std::function<double()> now;
  };

  struct Payload {
    AudienceSeries audience;
    AcquisitionFunnel funnel;
    QualitySnapshot quality;
    std::string asOf;
    std::string packageName;
  };
  struct FetchOutcome {
    PlayInsightsStatus status = PlayInsightsStatus::error;
    std::optional<std::string> detail;
    std::optional<Payload> payload;
  };

  // Report files above this size are refused before they are read.
  static constexpr std::size_t maxReportBytes = 32u * 1024 * 1024;
  static constexpr std::size_t appsAtOnce = 4;

  explicit PlayInsightsService(Deps deps) : deps_(std::move(deps)) {}

  static std::vector<std::string> reportMonths(const CivilDay& today, std::int64_t days);
  static PlayInsightsAppSummary installsSummary(const std::vector<InstallsPoint>& series);

  // days within 7...90 (callers clamp).
  PlayInsightsAppResponse app(const std::string& appId, const std::filesystem::path& projectFolder,
                              std::int64_t days) const;
  PlayInsightsPortfolioResponse portfolio() const;
  PlayInsightsProvisionResponse provision(const std::string& bucketUri, const PlayInsightsProvisioning::Deps& deps) const;
  FetchOutcome fetch(const std::filesystem::path& projectFolder, std::int64_t days, const CivilDay& today) const;

 private:
  Deps deps_;
};

}  // namespace tw
