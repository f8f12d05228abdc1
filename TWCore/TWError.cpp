#include "TWCore/TWError.hpp"

#include <charconv>
#include <utility>

#include "TWCore/Brand.hpp"
#include "TWCore/Localization.hpp"

namespace tw {

namespace {

std::string describe(TWError::Kind kind, const std::string& detail, int pid) {
  switch (kind) {
    case TWError::Kind::invalidAppID:
      return TW_L("invalid app id: ", "Error: an app identifier was rejected; the identifier follows") + detail;
    case TWError::Kind::appNotFound:
      return TW_L("app not found: ", "Error: no app has this identifier; the identifier follows") + detail;
    case TWError::Kind::alreadyRunning: {
      char digits[16];
      auto [end, ec] = std::to_chars(digits, digits + sizeof digits, pid);
      (void)ec;
      return std::string(Brand::displayName) +
             TW_L(" is already running (pid ", "Error: another instance owns the data; follows the product name") +
             std::string(digits, end) + ")";
    }
    case TWError::Kind::pathEscapes:
    case TWError::Kind::notConfigured:
    case TWError::Kind::ioFailed:
      break;
  }
  return detail;
}

}  // namespace

TWError::TWError(Kind kind, std::string detail, int pid)
    : kind_(kind), detail_(std::move(detail)), pid_(pid), description_(describe(kind_, detail_, pid_)) {}

TWError TWError::pathEscapes(std::string detail) { return {Kind::pathEscapes, std::move(detail), 0}; }
TWError TWError::invalidAppID(std::string appID) { return {Kind::invalidAppID, std::move(appID), 0}; }
TWError TWError::appNotFound(std::string appID) { return {Kind::appNotFound, std::move(appID), 0}; }
TWError TWError::notConfigured(std::string hint) { return {Kind::notConfigured, std::move(hint), 0}; }
TWError TWError::alreadyRunning(int pid) { return {Kind::alreadyRunning, {}, pid}; }
TWError TWError::ioFailed(std::string message) { return {Kind::ioFailed, std::move(message), 0}; }

std::string toString(TWError::Kind kind) {
  switch (kind) {
    case TWError::Kind::pathEscapes: return "pathEscapes";
    case TWError::Kind::invalidAppID: return "invalidAppID";
    case TWError::Kind::appNotFound: return "appNotFound";
    case TWError::Kind::notConfigured: return "notConfigured";
    case TWError::Kind::alreadyRunning: return "alreadyRunning";
    case TWError::Kind::ioFailed: return "ioFailed";
  }
  return "ioFailed";
}

namespace {
const char* gateName(IntegrationGate::Kind kind) {
  switch (kind) {
    case IntegrationGate::Kind::needsReauth: return "needsReauth";
    case IntegrationGate::Kind::needsApiEnabled: return "needsApiEnabled";
    case IntegrationGate::Kind::notConfigured: return "notConfigured";
    case IntegrationGate::Kind::needsBucketGrant: return "needsBucketGrant";
  }
  return "notConfigured";
}
}  // namespace

const char* IntegrationGate::what() const noexcept { return gateName(kind_); }

std::string toString(IntegrationGate::Kind kind) { return gateName(kind); }

}  // namespace tw
