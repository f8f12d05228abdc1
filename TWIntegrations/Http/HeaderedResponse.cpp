#include "TWIntegrations/Http/HeaderedResponse.hpp"

namespace tw {

std::map<std::string, std::string> lowercasedHeaderMap(const HTTPResponse& response) {
  std::map<std::string, std::string> headers;
  for (const auto& [name, value] : response.headers) {
    std::string key = name;
    for (char& c : key)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    headers.insert_or_assign(std::move(key), value);
  }
  return headers;
}

HeaderedResponse sendWithHeaders(HTTPTransport& transport, const HTTPRequest& request, std::stop_token stop) {
  HTTPResponse response = transport.send(request, stop);
  HeaderedResponse out;
  out.headers = lowercasedHeaderMap(response);
  out.body = std::move(response.body);
  out.status = response.status;
  return out;
}

}  // namespace tw
