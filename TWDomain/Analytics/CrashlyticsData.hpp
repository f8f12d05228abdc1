#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "TWDomain/Analytics/CrashItem.hpp"
#include "TWIntegrations/Google/BigQueryTypes.hpp"

namespace tw {

// The one reader of the Crashlytics export in BigQuery: a fixed query per platform table, its
// rows turned into crash records. Holds no state.
namespace CrashlyticsData {

inline constexpr const char* datasetId = "firebase_crashlytics";

using QueryRunner = std::function<std::vector<BqRow>(const std::string& sql, const BqQueryParams& parameters)>;

// The export table of one platform: the bundle id with "." as "_", then "_" and the platform.
// Throws TWError::ioFailed "invalid bundle id for BQ table: <id>" for anything but dotted
// identifier segments.
std::string tableName(const std::string& bundleId, const std::string& platform);
// The query text with project and table filled in. Throws TWError::ioFailed
// "invalid firebase project id: '<id>'" for an id outside the Firebase form.
std::string renderQuery(const std::string& projectId, const std::string& table);
// The top fatal issues of one platform over the last `days` days, current version first.
std::vector<CrashItem> fetchTopCrashes(const std::string& projectId, const std::string& bundleId,
                                       const std::string& platform, std::int64_t days,
                                       const std::string& currentVersion, const QueryRunner& runQuery);
CrashItem decodeRow(const BqRow& row, const std::string& platform);

}  // namespace CrashlyticsData
}  // namespace tw
