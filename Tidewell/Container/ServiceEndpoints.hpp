#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWIntegrations/Google/GoogleEndpoints.hpp"
#include "TWIntegrations/GooglePlay/PlayEndpoints.hpp"
#include "TWIntegrations/Http/HTTPTransport.hpp"

namespace tw {

class UserDefaults;

// Where the store and Google clients send their requests, and how the one shared transport
// trusts its peers. Read once when the container is built from the user default "endpoints";
// only developers and tests set it, so every value defaults to the real service.
struct ServiceEndpoints {
  static constexpr std::string_view defaultsKey = "endpoints";

  std::string appStoreConnect;  // API base, with the version segment ("…/v1")
  std::optional<std::string> googleRoot;  // every Google API on this one server when set
  GoogleEndpoints google;                 // the defaults, or all at googleRoot
  PlayEndpoints play;
  std::string iTunes;
  // The self-updater's release feed.
  std::string updateFeed = "https://updates.tidewell.app/linux";
  bool allowLoopbackHTTP = false;
  // A PEM file whose certificates are trusted in place of the system store.
  std::optional<std::string> trustedCertificatesFile;

  ServiceEndpoints();
  bool operator==(const ServiceEndpoints&) const = default;

  // The settings of `value` over the defaults. A value that is not an object, a key of the wrong
  // kind or an address that is not usable keeps the default of that entry; each such problem is
  // described in `problems` (when given). Never throws.
  static ServiceEndpoints fromJSON(const JSONValue& value, std::vector<std::string>* problems = nullptr);
  JSONValue toJSON() const;

  // fromJSON of the "endpoints" default; its problems are logged. Never throws.
  static ServiceEndpoints read(const UserDefaults& defaults);

  // The shared transport's options. An unreadable certificates file is logged and the system
  // store stays in force.
  CurlHTTPTransport::Options transportOptions() const;
};

}  // namespace tw
