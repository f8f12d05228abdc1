#include "TWIntegrations/Google/AdmobClient.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "TWCore/Localization.hpp"
#include "TWCore/PythonRound.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/SecretsRedactor.hpp"
#include "TWIntegrations/Google/GoogleText.hpp"
#include "TWIntegrations/Http/HeaderedResponse.hpp"

namespace tw {

namespace {

// Letters, marks and digits of any script and "-._~" stay; every other byte is %XX.
std::string alphanumericEncoded(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    bool keep = c == '-' || c == '.' || c == '_' || c == '~';
    if (!keep && c >= 0) {
      const auto category = U_GET_GC_MASK(c);
      keep = (category & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
    }
    if (keep) {
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    } else {
      for (int32_t k = start; k < i; ++k) {
        out += '%';
        out += hex[bytes[k] >> 4];
        out += hex[bytes[k] & 0x0F];
      }
    }
  }
  return out;
}

// The code a URL-loading failure carries on the platform that names them.
int urlErrorCode(HTTPTransportError::Code code) {
  using C = HTTPTransportError::Code;
  switch (code) {
    case C::cancelled: return -999;
    case C::badURL: return -1000;
    case C::timedOut: return -1001;
    case C::unsupportedURL: return -1002;
    case C::cannotFindHost: return -1003;
    case C::cannotConnectToHost: return -1004;
    case C::networkConnectionLost: return -1005;
    case C::badServerResponse: return -1011;
    case C::secureConnectionFailed: return -1200;
    case C::other: return -1;
  }
  return -1;
}

std::string describeTransportFailure(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const HTTPTransportError& error) {
    return SecretsRedactor::redact("URLError " + std::to_string(urlErrorCode(error.code())) + ": " + error.message());
  } catch (...) {
    return SecretsRedactor::redact(GoogleText::describe(std::current_exception()));
  }
}

// The integer of a report value: an integer, a decimal integer text, or a number truncated.
std::optional<std::int64_t> integerOf(const JSONValue* value) {
  if (value == nullptr) return std::nullopt;
  switch (value->kind()) {
    case JSONValue::Kind::Int: return value->intValue();
    case JSONValue::Kind::String: return GoogleText::strictInt64(*value->stringPointer());
    case JSONValue::Kind::Double: {
      const double truncated = std::trunc(*value->doubleValue());
      if (!std::isfinite(truncated) || truncated >= 9223372036854775808.0 || truncated < -9223372036854775808.0) {
        return std::nullopt;
      }
      return static_cast<std::int64_t>(truncated);
    }
    default: return std::nullopt;
  }
}

double microsOf(const JSONValue* value) {
  const auto micros = integerOf(value);
  if (!micros) return 0;
  return PythonRound::round(static_cast<double>(*micros) / 1'000'000.0, 4);
}

// value[first][second] along objects; null when any step is missing or not an object.
const JSONValue* path(const JSONValue& root, std::string_view first, std::string_view second) {
  const JSONValue* step = root[first];
  if (step == nullptr || !step->objectValue()) return nullptr;
  return (*step)[second];
}

std::optional<std::string> nonEmptyText(const JSONValue* value) {
  if (value == nullptr) return std::nullopt;
  const std::string* text = value->stringPointer();
  if (text == nullptr || text->empty()) return std::nullopt;
  return *text;
}

JSONValue dayJSON(const CivilDay& day) {
  return JSONValue::object({{"year", static_cast<long long>(day.year)},
                            {"month", static_cast<long long>(day.month)},
                            {"day", static_cast<long long>(day.day)}});
}

}  // namespace

AdmobClient::AdmobClient(std::shared_ptr<HTTPTransport> transport, Sleeper sleeper, GoogleEndpoints endpoints, Jitter jitter)
    : transport(std::move(transport)), sleeper(std::move(sleeper)), endpoints_(std::move(endpoints)), jitter_(std::move(jitter)) {}

double AdmobClient::systemJitter() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return std::uniform_real_distribution<double>(-0.25, std::nextafter(0.25, 1.0))(engine);
}

const std::set<std::int64_t>& AdmobClient::retryableStatuses() {
  static const std::set<std::int64_t> statuses = {429, 500, 502, 503, 504};
  return statuses;
}

std::optional<std::string> AdmobClient::activationLink(std::string_view text) {
  static const Regex pattern(R"(https?://(?:console\.developers\.google\.com|console\.cloud\.google\.com)/[^\s"'>}]+)");
  std::optional<Regex::Match> match;
  try {
    match = pattern.search(text);
  } catch (const RegexLimitError&) {
    return std::nullopt;
  }
  if (!match) return std::nullopt;
  std::string link(text.substr(match->start(), match->end() - match->start()));
  while (!link.empty() && std::string_view(".,;)\"").find(link.back()) != std::string_view::npos) link.pop_back();
  // Only a link that really leads to the console is handed on.
  const auto parts = URLParts::parse(link);
  if (!parts || (parts->host != "console.developers.google.com" && parts->host != "console.cloud.google.com")) {
    return std::nullopt;
  }
  return link;
}

AdmobError AdmobClient::classifyFailure(std::int64_t status, std::string_view body,
                                        const std::map<std::string, std::string>& headers) {
  const std::string text = GoogleText::repairedUTF8(body);
  const std::string lower = GoogleText::lowercased(text);
  std::string auth;
  if (auto it = headers.find("www-authenticate"); it != headers.end()) auth = GoogleText::lowercased(it->second);
  if (status == 403) {
    if (auth.find("insufficient_scope") != std::string::npos || lower.find("insufficient_scope") != std::string::npos ||
        lower.find("insufficient authentication scopes") != std::string::npos) {
      return AdmobError(AdmobError::Kind::scope, "AdMob 403 insufficient_scope: " + GoogleText::characterPrefix(text, 500), 403);
    }
    if (lower.find("service_disabled") != std::string::npos || lower.find("has not been used in project") != std::string::npos ||
        lower.find("is disabled") != std::string::npos) {
      return AdmobError(AdmobError::Kind::notEnabled,
                        TW_L("AdMob API is not enabled on this GCP project — visit the activation URL to enable it.",
                             "AdMob error when the AdMob API is switched off in the user's Google Cloud project"),
                        403, activationLink(text));
    }
  }
  return AdmobError(AdmobError::Kind::api,
                    "HTTP " + std::to_string(status) + " from AdMob API: " + GoogleText::characterPrefix(text, 500), status);
}

AdmobClient::JSONBox AdmobClient::withRetry(int attempts, const std::function<JSONBox()>& operation) const {
  const int total = std::max(attempts, 1);
  for (int failed = 0;; ++failed) {
    try {
      return operation();
    } catch (const AdmobError& error) {
      const bool retryable = error.status() && retryableStatuses().count(*error.status()) != 0;
      if (!retryable || failed + 1 >= total) throw;
      sleeper(0.4 * std::pow(2.0, failed) * (1 + jitter_()));
    }
  }
}

AdmobClient::JSONBox AdmobClient::fetch(const std::string& method, const std::string& path, const std::string& accessToken,
                                        const std::optional<std::string>& body) const {
  const std::string url = endpoints_.admobRoot + path;
  if (!GoogleText::isURL(url)) throw AdmobError(AdmobError::Kind::api, "invalid AdMob request URL: " + url);
  HTTPRequest request;
  request.method = method;
  request.url = url;
  request.timeout = requestTimeout;
  request.headers = {{"Authorization", "Bearer " + accessToken}, {"Content-Type", "application/json"}};
  if (body) request.body = *body;
  HeaderedResponse response;
  try {
    response = sendWithHeaders(*transport, request);
  } catch (...) {
    throw AdmobError(AdmobError::Kind::api, "AdMob API network error: " + describeTransportFailure(std::current_exception()));
  }
  if (response.status >= 400) throw classifyFailure(response.status, response.body, response.headers);
  if (response.body.empty()) return {JSONValue(JSONValue::Object{})};
  return {JSONValue::parse(response.body)};  // a parse failure is thrown as it is, never retried
}

void AdmobClient::checkAccountName(const std::string& accountName) {
  static const Regex pattern(R"(\Aaccounts/[A-Za-z0-9._~-]+\z)");
  bool ok = false;
  try {
    ok = pattern.matches(accountName);
  } catch (const RegexLimitError&) {
    ok = false;
  }
  // "." and ".." would walk the request path up to another resource.
  if (ok && (accountName == "accounts/." || accountName == "accounts/..")) ok = false;
  if (!ok) throw AdmobError(AdmobError::Kind::api, "account_name must look like 'accounts/pub-…', got '" + accountName + "'");
}

AdmobTokenInfo AdmobClient::tokenInfo(const std::string& accessToken) const {
  const std::string url = endpoints_.tokenInfoRoot + "/oauth2/v3/tokeninfo?access_token=" + alphanumericEncoded(accessToken);
  if (!GoogleText::isURL(url)) throw AdmobError(AdmobError::Kind::api, "tokeninfo network error: bad URL");
  HTTPRequest request;
  request.url = url;
  request.timeout = requestTimeout;
  HeaderedResponse response;
  try {
    response = sendWithHeaders(*transport, request);
  } catch (...) {
    throw AdmobError(AdmobError::Kind::api, "tokeninfo network error: " + describeTransportFailure(std::current_exception()));
  }
  if (response.status >= 400) {
    throw AdmobError(AdmobError::Kind::api,
                     "HTTP " + std::to_string(response.status) + " from tokeninfo: " +
                         SecretsRedactor::redact(GoogleText::bodyPrefix(response.body, 500)),
                     response.status);
  }
  const JSONValue answer = GoogleText::objectOrEmpty(response.body);
  return {GoogleText::text(answer, "scope"), GoogleText::text(answer, "email")};
}

std::vector<AdmobAccount> AdmobClient::listAccounts(const std::string& accessToken) const {
  const JSONBox document = withRetry(maxAttempts, [&] { return fetch("GET", "/v1/accounts", accessToken, std::nullopt); });
  std::vector<AdmobAccount> accounts;
  if (const JSONValue::Array* entries = GoogleText::array(document.value, "account")) {
    for (const JSONValue& entry : *entries) {
      if (!entry.objectValue()) continue;
      accounts.push_back({GoogleText::text(entry, "name"), GoogleText::text(entry, "publisherId"),
                          GoogleText::text(entry, "currencyCode"), GoogleText::text(entry, "reportingTimeZone")});
    }
  }
  return accounts;
}

std::vector<AdmobApp> AdmobClient::listApps(const std::string& accessToken, const std::string& accountName) const {
  checkAccountName(accountName);
  const std::string firstPage = "/v1/" + accountName + "/apps?pageSize=1000";
  std::string path = firstPage;
  std::vector<AdmobApp> apps;
  std::set<std::string> seen;
  for (int page = 1;; ++page) {
    const JSONBox document = withRetry(maxAttempts, [&] { return fetch("GET", path, accessToken, std::nullopt); });
    if (const JSONValue::Array* entries = GoogleText::array(document.value, "apps")) {
      for (const JSONValue& entry : *entries) {
        if (!entry.objectValue()) continue;
        apps.push_back({GoogleText::text(entry, "name"), GoogleText::text(entry, "appId"), GoogleText::text(entry, "platform")});
      }
    }
    const auto token = GoogleText::text(document.value, "nextPageToken");
    if (!token || token->empty() || seen.count(*token) != 0 || page == maxAppPages) return apps;
    seen.insert(*token);
    path = firstPage + "&pageToken=" + alphanumericEncoded(*token);
  }
}

std::vector<AdmobRow> AdmobClient::networkReport(const std::string& accessToken, const std::string& accountName,
                                                 const CivilDay& start, const CivilDay& end,
                                                 const std::vector<std::string>& dimensions,
                                                 const std::vector<std::string>& metrics) const {
  return report("networkReport", accessToken, accountName, start, end, dimensions, metrics);
}

std::vector<AdmobRow> AdmobClient::mediationReport(const std::string& accessToken, const std::string& accountName,
                                                   const CivilDay& start, const CivilDay& end,
                                                   const std::vector<std::string>& dimensions,
                                                   const std::vector<std::string>& metrics) const {
  return report("mediationReport", accessToken, accountName, start, end, dimensions, metrics);
}

std::vector<AdmobRow> AdmobClient::report(const std::string& kind, const std::string& accessToken,
                                          const std::string& accountName, const CivilDay& start, const CivilDay& end,
                                          const std::vector<std::string>& dimensions,
                                          const std::vector<std::string>& metrics) const {
  checkAccountName(accountName);
  JSONValue::Array dimensionNames(dimensions.begin(), dimensions.end());
  JSONValue::Array metricNames(metrics.begin(), metrics.end());
  const std::string body =
      JSONValue::object({{"reportSpec", JSONValue::object({{"dateRange", JSONValue::object({{"startDate", dayJSON(start)},
                                                                                            {"endDate", dayJSON(end)}})},
                                                           {"dimensions", JSONValue(std::move(dimensionNames))},
                                                           {"metrics", JSONValue(std::move(metricNames))}})}})
          .encoded();
  const JSONBox document = withRetry(
      maxAttempts, [&] { return fetch("POST", "/v1/" + accountName + "/" + kind + ":generate", accessToken, body); });

  std::vector<AdmobRow> rows;
  if (const JSONValue::Array* elements = document.value.arrayValue()) {
    // The streamed answer: a header, one element per row, a footer.
    for (const JSONValue& element : *elements) {
      const JSONValue* row = element["row"];
      if (row != nullptr && row->objectValue()) rows.push_back(rowFromReport(*row));
    }
  } else if (const JSONValue::Array* entries = GoogleText::array(document.value, "rows")) {
    for (const JSONValue& entry : *entries)
      if (entry.objectValue()) rows.push_back(rowFromReport(entry));
  }
  return rows;
}

AdmobRow AdmobClient::rowFromReport(const JSONValue& row) {
  static const JSONValue empty = JSONValue(JSONValue::Object{});
  const JSONValue* dimsMember = row["dimensionValues"];
  const JSONValue& dims = dimsMember != nullptr && dimsMember->objectValue() ? *dimsMember : empty;
  const JSONValue* metricsMember = row["metricValues"];
  const JSONValue& metrics = metricsMember != nullptr && metricsMember->objectValue() ? *metricsMember : empty;

  AdmobRow out;
  const JSONValue* date = path(dims, "DATE", "value");
  out.date = date != nullptr && date->stringPointer() != nullptr ? *date->stringPointer() : "";
  const bool ascii = std::all_of(out.date.begin(), out.date.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii && out.date.size() == 8) out.date = out.date.substr(0, 4) + "-" + out.date.substr(4, 2) + "-" + out.date.substr(6, 2);
  out.admobAppID = nonEmptyText(path(dims, "APP", "value"));
  if (!out.admobAppID) out.admobAppID = nonEmptyText(path(dims, "APP", "displayLabel"));
  out.earningsUSD = microsOf(path(metrics, "ESTIMATED_EARNINGS", "microsValue"));
  out.impressions = integerOf(path(metrics, "IMPRESSIONS", "integerValue")).value_or(0);
  const JSONValue* rpm = metrics["IMPRESSION_RPM"];
  out.ecpmUSD = rpm != nullptr && rpm->objectValue() ? microsOf((*rpm)["microsValue"])
                                                     : microsOf(path(metrics, "OBSERVED_ECPM", "microsValue"));
  out.adSourceID = nonEmptyText(path(dims, "AD_SOURCE", "value"));
  out.adSourceName = nonEmptyText(path(dims, "AD_SOURCE", "displayLabel"));
  return out;
}

}  // namespace tw
