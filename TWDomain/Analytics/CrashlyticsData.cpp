#include "TWDomain/Analytics/CrashlyticsData.hpp"

#include "TWCore/Regex.hpp"
#include "TWCore/TWError.hpp"

namespace tw::CrashlyticsData {

namespace {

// Users are counted by installation_uuid; the comment inside the query keeps the reason next to
// the SQL that depends on it.
constexpr const char* crashQueryTemplate =
    "WITH events AS (\n"
    "  SELECT\n"
    "    event_timestamp,\n"
    "    application.display_version AS version,\n"
    "    issue_id,\n"
    "    -- Users are counted by installation_uuid: it is the per-install\n"
    "    -- identifier the Firebase console itself uses for its\n"
    "    -- \"users affected\" figure. The developer-set user id is almost\n"
    "    -- never filled, so distinct counts over it came out 0.\n"
    "    -- APPROX_COUNT_DISTINCT below keeps the scan cheap; the console\n"
    "    -- figure is an estimate too.\n"
    "    installation_uuid,\n"
    "    blame_frame.file AS top_file,\n"
    "    blame_frame.line AS top_line,\n"
    "    blame_frame.symbol AS top_symbol,\n"
    "    error_type\n"
    "  FROM `{project}.firebase_crashlytics.{table}`\n"
    "  WHERE event_timestamp >= TIMESTAMP_SUB(CURRENT_TIMESTAMP(), INTERVAL @days DAY)\n"
    "    AND error_type = 'FATAL'\n"
    ")\n"
    "SELECT\n"
    "  issue_id,\n"
    "  version,\n"
    "  COUNT(*) AS event_count,\n"
    "  APPROX_COUNT_DISTINCT(installation_uuid) AS user_count,\n"
    "  MAX(event_timestamp) AS latest_at,\n"
    "  MIN(event_timestamp) AS first_at,\n"
    "  ANY_VALUE(top_file) AS top_file,\n"
    "  ANY_VALUE(top_line) AS top_line,\n"
    "  ANY_VALUE(top_symbol) AS top_symbol,\n"
    "  ANY_VALUE(error_type) AS error_type\n"
    "FROM events\n"
    "GROUP BY issue_id, version\n"
    "ORDER BY\n"
    "  CASE WHEN version = @current_version THEN 0 ELSE 1 END,\n"
    "  event_count DESC\n"
    "LIMIT 25\n";

const Regex& firebaseProjectIdPattern() {
  static const Regex pattern("^[a-z][a-z0-9-]{4,28}[a-z0-9]$");
  return pattern;
}

const Regex& exportBundleIdPattern() {
  static const Regex pattern("^[a-zA-Z_][a-zA-Z0-9_]*(\\.[a-zA-Z_][a-zA-Z0-9_]*)*$");
  return pattern;
}

void replaceEveryPlaceholder(std::string& text, std::string_view placeholder, const std::string& value) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
    text.replace(at, placeholder.size(), value);
}

BqValue crashCell(const BqRow& row, const char* column) {
  auto it = row.find(column);
  return it == row.end() ? BqValue::null() : it->second;
}

}  // namespace

std::string tableName(const std::string& bundleId, const std::string& platform) {
  if (!exportBundleIdPattern().matches(bundleId))
    throw TWError::ioFailed("invalid bundle id for BQ table: " + bundleId);
  std::string table = bundleId;
  for (char& character : table)
    if (character == '.') character = '_';
  return table + "_" + platform;
}

std::string renderQuery(const std::string& projectId, const std::string& table) {
  if (!firebaseProjectIdPattern().matches(projectId))
    throw TWError::ioFailed("invalid firebase project id: '" + projectId + "'");
  std::string sql = crashQueryTemplate;
  replaceEveryPlaceholder(sql, "{project}", projectId);
  replaceEveryPlaceholder(sql, "{table}", table);
  return sql;
}

std::vector<CrashItem> fetchTopCrashes(const std::string& projectId, const std::string& bundleId,
                                       const std::string& platform, std::int64_t days,
                                       const std::string& currentVersion, const QueryRunner& runQuery) {
  const std::string table = tableName(bundleId, platform);
  const std::string sql = renderQuery(projectId, table);
  const BqQueryParams parameters{{"days", BqQueryParam::ofInt(days)},
                                 {"current_version", BqQueryParam::ofString(currentVersion)}};
  std::vector<CrashItem> items;
  for (const BqRow& row : runQuery(sql, parameters)) items.push_back(decodeRow(row, platform));
  return items;
}

CrashItem decodeRow(const BqRow& row, const std::string& platform) {
  CrashItem item;
  item.issueId = crashCell(row, "issue_id").asString().value_or("");
  item.version = crashCell(row, "version").asString();
  item.eventCount = crashCell(row, "event_count").asInt().value_or(0);
  item.userCount = crashCell(row, "user_count").asInt().value_or(0);
  item.latestAt = crashCell(row, "latest_at").asString();
  item.firstAt = crashCell(row, "first_at").asString();
  item.platform = platform;
  item.topFile = crashCell(row, "top_file").asNonEmptyString();
  item.topLine = crashCell(row, "top_line").asInt();
  item.topSymbol = crashCell(row, "top_symbol").asNonEmptyString();
  item.errorType = crashCell(row, "error_type").asString();

  if (item.topSymbol) item.title = *item.topSymbol;
  else if (item.topFile) item.title = *item.topFile;
  else if (!item.issueId.empty()) item.title = item.issueId;
  else item.title = "Unknown crash";
  if (item.topFile)
    item.subtitle = item.topLine ? *item.topFile + ":" + std::to_string(*item.topLine) : *item.topFile;
  return item;
}

}  // namespace tw::CrashlyticsData
