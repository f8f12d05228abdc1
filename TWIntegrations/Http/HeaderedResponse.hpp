#pragma once
#include <cstdint>
#include <map>
#include <stop_token>
#include <string>

#include "TWIntegrations/Http/HTTPTransport.hpp"

namespace tw {

// An answer with its headers keyed by lower-cased name ("content-type"). When two names differ
// only in letter case, one of their values survives.
struct HeaderedResponse {
  std::string body;
  std::int64_t status = 0;
  std::map<std::string, std::string> headers;

  bool operator==(const HeaderedResponse&) const = default;
};

// Sends through any transport and keys the answer's headers by lower-cased name. A transport
// that gives no headers (a test double) yields an empty map. Throws what the transport throws.
HeaderedResponse sendWithHeaders(HTTPTransport& transport, const HTTPRequest& request, std::stop_token stop = {});

// The same map for an answer already in hand.
std::map<std::string, std::string> lowercasedHeaderMap(const HTTPResponse& response);

}  // namespace tw
