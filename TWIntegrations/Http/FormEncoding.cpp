#include "TWIntegrations/Http/FormEncoding.hpp"

#include "TWIntegrations/Http/HTTPTransport.hpp"

namespace tw {

std::string FormEncoding::percentEncode(std::string_view value) { return percentEncoded(value); }

std::string FormEncoding::encode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out += '&';
    out += name;
    out += '=';
    out += percentEncode(value);
  }
  return out;
}

}  // namespace tw
