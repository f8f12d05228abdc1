#include "TWIntegrations/Google/GcpBootstrapClient.hpp"

#include <algorithm>
#include <random>

#include "TWCore/Localization.hpp"
#include "TWIntegrations/Google/GoogleAPIError.hpp"
#include "TWIntegrations/Google/GoogleResourceIDs.hpp"
#include "TWIntegrations/Google/GoogleText.hpp"

namespace tw {

namespace {

std::chrono::milliseconds requestTimeout(double seconds) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(seconds));
}

std::string batchEnableFailure(const JSONValue& error) {
  return "services.batchEnable failed: " + GoogleText::characterPrefix(error.encoded(), 400);
}

// The done test of the batchEnable operation: true when it ended well, a throw when it failed.
bool finished(const JSONValue& operation) {
  if (!isOperationDone(operation)) return false;
  if (const JSONValue* error = operation["error"]) throw BootstrapError(batchEnableFailure(*error), std::nullopt);
  return true;
}

}  // namespace

const std::vector<std::string>& GcpBootstrapClient::requiredServices() {
  static const std::vector<std::string> services = {"analyticsdata.googleapis.com", "analyticsadmin.googleapis.com",
                                                    "firebase.googleapis.com", "bigquery.googleapis.com"};
  return services;
}

const std::vector<std::string>& GcpBootstrapClient::serviceAccountRoles() {
  static const std::vector<std::string> roles = {"roles/serviceusage.serviceUsageConsumer", "roles/bigquery.dataViewer",
                                                 "roles/bigquery.jobUser"};
  return roles;
}

GcpBootstrapClient::GcpBootstrapClient(std::shared_ptr<HTTPTransport> transport, Sleeper sleeper, Jitter jitter,
                                       GoogleEndpoints endpoints, MonotonicClock monotonic)
    : transport(std::move(transport)),
      sleeper(std::move(sleeper)),
      jitter(std::move(jitter)),
      endpoints_(std::move(endpoints)),
      monotonic_(std::move(monotonic)) {}

double GcpBootstrapClient::systemJitter() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

void GcpBootstrapClient::checkProjectID(const std::string& projectID) {
  if (!GoogleResourceIDs::isProjectID(projectID)) throw BootstrapError("invalid project id: " + projectID, std::nullopt);
}

JSONValue GcpBootstrapClient::sendJSON(const std::string& method, const std::string& url, const std::string& token,
                                       const std::optional<JSONValue>& body,
                                       const std::map<std::string, std::string>& extraHeaders, double timeoutSeconds) const {
  if (!GoogleText::isURL(url)) throw BootstrapError("invalid request URL: " + url, 0);
  HTTPRequest request;
  request.method = method;
  request.url = url;
  request.timeout = requestTimeout(timeoutSeconds);
  request.headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
  for (const auto& [name, value] : extraHeaders) request.headers.emplace_back(name, value);
  if (body) request.body = body->encoded();
  const HTTPResponse response = transport->send(request);
  if (response.status < 400) return GoogleText::objectOrEmpty(response.body);
  const std::string detail = GoogleAPIError::message(response.body, 400);
  throw BootstrapError("HTTP " + std::to_string(response.status) + " from " + url + ": " + detail, response.status);
}

void GcpBootstrapClient::bootstrap(const std::string& projectID, const std::string& serviceAccountEmail,
                                   const std::string& token) const {
  enableServices(projectID, token);
  grantProjectRoles(projectID, serviceAccountEmail, serviceAccountRoles(), token);
}

void GcpBootstrapClient::enableServices(const std::string& projectID, const std::string& token) const {
  checkProjectID(projectID);
  JSONValue::Array services;
  for (const auto& service : requiredServices()) services.emplace_back(service);
  const std::string base = endpoints_.serviceUsageRoot + "/v1/";
  const JSONValue operation = sendJSON("POST", base + "projects/" + projectID + "/services:batchEnable", token,
                                       JSONValue::object({{"serviceIds", JSONValue(std::move(services))}}), {}, 15);
  if (finished(operation)) return;
  const auto name = GoogleText::text(operation, "name");
  if (!name || name->empty()) return;
  const double deadline = monotonic_() + batchEnableDeadline;
  while (monotonic_() < deadline) {
    sleeper(batchEnablePollInterval);
    if (finished(sendJSON("GET", base + *name, token, std::nullopt, {}, 15))) return;
  }
  throw BootstrapError("services.batchEnable timed out after 30s (operation: " + *name + ")", std::nullopt);
}

void GcpBootstrapClient::grantProjectRoles(const std::string& projectID, const std::string& serviceAccountEmail,
                                           const std::vector<std::string>& roles, const std::string& token) const {
  checkProjectID(projectID);
  const std::string member = "serviceAccount:" + serviceAccountEmail;
  const std::string resource = endpoints_.resourceManagerRoot + "/v1/projects/" + projectID;
  const std::string readURL = resource + ":getIamPolicy";
  const std::string writeURL = resource + ":setIamPolicy";
  int retries = 0;
  double delay = 0.5;
  for (;;) {
    try {
      JSONValue policy = sendJSON("POST", readURL, token, JSONValue(JSONValue::Object{}), {}, 15);
      JSONValue::Array bindings;
      if (const JSONValue::Array* existing = GoogleText::array(policy, "bindings")) bindings = *existing;
      bool changed = false;
      for (const std::string& role : roles) {
        auto binding = std::find_if(bindings.begin(), bindings.end(), [&](const JSONValue& entry) {
          return entry.objectValue() && GoogleText::text(entry, "role") == role;
        });
        if (binding == bindings.end()) {
          bindings.push_back(JSONValue::object({{"role", role}, {"members", JSONValue::array({member})}}));
          changed = true;
          continue;
        }
        // Members of another shape are carried over untouched: a grant never drops anyone.
        JSONValue::Array members;
        if (const JSONValue::Array* existing = GoogleText::array(*binding, "members")) members = *existing;
        const bool present = std::any_of(members.begin(), members.end(),
                                         [&](const JSONValue& entry) { return entry.stringValue() == member; });
        if (present) continue;
        members.emplace_back(member);
        binding->set("members", JSONValue(std::move(members)));
        changed = true;
      }
      if (!changed) return;
      policy.set("bindings", JSONValue(std::move(bindings)));
      sendJSON("POST", writeURL, token, JSONValue::object({{"policy", std::move(policy)}}), {}, 15);
      return;
    } catch (const BootstrapError& error) {
      if (error.statusCode() != 409 || retries >= maxConflictRetries) throw;
      sleeper((1 + 0.5 * jitter()) * delay);
      delay *= 2;
      ++retries;
    }
  }
}

void GcpBootstrapClient::grantSAViewer(const std::string& propertyID, const std::string& email, const std::string& token) const {
  if (!GoogleResourceIDs::isPropertyID(propertyID)) throw BootstrapError("invalid property id: " + propertyID, std::nullopt);
  const std::string url = endpoints_.analyticsAdminRoot + "/v1alpha/properties/" + propertyID + "/accessBindings";
  if (!GoogleText::isURL(url)) throw BootstrapError("invalid request URL: " + url, 0);
  HTTPRequest request;
  request.method = "POST";
  request.url = url;
  request.timeout = std::chrono::seconds(10);
  request.headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
  request.body =
      JSONValue::object({{"user", email}, {"roles", JSONValue::array({std::string(analyticsViewerRole)})}}).encoded();
  const HTTPResponse response = transport->send(request);
  if (response.status < 400) return;
  const std::string text = GoogleText::repairedUTF8(response.body);
  if (response.status == 409) return;
  if (text.find("ALREADY_EXISTS") != std::string::npos) return;
  if (GoogleText::lowercased(text).find("already exists") != std::string::npos) return;
  if (response.status == 403) {
    const std::string message =
        "User lacks GA4 admin on property " + propertyID + ": " + GoogleText::characterPrefix(text, 200);
    throw GrantPermissionError(localized(message.c_str()));
  }
  throw BootstrapError("HTTP " + std::to_string(response.status) + " from " + url + ": " +
                           GoogleText::characterPrefix(text, 400),
                       response.status);
}

}  // namespace tw
