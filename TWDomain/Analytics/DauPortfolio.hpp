#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWDomain/Analytics/DauService.hpp"

namespace tw {

// One app's row of the portfolio usage answer.
struct PortfolioDauAppSummary {
  enum class Status { ok, missingProvisioning, needsReauth, error, noData };

  std::string appId;
  std::optional<std::string> appName;
  std::optional<std::int64_t> dauToday;
  std::optional<double> dauAvg30d;
  std::optional<double> dau7dPctChange;
  Status status = Status::noData;
  std::optional<std::string> error;

  // snake_case keys, absent fields left out. fromJSON requires app_id and a known status.
  JSONValue toJSON() const;
  static PortfolioDauAppSummary fromJSON(const JSONValue& json);
  bool operator==(const PortfolioDauAppSummary&) const = default;
};

std::string toString(PortfolioDauAppSummary::Status status);

struct PortfolioDauResponse {
  enum class Status { ok, partial, error };

  Status status = Status::error;
  Instant asOf{};
  std::int64_t totalDauToday = 0;
  double totalDauAvg30d = 0;
  std::vector<PortfolioDauAppSummary> perApp;

  // Keyed by field name; asOf as ISO text, rows with their own keys.
  JSONValue toJSON() const;
  bool operator==(const PortfolioDauResponse&) const = default;
};

std::string toString(PortfolioDauResponse::Status status);

// The pure rules that turn series into rows and rows into totals.
namespace DauAggregate {

PortfolioDauAppSummary summarize(const std::string& appId, const std::optional<std::string>& appName,
                                 const std::optional<DauResponse>& response, const std::optional<std::string>& error);
std::pair<std::int64_t, double> totals(const std::vector<PortfolioDauAppSummary>& rows);
PortfolioDauResponse::Status status(const std::vector<PortfolioDauAppSummary>& rows);
PortfolioDauResponse response(std::vector<PortfolioDauAppSummary> rows, Instant asOf);
std::optional<double> average(const std::vector<std::int64_t>& values);

}  // namespace DauAggregate

// Daily active users of every scanned app, each asked of the usage service without its cache,
// four apps at a time.
class DauPortfolio {
 public:
  struct ScannedApp {
    std::string appId;
    std::optional<std::string> name;
    std::filesystem::path projectRoot;
    bool operator==(const ScannedApp&) const = default;
  };

  struct Deps {
    std::function<std::vector<ScannedApp>()> scanApps;
    std::function<std::optional<std::string>()> serviceAccountPath;
    std::function<DauResponse(const std::string& appId, const std::filesystem::path& projectFolder, std::int64_t days)>
        perAppDau;
    std::function<Instant()> now;
  };

  static constexpr std::size_t appsAtOnce = 4;

  explicit DauPortfolio(Deps deps) : deps_(std::move(deps)) {}

  PortfolioDauResponse fetch(std::int64_t days) const;

 private:
  Deps deps_;
};

}  // namespace tw
