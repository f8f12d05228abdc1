#include "Tidewell/Container/ServiceEndpoints.hpp"

#include <fstream>
#include <iterator>

#include "Platform/UserDefaults.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWCore/TWLog.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/Google/ITunesClient.hpp"

namespace tw {

namespace {

constexpr std::size_t kMaxCertificatesBytes = 1024 * 1024;

bool isLoopbackHost(const std::string& host) {
  return host == "localhost" || host == "::1" || host.starts_with("127.");
}

// The address without its trailing slashes, or why it cannot serve as a base address.
std::optional<std::string> usableBase(std::string text, bool allowLoopbackHTTP, std::string& why) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  if (text.find_first_of("?#@ \t\r\n") != std::string::npos) {
    why = "not a plain base address";
    return std::nullopt;
  }
  const auto parts = URLParts::parse(text);
  if (!parts || parts->host.empty()) {
    why = "not an absolute address";
    return std::nullopt;
  }
  if (parts->scheme == "https") return text;
  if (parts->scheme == "http" && allowLoopbackHTTP && isLoopbackHost(parts->host)) return text;
  why = parts->scheme == "http" ? "plain http is only allowed to a loopback host with allowLoopbackHTTP"
                                : "scheme " + parts->scheme + " is not served";
  return std::nullopt;
}

}  // namespace

ServiceEndpoints::ServiceEndpoints()
    : appStoreConnect(ASCClient::defaultAPIBase), iTunes(ITunesClient::defaultBase) {}

ServiceEndpoints ServiceEndpoints::fromJSON(const JSONValue& value, std::vector<std::string>* problems) {
  ServiceEndpoints endpoints;
  auto problem = [&](const std::string& key, const std::string& why) {
    if (problems) problems->push_back(std::string(defaultsKey) + (key.empty() ? "" : "." + key) + ": " + why);
  };
  if (value.isNull()) return endpoints;
  if (!value.objectValue()) {
    problem("", "not an object; the real services are used");
    return endpoints;
  }

  if (const JSONValue* flag = value["allowLoopbackHTTP"]; flag && !flag->isNull()) {
    if (auto allowed = flag->boolValue()) endpoints.allowLoopbackHTTP = *allowed;
    else problem("allowLoopbackHTTP", "not a boolean; plain http stays refused");
  }
  endpoints.google.allowLoopbackHTTP = endpoints.allowLoopbackHTTP;

  // Each address: a text naming an https base (or loopback http when allowed); else the default.
  auto address = [&](const char* key) -> std::optional<std::string> {
    const JSONValue* entry = value[key];
    if (!entry || entry->isNull()) return std::nullopt;
    const std::string* text = entry->stringPointer();
    if (!text) {
      problem(key, "not a text; the default is used");
      return std::nullopt;
    }
    std::string why;
    auto base = usableBase(*text, endpoints.allowLoopbackHTTP, why);
    if (!base) problem(key, "\"" + *text + "\" " + why + "; the default is used");
    return base;
  };

  if (auto base = address("appStoreConnect")) endpoints.appStoreConnect = *base;
  if (auto base = address("googleRoot")) {
    endpoints.googleRoot = base;
    endpoints.google = GoogleEndpoints::allAt(*base, endpoints.allowLoopbackHTTP);
  }
  if (auto base = address("playAPIBase")) endpoints.play.apiBase = *base;
  if (auto base = address("storageBase")) endpoints.play.storageBase = *base;
  if (auto base = address("iTunes")) endpoints.iTunes = *base;
  if (auto base = address("updateFeed")) endpoints.updateFeed = *base;

  if (const JSONValue* file = value["trustedCertificatesFile"]; file && !file->isNull()) {
    const std::string* path = file->stringPointer();
    if (path && !path->empty()) endpoints.trustedCertificatesFile = TWConfig::expandingTilde(*path);
    else problem("trustedCertificatesFile", "not a file path; the system's certificates are used");
  }
  return endpoints;
}

JSONValue ServiceEndpoints::toJSON() const {
  JSONValue json = JSONValue::object({
      {"appStoreConnect", appStoreConnect},
      {"playAPIBase", play.apiBase},
      {"storageBase", play.storageBase},
      {"iTunes", iTunes},
      {"updateFeed", updateFeed},
      {"allowLoopbackHTTP", allowLoopbackHTTP},
  });
  if (googleRoot) json.set("googleRoot", *googleRoot);
  if (trustedCertificatesFile) json.set("trustedCertificatesFile", *trustedCertificatesFile);
  return json;
}

ServiceEndpoints ServiceEndpoints::read(const UserDefaults& defaults) {
  std::vector<std::string> problems;
  ServiceEndpoints endpoints;
  try {
    const std::optional<JSONValue> value = defaults.value(defaultsKey);
    endpoints = fromJSON(value.value_or(JSONValue()), &problems);
  } catch (const std::exception& error) {
    problems.push_back(std::string(defaultsKey) + ": unreadable (" + error.what() + "); the real services are used");
  }
  auto log = TWLog::logger("app-services");
  for (const auto& problem : problems) log->warn("{}", problem);
  if (endpoints != ServiceEndpoints{}) log->info("service endpoints overridden: {}", endpoints.toJSON().encoded());
  return endpoints;
}

CurlHTTPTransport::Options ServiceEndpoints::transportOptions() const {
  CurlHTTPTransport::Options options;
  options.allowLoopbackHTTP = allowLoopbackHTTP;
  if (!trustedCertificatesFile) return options;
  std::ifstream in(*trustedCertificatesFile, std::ios::binary);
  std::string pem;
  if (in) pem.assign(std::istreambuf_iterator<char>(in), {});
  if (!in.bad() && pem.size() <= kMaxCertificatesBytes && pem.find("-----BEGIN CERTIFICATE-----") != std::string::npos) {
    options.trustedCertificatesPEM = std::move(pem);
  } else {
    TWLog::logger("app-services")
        ->warn("{}.trustedCertificatesFile: {} holds no readable PEM certificate; the system's certificates are used",
               defaultsKey, *trustedCertificatesFile);
  }
  return options;
}

}  // namespace tw
