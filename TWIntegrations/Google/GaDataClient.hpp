#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/CivilDay.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWIntegrations/Google/FirebaseProvisioningClient.hpp"
#include "TWIntegrations/Google/GoogleEndpoints.hpp"
#include "TWIntegrations/Http/HTTPTransport.hpp"

namespace tw {

// Active users of one day, optionally of one platform.
struct GaDauPoint {
  std::string date;  // the report's date dimension as returned (yyyyMMdd)
  std::int64_t users = 0;
  std::optional<std::string> platform;

  bool operator==(const GaDauPoint&) const = default;
};

// One daily cohort: its size on day 0 and the share still active on the metric day.
struct GaTrendPoint {
  std::string date;  // yyyy-MM-dd, the cohort's first day
  std::int64_t cohortSize = 0;
  std::optional<double> retention;  // none for an empty cohort

  // {"date", "cohort_size", "retention" (only when present)}
  JSONValue toJSON() const;
  static GaTrendPoint fromJSON(const JSONValue& json);

  bool operator==(const GaTrendPoint&) const = default;
};

class GaDataError : public GoogleMessageError {
 public:
  using GoogleMessageError::GoogleMessageError;
};

// Reads daily active users and cohort retention from a Google Analytics 4 property through the
// Data API's runReport. Stateless; never retries.
class GaDataClient {
 public:
  static constexpr std::chrono::seconds requestTimeout{15};

  explicit GaDataClient(std::shared_ptr<HTTPTransport> transport, GoogleEndpoints endpoints = {});

  // 1, 7 and 30.
  static const std::vector<std::int64_t>& allowedMetricDays();

  // The last `days` days ending today, sorted by date then platform.
  std::vector<GaDauPoint> dauSeries(const std::string& propertyID, const std::string& billingProjectID,
                                    const std::string& token, std::int64_t days, bool splitByPlatform) const;
  // `cohorts` daily cohorts ending `metricDay` days before `endDay`, oldest first.
  std::vector<GaTrendPoint> retentionTrend(const std::string& propertyID, const std::string& billingProjectID,
                                           const std::string& token, std::int64_t metricDay, std::int64_t cohorts,
                                           const CivilDay& endDay) const;
  // One runReport call; a success that is not a JSON object reads as {}.
  JSONValue runReport(const std::string& propertyID, const std::string& billingProjectID, const std::string& token,
                      const JSONValue& reportRequest) const;

  std::shared_ptr<HTTPTransport> transport;

 private:
  GoogleEndpoints endpoints_;
};

}  // namespace tw
