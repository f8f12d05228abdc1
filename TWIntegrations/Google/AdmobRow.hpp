#pragma once
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "TWCore/JSONValue.hpp"

namespace tw {

// One row of an AdMob network or mediation report.
struct AdmobRow {
  std::string date;  // yyyy-MM-dd
  std::optional<std::string> admobAppID;
  double earningsUSD = 0;
  std::int64_t impressions = 0;
  double ecpmUSD = 0;
  std::optional<std::string> adSourceID;
  std::optional<std::string> adSourceName;

  // The ad source id under which AdMob reports its own network.
  static constexpr std::string_view admobNetworkAdSourceID = "5450213213286189855";
  bool isAdmobNetwork() const;

  // The coded form of the report cache files: "date", "earnings_usd", "impressions", "ecpm_usd"
  // always; "admob_app_id", "ad_source_id", "ad_source_name" only when present.
  JSONValue toJSON() const;
  // Every key optional (missing or null: "", 0 or absent); a member of the wrong kind throws
  // JSONDecodeError.
  static AdmobRow fromJSON(const JSONValue& json);

  bool operator==(const AdmobRow&) const = default;
};

// Every failure of the AdMob client.
class AdmobError : public std::exception {
 public:
  enum class Kind { api, scope, notEnabled };

  // A notEnabled error always carries the status 403.
  AdmobError(Kind kind, std::string message, std::optional<std::int64_t> status = std::nullopt,
             std::optional<std::string> activationURL = std::nullopt);

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  std::optional<std::int64_t> status() const { return status_; }
  // The console link for enabling the API; only notEnabled errors carry it.
  const std::optional<std::string>& activationURL() const { return activationURL_; }
  const char* what() const noexcept override { return message_.c_str(); }

  bool operator==(const AdmobError& other) const {
    return kind_ == other.kind_ && message_ == other.message_ && status_ == other.status_ &&
           activationURL_ == other.activationURL_;
  }

 private:
  Kind kind_;
  std::string message_;
  std::optional<std::int64_t> status_;
  std::optional<std::string> activationURL_;
};

std::string toString(AdmobError::Kind kind);

struct AdmobTokenInfo {
  std::optional<std::string> scope;  // space-separated
  std::optional<std::string> email;
  bool operator==(const AdmobTokenInfo&) const = default;
};

struct AdmobAccount {
  std::optional<std::string> name;  // accounts/pub-...
  std::optional<std::string> publisherID;
  std::optional<std::string> currencyCode;
  std::optional<std::string> reportingTimeZone;
  bool operator==(const AdmobAccount&) const = default;
};

struct AdmobApp {
  std::optional<std::string> name;
  std::optional<std::string> appID;
  std::optional<std::string> platform;
  bool operator==(const AdmobApp&) const = default;
};

}  // namespace tw
