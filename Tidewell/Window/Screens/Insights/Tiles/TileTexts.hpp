#pragma once
// The texts and colours the portfolio tiles and their sheets show, worked out from the services'
// records alone, so that every rule can be checked without a display.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWDomain/Analytics/PlayInsightsService.hpp"
#include "TWDomain/Analytics/PortfolioCrashSnapshot.hpp"
#include "TWDomain/Health/AttentionService.hpp"
#include "TWDomain/Health/PortfolioAggregates.hpp"

namespace tw {

// The colours the tiles' texts take.
enum class TileTone { primary, secondary, tertiary, accent, red, orange, green, blue };

struct TileCell {
  std::string text;
  TileTone tone = TileTone::primary;
  bool operator==(const TileCell&) const = default;
};

namespace TileTexts {

inline constexpr const char* dash = "\u2014";

// "Codex" exactly when the loaded configuration's coding agent is "codex"; "Claude" otherwise.
std::string agentName(const std::optional<TWConfig>& config);
// "1,234,567": the integer with its thousands grouped.
std::string groupedInteger(std::int64_t value);
// A whole number as its integer ("12", "-3"); anything else with one decimal ("12.3").
std::string numberText(double value);

// ---- Plan this week ----
// The eight cells of one ranked app's row: rank, app, score, crashes, installs, reviews, revenue, DAU.
std::vector<TileCell> planRow(const RankApps::RankedApp& app, int position, const std::optional<std::string>& currency);
std::string planDau(std::optional<std::int64_t> dau);

// ---- Weekly digest ----
// The seven labelled figures, from the loaded aggregates.
std::vector<std::pair<std::string, std::string>> digestFigures(const PortfolioAggregates& aggregates);
std::string digestRevenue(const std::optional<PortfolioAggregates::AdmobAnswer>& admob, bool thirtyDays);

// ---- Top movers ----
std::string compactCount(std::int64_t value);
std::string signedCompactCount(std::int64_t change);
std::string signedCount(std::int64_t change);
std::string signedPercent(const char* format, double value);
struct Mover {
  PlayInsightsAppSummary app;
  std::int64_t change = 0;
};
struct MoverPick {
  std::optional<Mover> gainer;
  std::optional<Mover> loser;
};
MoverPick tileMovers(const std::vector<PlayInsightsAppSummary>& perApp);
struct MoverLists {
  std::vector<Mover> gainers;
  std::vector<Mover> losers;
};
MoverLists modalMovers(const std::vector<PlayInsightsAppSummary>& perApp);
// The tile's line for an answer whose status is not ok.
std::string moversStatusLine(const PlayInsightsPortfolioResponse& answer);

// ---- Attention ----
std::string attentionKindLabel(AttentionKind kind);
std::string attentionSourceLabel(const std::string& key);
TileTone attentionSeverityTone(AttentionSeverity severity);
TileTone attentionTotalTone(const AttentionCounts& counts);
// The chips of the stale or unavailable sources, sorted by key.
std::vector<std::string> attentionSourceChips(const std::map<std::string, AttentionSourceStatus>& sources);
std::string attentionSummary(const PortfolioAttentionSnapshot& snapshot, Instant now);

// ---- Crash inbox ----
inline constexpr std::size_t crashRowsShown = 10;
std::size_t crashVisibleCount(std::size_t total, bool expanded);
std::string crashStatusLabel(AppCrashError::Status status);
// The errors grouped by status, the groups in ascending raw-value order.
std::vector<std::pair<AppCrashError::Status, std::vector<AppCrashError>>> crashErrorGroups(
    const std::vector<AppCrashError>& errors);
std::string crashSummary(const PortfolioCrashSnapshot& snapshot, Instant now);
std::string crashCounts(const CrashItem& crash);
std::string crashPlatformBadge(const std::string& platform);
// The detail sheet's urgency: the score cut to a whole number, "—" when not finite.
std::string crashUrgency(double score);

// ---- Review inbox ----
// Filled stars for the rating, hollow ones up to five; the rating is held to 0 to 5, none reads 0.
std::string reviewStars(std::optional<std::int64_t> rating);
std::string reviewInboxSummary(std::int64_t unanswered, std::size_t apps);
std::string appCount(std::int64_t apps);

// ---- Snapshot age ----
struct SnapshotAge {
  std::string text;
  std::string tooltip;
  bool stale = false;
};
// None without a date. `fetchedText` is the date as the locale writes it, for the fresh tooltip.
std::optional<SnapshotAge> snapshotAge(const std::optional<Instant>& fetchedAt, bool stale, const std::string& what,
                                       Instant now, const std::string& fetchedText);

}  // namespace TileTexts
}  // namespace tw
