#pragma once
// The portfolio's needs-attention list, built afresh on every call from the saved crash and
// review sweeps, the certificate state and the deploy records. It keeps and writes nothing.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWDomain/Analytics/PortfolioCrashSnapshot.hpp"
#include "TWDomain/DeployChecks/CertWatchdog.hpp"
#include "TWDomain/Reviews/ReviewAggregatorState.hpp"
#include "TWDomain/StoreSync/ReleaseHistory.hpp"

namespace tw {

enum class AttentionKind { crash, review, cert, staleRelease, failedDeploy };
std::string toString(AttentionKind kind);
std::optional<AttentionKind> attentionKindFromString(std::string_view text);

enum class AttentionSeverity { critical, warning, info };
std::string toString(AttentionSeverity severity);
std::optional<AttentionSeverity> attentionSeverityFromString(std::string_view text);

struct AttentionItem {
  std::string id;
  AttentionKind kind = AttentionKind::crash;
  std::optional<std::string> appId;
  std::optional<std::string> appName;
  AttentionSeverity severity = AttentionSeverity::info;
  std::string title;
  std::optional<std::string> subtitle;
  std::optional<std::string> detail;
  std::string route;
  std::optional<Instant> occurredAt;
  double sortKey = 0;
  bool operator==(const AttentionItem&) const = default;
  JSONValue toJSON() const;
};

struct AttentionSourceStatus {
  std::optional<Instant> fetchedAt;
  bool stale = false;
  bool ok = true;
  bool operator==(const AttentionSourceStatus&) const = default;
  JSONValue toJSON() const;
};

struct AttentionCounts {
  std::int64_t critical = 0;
  std::int64_t warning = 0;
  std::int64_t info = 0;
  std::int64_t total = 0;
  bool operator==(const AttentionCounts&) const = default;
  JSONValue toJSON() const;
};

struct PortfolioAttentionSnapshot {
  Instant generatedAt{};
  std::vector<AttentionItem> items;
  AttentionCounts counts;
  std::map<std::string, AttentionSourceStatus> sources;
  bool operator==(const PortfolioAttentionSnapshot&) const = default;
  // The agent's form: member names as above, raw values for kinds and severities, ISO dates.
  JSONValue toJSON() const;
};

class AttentionService {
 public:
  struct ScannedApp {
    std::string id;
    std::string name;
  };
  struct Deps {
    std::filesystem::path runtimeDir;
    std::function<std::optional<PortfolioCrashSnapshot>()> crashSnapshot;
    std::function<std::optional<PortfolioReviewSnapshot>()> reviewSnapshot;
    std::function<std::optional<CertWatchdog::CertState>()> certState;  // may throw
    std::function<std::vector<ReleaseAgeAppSummary>(const std::vector<std::string>& appIds, Instant now)>
        releaseAges;                                                     // may throw
    std::function<std::vector<DeployRecord>()> recentDeployRecords;      // may throw
    std::function<std::vector<ScannedApp>()> scanApps;
    std::function<Instant()> now;
  };

  static constexpr double sourceStaleAfterSeconds = 90000.0;
  static constexpr std::int64_t staleReleaseInfoDays = 30;
  static constexpr std::int64_t staleReleaseWarningDays = 60;
  static constexpr std::int64_t failedDeployWindowDays = 7;
  static constexpr std::size_t maxItems = 200;

  explicit AttentionService(Deps deps) : deps_(std::move(deps)) {}

  // Never fails: an unreadable source marks only its own status.
  PortfolioAttentionSnapshot snapshot() const;

  static double sortKeyFor(AttentionSeverity severity, double secondary);

 private:
  using NameMap = std::map<std::string, std::string>;
  struct Collection {
    std::vector<AttentionItem> items;
    std::map<std::string, AttentionSourceStatus> sources;
  };

  void collectCrashes(Collection& into, const NameMap& names, Instant now) const;
  void collectReviews(Collection& into, const NameMap& names, Instant now) const;
  void collectCerts(Collection& into, Instant now) const;
  void collectStaleReleases(Collection& into, const std::vector<std::string>& appIds, const NameMap& names,
                            Instant now) const;
  void collectFailedDeploys(Collection& into, const NameMap& names, Instant now) const;
  // The status of a sweep source: unreadable only when its state file exists but gave nothing.
  AttentionSourceStatus sweepSourceStatus(bool loaded, const std::optional<Instant>& fetchedAt,
                                          std::string_view stateFile, Instant now) const;

  Deps deps_;
};

}  // namespace tw
