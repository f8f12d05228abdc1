#pragma once
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWCore/TWLog.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/Http/HTTPTransport.hpp"

namespace tw {

// The id of the record of a JSON:API "data" array whose attribute equals `wanted` exactly;
// nothing when no record matches (there is no falling back to another record) or the match has
// no text "id".
std::optional<std::string> pickResourceId(const std::vector<JSONValue>& records, std::string_view attribute,
                                          std::string_view wanted);

struct RegisterBundleIdResult {
  std::string bundleId;
  std::string bundleIdResourceId;
  bool alreadyExists = false;  // found by a lookup rather than created by this call

  bool operator==(const RegisterBundleIdResult&) const = default;
};

// A bundle-id registration that failed: "ASC HTTP <status>: <reason>[ — <detail>]".
class BundleIDRegisterError : public std::exception {
 public:
  BundleIDRegisterError(std::int64_t status, std::string reason, std::string ascResponse);

  std::int64_t status() const { return status_; }
  const std::string& reason() const { return reason_; }
  const std::string& ascResponse() const { return ascResponse_; }
  // The first JSON:API error of the answer, or "".
  std::string detail() const;
  const char* what() const noexcept override { return description_.c_str(); }

  bool operator==(const BundleIDRegisterError& other) const {
    return status_ == other.status_ && reason_ == other.reason_ && ascResponse_ == other.ascResponse_;
  }

 private:
  std::int64_t status_;
  std::string reason_;
  std::string ascResponse_;
  std::string description_;
};

// Registers an iOS bundle identifier with App Store Connect, or finds the record of one already
// registered. Holds no state; calls may overlap. Its requests are not counted.
class ASCBundleIDs {
 public:
  using Sleeper = ASCClient::Sleeper;
  using WallClock = ASCClient::WallClock;
  // One attempt of a request: status and body.
  using Attempt = std::function<ASCResponse()>;

  ASCBundleIDs(std::shared_ptr<HTTPTransport> transport, Sleeper sleeper,
               std::string apiBase = std::string(ASCClient::defaultAPIBase), WallClock wall = ASCClient::systemWall);

  // Reads the key file at `keyPath`, mints one token and looks the bundle id up; registers it
  // (platform IOS, named `name` or else the bundle id) when it is not there.
  RegisterBundleIdResult registerBundleId(const std::string& keyPath, const std::string& bundleId,
                                          const std::optional<std::string>& name = std::nullopt,
                                          std::stop_token stop = {}) const;
  // The resource id of a registered bundle id; a failed lookup is logged and gives nothing.
  // Throws only BundleIDRegisterError for an address that cannot be formed.
  std::optional<std::string> lookup(const std::string& token, const std::string& bundleId,
                                    std::stop_token stop = {}) const;
  // POSTs a JSON body once (sent again only when it surely never arrived); the answer read as an
  // object ({"raw": text} when it is not one).
  std::pair<std::int64_t, JSONValue> postJSON(const std::string& url, const std::string& token, const JSONValue& body,
                                              std::stop_token stop = {}) const;
  // Up to 3 attempts, waits of 2 s and 4 s, on 429, 500, 502, 503, 504 and failures other than
  // cancellation. `createOnce`: only failures that surely never reached the server and 429 are
  // tried again.
  ASCResponse withRetries(const Attempt& attempt, bool createOnce = false, std::stop_token stop = {}) const;

  static bool isRetryableStatus(std::int64_t status);

 private:
  HTTPRequest request(std::string url, const std::string& token) const;

  std::shared_ptr<HTTPTransport> transport_;
  TWLog::Logger log_;
  Sleeper sleeper_;
  std::string apiBase_;
  WallClock wall_;
};

}  // namespace tw
