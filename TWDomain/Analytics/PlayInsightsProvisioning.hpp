#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWIntegrations/GooglePlay/PlayInsightsGCS.hpp"

namespace tw {

struct PlayInsightsValidationResult {
  enum class Status { ok, badUri, authFailed, needsPermission, error };

  Status status = Status::error;
  std::optional<std::string> bucketUri;  // as the caller passed it
  std::optional<std::string> developerAccountId;
  std::optional<std::string> detail;

  // {"status", "bucketUri", "developerAccountId", "detail"}, absent values as null.
  JSONValue toJSON() const;
  bool operator==(const PlayInsightsValidationResult&) const = default;
};

// The answer of linking a bucket has the same four fields.
using PlayInsightsProvisionResponse = PlayInsightsValidationResult;

std::string toString(PlayInsightsValidationResult::Status status);
std::optional<PlayInsightsValidationResult::Status> playInsightsValidationStatusFromString(std::string_view text);

// Checks a reports bucket address (form, credentials, a real listing) and saves a good one.
namespace PlayInsightsProvisioning {

struct Deps {
  // A Play service-account token; throws GoogleCredsError.
  std::function<std::string()> loadCreds;
  // Throws PlayInsightsClientError.
  std::function<std::vector<std::string>(const std::string& token, const std::string& bucketUri,
                                         PlayInsightsCategory category, const std::string& packageName,
                                         const std::string& month)>
      listCsvs;
  std::function<std::string()> currentYYYYMM;
};

class PersistPreconditionError : public std::logic_error {
 public:
  PersistPreconditionError() : std::logic_error("persist_validated requires a successful ValidationResult") {}
};

PlayInsightsValidationResult validate(const std::string& bucketUri, const Deps& deps);
// Throws PersistPreconditionError unless the result is ok with both texts, else the write's error.
void persistValidated(const PlayInsightsValidationResult& result, const std::filesystem::path& dataRoot,
                      const std::function<double()>& clock);
// validate, then persistValidated into the data root on success.
PlayInsightsProvisionResponse provision(const std::string& bucketUri, const Deps& deps,
                                        const std::filesystem::path& dataRoot, const std::function<double()>& clock);

}  // namespace PlayInsightsProvisioning
}  // namespace tw
