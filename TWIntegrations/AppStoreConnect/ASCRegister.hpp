#pragma once
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "TWCore/JSONValue.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/Http/HTTPTransport.hpp"

namespace tw {

class APICounter;

struct RegisterAscAppResult {
  std::string bundleId;
  std::string bundleIdRecordId;
  bool bundleIdAlreadyExisted = false;
  std::optional<std::string> ascAppId;  // none while no app record carries the bundle id

  bool operator==(const RegisterAscAppResult&) const = default;
};

// An app registration step that failed: "ASC HTTP <status>: <detail>"; status 0 when no request
// could be formed.
class AscRegisterError : public std::exception {
 public:
  AscRegisterError(std::int64_t status, std::string detail);

  std::int64_t status() const { return status_; }
  const std::string& detail() const { return detail_; }
  const char* what() const noexcept override { return description_.c_str(); }

  bool operator==(const AscRegisterError& other) const { return status_ == other.status_ && detail_ == other.detail_; }

 private:
  std::int64_t status_;
  std::string detail_;
  std::string description_;
};

// Prepares an iOS app in App Store Connect before its first upload: registers its bundle id when
// needed and finds the app record that carries it. Holds no state; every call reads the key file
// and mints its own token. Requests are counted on `counter` when one is given.
class ASCRegister {
 public:
  using Sleeper = ASCClient::Sleeper;
  using WallClock = ASCClient::WallClock;

  ASCRegister(std::shared_ptr<HTTPTransport> transport, std::shared_ptr<APICounter> counter, Sleeper sleeper,
              std::string apiBase = std::string(ASCClient::defaultAPIBase), WallClock wall = ASCClient::systemWall);

  // The name is trimmed; an empty one registers the bundle id under its own name.
  RegisterAscAppResult registerApp(const std::string& keyPath, const std::string& bundleId, const std::string& name,
                                   std::stop_token stop = {}) const;
  // The bundle-id record id and whether it existed before this call.
  std::pair<std::string, bool> ensureBundleId(const std::string& token, const std::string& bundleId,
                                              const std::string& name, std::stop_token stop = {}) const;
  std::optional<std::string> lookupBundleId(const std::string& token, const std::string& bundleId,
                                            std::stop_token stop = {}) const;
  std::optional<std::string> lookupAppId(const std::string& token, const std::string& bundleId,
                                         std::stop_token stop = {}) const;
  // One request below the API base with the retry rule; a POST is sent again only when it surely
  // never arrived.
  ASCResponse send(const std::string& method, const std::string& path, const std::string& token,
                   const ASCQuery& query = {}, const std::optional<JSONValue>& body = std::nullopt,
                   std::stop_token stop = {}) const;

  // Leading and trailing white space and line breaks removed.
  static std::string trimmed(std::string_view text);

 private:
  std::shared_ptr<HTTPTransport> transport_;
  std::shared_ptr<APICounter> counter_;
  Sleeper sleeper_;
  std::string apiBase_;
  WallClock wall_;
};

}  // namespace tw
