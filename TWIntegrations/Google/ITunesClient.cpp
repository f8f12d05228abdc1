#include "TWIntegrations/Google/ITunesClient.hpp"

#include "TWIntegrations/Google/GoogleText.hpp"
#include "TWIntegrations/Http/FormEncoding.hpp"

namespace tw {

ITunesClient::ITunesClient(std::shared_ptr<HTTPTransport> transport, std::string base)
    : transport(std::move(transport)), base_(std::move(base)) {}

std::vector<JSONDict> ITunesClient::search(const std::string& term, const std::string& country, std::int64_t limit) const {
  return request("/search", {{"term", term}, {"entity", "software"}, {"country", country}, {"limit", GoogleText::decimal(limit)}},
                 Encoding::strict);
}

std::optional<JSONDict> ITunesClient::lookup(const std::string& bundleId, const std::string& country) const {
  auto results = request("/lookup", {{"bundleId", bundleId}, {"country", country}}, Encoding::standard);
  if (results.empty()) return std::nullopt;
  return std::move(results.front());
}

std::vector<JSONDict> ITunesClient::lookupByIds(const std::vector<std::string>& ids, const std::string& country) const {
  if (ids.empty()) return {};
  std::string joined;
  for (const auto& id : ids) {
    if (!joined.empty()) joined += ',';
    joined += id;
  }
  return request("/lookup", {{"id", joined}, {"country", country}}, Encoding::standard);
}

std::vector<JSONDict> ITunesClient::request(const std::string& path,
                                            const std::vector<std::pair<std::string, std::string>>& items,
                                            Encoding encoding) const {
  std::string url = base_ + path;
  if (!GoogleText::isURL(url)) throw ITunesError("invalid iTunes request URL: " + path);
  std::string query;
  for (const auto& [name, value] : items) {
    if (!query.empty()) query += '&';
    query += name;
    query += '=';
    // The standard form also leaves the sub-delimiters a query value may hold as they are
    // (a comma between identifiers), but never "&", "=", "+" or "#".
    query += encoding == Encoding::strict ? FormEncoding::percentEncode(value) : percentEncoded(value, "!$'()*,;:@/?");
  }
  url += "?" + query;

  HTTPRequest request;
  request.url = url;
  request.timeout = requestTimeout;
  const HTTPResponse response = transport->send(request);
  if (response.status > 399) {
    throw ITunesError("HTTP " + std::to_string(response.status) + " from iTunes: " +
                      GoogleText::repairedUTF8(std::string_view(response.body).substr(0, 300)));
  }
  const JSONValue document = GoogleText::objectOrEmpty(response.body);
  std::vector<JSONDict> out;
  if (auto results = GoogleText::arrayOfObjects(document, "results")) {
    for (auto& result : *results) out.push_back(JSONDict{std::move(result)});
  }
  return out;
}

}  // namespace tw
