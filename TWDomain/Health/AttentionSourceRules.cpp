// What each source contributes to the attention list, and how its status is judged.
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <system_error>

#include "TWCore/Graphemes.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWLog.hpp"
#include "TWDomain/Health/AttentionService.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

const TWLog::Logger& attentionLog() {
  static const TWLog::Logger log = TWLog::logger("Tidewell", "attention");
  return log;
}

std::optional<std::string> nameOf(const std::map<std::string, std::string>& names, const std::string& appId) {
  auto found = names.find(appId);
  if (found == names.end()) return std::nullopt;
  return found->second;
}

// Fills "%@" placeholders with texts and "%lld" with numbers, each in order, after the lookup.
std::string attentionText(const char* english, std::initializer_list<std::string> texts,
                          std::initializer_list<long long> numbers = {}) {
  const std::string format = localized(english);
  std::string out;
  auto text = texts.begin();
  auto number = numbers.begin();
  for (std::size_t i = 0; i < format.size();) {
    if (format.compare(i, 2, "%@") == 0 && text != texts.end()) {
      out += *text++;
      i += 2;
    } else if (format.compare(i, 4, "%lld") == 0 && number != numbers.end()) {
      out += std::to_string(*number++);
      i += 4;
    } else {
      out += format[i++];
    }
  }
  return out;
}

bool isStale(const std::optional<Instant>& fetchedAt, Instant now) {
  return fetchedAt && std::chrono::duration<double>(now - *fetchedAt).count() > AttentionService::sourceStaleAfterSeconds;
}

// The review body on one line: white-space runs become single spaces; 121 characters or more
// are cut to 119 and an ellipsis.
std::string reviewExcerpt(const std::string& body) {
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(body);
  icu::UnicodeString joined;
  bool pendingSpace = false;
  for (int32_t i = 0; i < text.length();) {
    const UChar32 codePoint = text.char32At(i);
    i += U16_LENGTH(codePoint);
    if (u_isUWhiteSpace(codePoint)) {
      pendingSpace = !joined.isEmpty();
      continue;
    }
    if (pendingSpace) joined.append(static_cast<UChar>(' '));
    pendingSpace = false;
    joined.append(codePoint);
  }
  std::string line;
  joined.toUTF8String(line);
  if (graphemeCount(line) >= 121) return graphemePrefix(line, 119).value_or(line) + "…";
  return line;
}

const std::map<std::string, std::string>& certKindLabels() {
  static const std::map<std::string, std::string> labels = {
      {"asc_api_key", "ASC API key"}, {"provisioning_profile", "Provisioning profile"}, {"push_cert", "Push certificate"}};
  return labels;
}

std::optional<std::string> certKindDisplayName(const std::string& kind) {
  if (kind == "asc_api_key") return localized("ASC API key");
  if (kind == "provisioning_profile") return localized("Provisioning profile");
  if (kind == "push_cert") return localized("Push certificate");
  return std::nullopt;
}

AttentionSourceStatus unreadableSource() { return {std::nullopt, false, false}; }

}  // namespace

AttentionSourceStatus AttentionService::sweepSourceStatus(bool loaded, const std::optional<Instant>& fetchedAt,
                                                          std::string_view stateFile, Instant now) const {
  std::error_code ec;
  const bool fileExists = fs::exists(deps_.runtimeDir / stateFile, ec);
  // A portfolio that was never swept is not an error.
  return {fetchedAt, isStale(fetchedAt, now), loaded || !fileExists};
}

void AttentionService::collectCrashes(Collection& into, const NameMap& names, Instant now) const {
  const std::optional<PortfolioCrashSnapshot> snapshot = deps_.crashSnapshot();
  into.sources["crash"] = sweepSourceStatus(snapshot.has_value(), snapshot ? snapshot->fetchedAt : std::nullopt,
                                            CrashAggregatorState::fileName, now);
  if (!snapshot) return;
  for (const auto& element : snapshot->topCrashes) {
    const CrashItem& crash = element.crash;
    AttentionItem item;
    item.id = "crash:" + element.appId + ":" + crash.platform + ":" + crash.issueId;
    item.kind = AttentionKind::crash;
    item.appId = element.appId;
    item.appName = nameOf(names, element.appId).value_or(element.appName);
    item.severity = element.isCurrentVersion ? AttentionSeverity::critical : AttentionSeverity::warning;
    item.title = crash.title;
    item.subtitle = attentionText("%lld events · %lld users", {}, {crash.eventCount, crash.userCount});
    if (crash.version) *item.subtitle += " · v" + *crash.version;
    item.detail = crash.subtitle;
    item.route = "/apps/" + element.appId;
    item.sortKey = sortKeyFor(item.severity, element.urgencyScore);
    into.items.push_back(std::move(item));
  }
}

void AttentionService::collectReviews(Collection& into, const NameMap& names, Instant now) const {
  const std::optional<PortfolioReviewSnapshot> snapshot = deps_.reviewSnapshot();
  into.sources["review"] = sweepSourceStatus(snapshot.has_value(), snapshot ? snapshot->fetchedAt : std::nullopt,
                                             ReviewAggregatorState::fileName, now);
  if (!snapshot) return;
  for (const auto& bucket : snapshot->apps) {
    for (const auto* list : {&bucket.android, &bucket.ios}) {
      for (const auto& review : *list) {
        if (!review.rating || *review.rating >= 3) continue;
        const std::int64_t rating = *review.rating;
        AttentionItem item;
        item.id = "review:" + bucket.appId + ":" + review.reviewId;
        item.kind = AttentionKind::review;
        item.appId = bucket.appId;
        item.appName = nameOf(names, bucket.appId);
        item.severity = rating == 1 ? AttentionSeverity::critical : AttentionSeverity::warning;
        item.title = review.author ? attentionText("%lld★ review from %@", {*review.author}, {rating})
                                   : attentionText("%lld★ review", {}, {rating});
        item.subtitle = reviewExcerpt(review.body);
        item.route = "/apps/" + bucket.appId;
        item.sortKey = sortKeyFor(item.severity, static_cast<double>((6 - rating) * 1000));
        into.items.push_back(std::move(item));
      }
    }
  }
}

void AttentionService::collectCerts(Collection& into, Instant now) const {
  std::optional<CertWatchdog::CertState> state;
  try {
    state = deps_.certState();
  } catch (const std::exception& error) {
    attentionLog()->error("attention: cert load failed: {}", error.what());
    into.sources["cert"] = unreadableSource();
    return;
  }
  const std::optional<Instant> checkedAt = state ? ISODate::parse(state->checkedAt) : std::nullopt;
  into.sources["cert"] = {checkedAt, isStale(checkedAt, now), true};
  if (!state) return;
  for (const auto& element : state->items) {
    std::optional<AttentionSeverity> severity;
    if (element.severity == "critical") severity = AttentionSeverity::critical;
    if (element.severity == "warning") severity = AttentionSeverity::warning;
    if (!severity) continue;
    const std::optional<std::string> kindName = certKindDisplayName(element.kind);
    const std::string label = !element.label.empty() ? element.label : kindName.value_or(localized("certificate"));
    // The id key is never localized, so ids do not change with the language.
    std::string idKey = "certificate";
    if (element.path && !element.path->empty()) {
      idKey = *element.path;
    } else if (!element.label.empty()) {
      idKey = element.label;
    } else if (auto fixed = certKindLabels().find(element.kind); fixed != certKindLabels().end()) {
      idKey = fixed->second;
    }
    const std::string when = element.daysRemaining
                                 ? attentionText("%lld days left", {}, {*element.daysRemaining})
                                 : TW_L("expiring soon", "Certificate expiry with no date known");
    AttentionItem item;
    item.id = "cert:" + idKey;
    item.kind = AttentionKind::cert;
    item.severity = *severity;
    item.title = attentionText("%@ expiring", {kindName.value_or(localized("Certificate"))});
    item.subtitle = when + " · " + label;
    item.detail = element.path;
    item.route = "/system/settings";
    const std::int64_t days = element.daysRemaining.value_or(0);
    item.sortKey = sortKeyFor(*severity, static_cast<double>(std::max<std::int64_t>(0, 60 - days) * 100));
    into.items.push_back(std::move(item));
  }
}

void AttentionService::collectStaleReleases(Collection& into, const std::vector<std::string>& appIds,
                                            const NameMap& names, Instant now) const {
  std::vector<ReleaseAgeAppSummary> summaries;
  try {
    summaries = deps_.releaseAges(appIds, now);
  } catch (const std::exception& error) {
    attentionLog()->error("attention: release-age compute failed: {}", error.what());
    into.sources["stale_release"] = unreadableSource();
    return;
  }
  into.sources["stale_release"] = {now, false, true};
  for (const auto& summary : summaries) {
    if (!summary.lastReleaseAgeDays || *summary.lastReleaseAgeDays < staleReleaseInfoDays) continue;
    const std::int64_t age = *summary.lastReleaseAgeDays;
    AttentionItem item;
    item.id = "stale_release:" + summary.appId;
    item.kind = AttentionKind::staleRelease;
    item.appId = summary.appId;
    item.appName = nameOf(names, summary.appId);
    item.severity = age < staleReleaseWarningDays ? AttentionSeverity::info : AttentionSeverity::warning;
    item.title = attentionText("No release in %lld days", {}, {age});
    if (summary.lastVersion) item.subtitle = attentionText("last: v%@", {*summary.lastVersion});
    item.detail = summary.lastPlatform;
    item.route = "/apps/" + summary.appId;
    item.occurredAt = summary.lastReleaseAt;
    item.sortKey = sortKeyFor(item.severity, static_cast<double>(age * 10));
    into.items.push_back(std::move(item));
  }
}

void AttentionService::collectFailedDeploys(Collection& into, const NameMap& names, Instant now) const {
  std::vector<DeployRecord> records;
  try {
    records = deps_.recentDeployRecords();
  } catch (const std::exception& error) {
    attentionLog()->error("attention: deploy records load failed: {}", error.what());
    into.sources["failed_deploy"] = unreadableSource();
    return;
  }
  into.sources["failed_deploy"] = {now, false, true};
  const Instant windowStart = now - std::chrono::seconds(failedDeployWindowDays * 86400);

  std::map<std::string, std::string> latestRelease;  // app id -> record id
  for (const auto& record : records) {
    if (record.appId.empty() || !ReleaseHistory::releaseLanes().count(record.lane)) continue;
    latestRelease.emplace(record.appId, record.id);
  }
  for (const auto& record : records) {
    auto latest = latestRelease.find(record.appId);
    if (latest == latestRelease.end() || latest->second != record.id || record.status != "failed") continue;
    const Instant at = record.finishedAt.value_or(record.startedAt);
    if (at < windowStart) continue;
    AttentionItem item;
    item.id = "failed_deploy:" + record.id;
    item.kind = AttentionKind::failedDeploy;
    item.appId = record.appId;
    item.appName = nameOf(names, record.appId).value_or(record.appId);
    item.severity = AttentionSeverity::warning;
    item.title = attentionText("Deploy failed · %@", {record.lane});
    item.subtitle = record.summary;
    item.detail = record.exitCode ? attentionText("%@ · exit %@", {record.platform, std::to_string(*record.exitCode)})
                                  : record.platform;
    item.route = "/apps/" + record.appId;
    item.occurredAt = at;
    item.sortKey = sortKeyFor(AttentionSeverity::warning, std::chrono::duration<double>(at - windowStart).count());
    into.items.push_back(std::move(item));
  }
}

}  // namespace tw
