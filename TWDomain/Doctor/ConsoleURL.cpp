#include "TWDomain/Doctor/ConsoleURL.hpp"

#include "TWIntegrations/Http/HTTPTransport.hpp"

namespace tw::ConsoleURL {

std::string withAuthUser(const std::string& url, const std::optional<std::string>& account) {
  if (url.empty() || !account || account->empty()) return url;
  const char separator = url.find('?') == std::string::npos ? '?' : '&';
  return url + separator + "authuser=" + percentEncoded(*account);
}

}  // namespace tw::ConsoleURL
