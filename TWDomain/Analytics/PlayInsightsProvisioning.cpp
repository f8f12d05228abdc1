#include "TWDomain/Analytics/PlayInsightsProvisioning.hpp"

#include <array>
#include <utility>

#include "TWDomain/Analytics/PlayInsightsStateStore.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"

namespace tw {

namespace {

using ValidationStatus = PlayInsightsValidationResult::Status;

constexpr std::array<std::pair<ValidationStatus, const char*>, 5> playValidationStatusTexts{{
    {ValidationStatus::ok, "ok"},
    {ValidationStatus::badUri, "bad_uri"},
    {ValidationStatus::authFailed, "auth_failed"},
    {ValidationStatus::needsPermission, "needs_permission"},
    {ValidationStatus::error, "error"},
}};

JSONValue optionalPlayText(const std::optional<std::string>& value) { return value ? JSONValue(*value) : JSONValue(); }

}  // namespace

std::string toString(PlayInsightsValidationResult::Status status) {
  for (const auto& [entry, text] : playValidationStatusTexts)
    if (entry == status) return text;
  return "error";
}

std::optional<PlayInsightsValidationResult::Status> playInsightsValidationStatusFromString(std::string_view text) {
  for (const auto& [entry, wire] : playValidationStatusTexts)
    if (text == wire) return entry;
  return std::nullopt;
}

JSONValue PlayInsightsValidationResult::toJSON() const {
  return JSONValue::object({{"status", toString(status)},
                            {"bucketUri", optionalPlayText(bucketUri)},
                            {"developerAccountId", optionalPlayText(developerAccountId)},
                            {"detail", optionalPlayText(detail)}});
}

namespace PlayInsightsProvisioning {

PlayInsightsValidationResult validate(const std::string& bucketUri, const Deps& deps) {
  PlayInsightsValidationResult result;
  result.bucketUri = bucketUri;
  try {
    result.developerAccountId = PlayInsightsGCS::parseBucket(bucketUri).developerAccountID;
  } catch (const std::exception& failure) {
    result.status = ValidationStatus::badUri;
    result.detail = failure.what();
    return result;
  }
  std::string token;
  try {
    token = deps.loadCreds();
  } catch (const GoogleCredsError& failure) {
    result.status = ValidationStatus::authFailed;
    result.detail = failure.message();
    return result;
  } catch (const std::exception& failure) {
    result.status = ValidationStatus::authFailed;
    result.detail = failure.what();
    return result;
  }
  try {
    deps.listCsvs(token, bucketUri, PlayInsightsCategory::installs, "probe", deps.currentYYYYMM());
  } catch (const PlayInsightsClientError& failure) {
    result.status = failure.kind() == PlayInsightsClientError::Kind::permission ? ValidationStatus::needsPermission
                                                                                : ValidationStatus::error;
    result.detail = failure.message();
    return result;
  } catch (const std::exception& failure) {
    result.status = ValidationStatus::error;
    result.detail = failure.what();
    return result;
  }
  result.status = ValidationStatus::ok;
  return result;
}

void persistValidated(const PlayInsightsValidationResult& result, const std::filesystem::path& dataRoot,
                      const std::function<double()>& clock) {
  const bool complete = result.status == ValidationStatus::ok && result.bucketUri && !result.bucketUri->empty() &&
                        result.developerAccountId && !result.developerAccountId->empty();
  if (!complete) throw PersistPreconditionError();
  PlayInsightsStateStore::write(dataRoot, result.bucketUri, result.developerAccountId, clock());
}

PlayInsightsProvisionResponse provision(const std::string& bucketUri, const Deps& deps,
                                        const std::filesystem::path& dataRoot, const std::function<double()>& clock) {
  PlayInsightsValidationResult result = validate(bucketUri, deps);
  if (result.status != ValidationStatus::ok) return result;
  try {
    persistValidated(result, dataRoot, clock);
  } catch (const std::exception& failure) {
    result.status = ValidationStatus::error;
    result.detail = "Bucket validated, but saving it failed: " + std::string(failure.what());
  }
  return result;
}

}  // namespace PlayInsightsProvisioning
}  // namespace tw
