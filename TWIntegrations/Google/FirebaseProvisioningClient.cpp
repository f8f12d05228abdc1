#include "TWIntegrations/Google/FirebaseProvisioningClient.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWIntegrations/Google/GoogleResourceIDs.hpp"
#include "TWIntegrations/Google/GoogleText.hpp"

namespace tw {

namespace {

using Seconds = std::chrono::duration<double>;

std::chrono::milliseconds timeoutOf(double seconds) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Seconds(seconds));
}

// The characters a URL path may hold unencoded ("/" among them), as the platform's path set.
std::string pathEncoded(std::string_view text) { return percentEncoded(text, "!$&'()*+,;=:@/"); }

const JSONValue& errorObject(const JSONValue& body) {
  if (const JSONValue* error = body["error"]; error != nullptr && error->objectValue()) return *error;
  return body;
}

// Text, or an integer written in decimal.
std::optional<std::string> textOrInteger(const JSONValue& object, std::string_view key) {
  const JSONValue* member = object[key];
  if (member == nullptr) return std::nullopt;
  if (auto text = member->stringValue()) return text;
  if (member->kind() == JSONValue::Kind::Int || member->kind() == JSONValue::Kind::Double) {
    if (auto number = member->intValue()) return GoogleText::decimal(*number);
  }
  return std::nullopt;
}

std::optional<std::string> nonEmptyText(const JSONValue& object, std::string_view key) {
  auto text = GoogleText::text(object, key);
  if (text && text->empty()) return std::nullopt;
  return text;
}

JSONValue errorBody(const std::string& responseBody) {
  if (auto parsed = GoogleText::parseJSON(responseBody); parsed && parsed->objectValue()) return std::move(*parsed);
  return JSONValue::object({{"message", GoogleText::repairedUTF8(responseBody)}});
}

bool matchesWhole(const Regex& regex, std::string_view text) {
  try {
    return regex.matches(text);
  } catch (const RegexLimitError&) {
    return false;
  }
}

}  // namespace

FirebaseApiError::FirebaseApiError(std::int64_t status, JSONValue body, std::string url)
    : status_(status), body_(std::move(body)), url_(std::move(url)) {
  what_ = message();
}

std::string FirebaseApiError::message() const {
  const JSONValue& error = errorObject(body_);
  if (auto text = GoogleText::text(error, "message")) return *text;
  return body_.encoded();
}

std::optional<std::string> FirebaseApiError::apiStatus() const { return GoogleText::text(errorObject(body_), "status"); }

bool isOperationDone(const JSONValue& operation) {
  const JSONValue* done = operation["done"];
  if (done == nullptr) return false;
  if (auto flag = done->boolValue()) return *flag;
  if (auto number = done->doubleValue()) return *number != 0;
  return false;
}

FirebaseProvisioningClient::FirebaseProvisioningClient(std::shared_ptr<HTTPTransport> transport, Sleeper sleeper,
                                                       GoogleEndpoints endpoints, MonotonicClock monotonic)
    : transport(std::move(transport)),
      sleeper(std::move(sleeper)),
      endpoints_(std::move(endpoints)),
      monotonic_(std::move(monotonic)) {}

double FirebaseProvisioningClient::systemMonotonic() {
  return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void FirebaseProvisioningClient::systemSleeper(double seconds) {
  if (!(seconds > 0)) return;
  std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::nanoseconds>(Seconds(std::min(seconds, 3600.0))));
}

void FirebaseProvisioningClient::validateProjectID(std::string_view projectID) {
  static const Regex pattern(R"(\A[a-z][-a-z0-9]{4,28}[a-z0-9]\z)");
  if (!matchesWhole(pattern, projectID)) {
    throw InvalidProjectID(TW_L(
        "project id must be 6-30 chars, lowercase letters / digits / hyphens, start with a letter, and not end with a hyphen",
        "error when a new Google Cloud project id is malformed"));
  }
}

void FirebaseProvisioningClient::validateDisplayName(std::string_view displayName) {
  static const Regex pattern(R"(\A[A-Za-z0-9][A-Za-z0-9 -]{2,28}[A-Za-z0-9]\z)");
  if (!matchesWhole(pattern, GoogleText::trimmedWhitespace(displayName))) {
    throw InvalidDisplayName(TW_L("display name must be 4-30 chars; only letters, digits, spaces, and hyphens (no underscores)",
                                  "error when a Google Cloud project display name is malformed"));
  }
}

std::string FirebaseProvisioningClient::projectSegment(const std::string& projectID) {
  if (!GoogleResourceIDs::isProjectID(projectID)) throw InvalidProjectID("project id is not URL-safe: " + projectID);
  return pathEncoded(projectID);
}

JSONValue FirebaseProvisioningClient::send(const std::string& method, const std::string& url, const std::string& token,
                                           const std::optional<JSONValue>& body) const {
  if (!GoogleText::isURL(url)) {
    throw FirebaseApiError(0, JSONValue::object({{"message", "invalid request URL"}}), url);
  }
  HTTPRequest request;
  request.method = method;
  request.url = url;
  request.timeout = timeoutOf(requestTimeout);
  request.headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
  if (body) request.body = body->encoded();
  const HTTPResponse response = transport->send(request);
  if (response.status < 400) return GoogleText::objectOrEmpty(response.body);
  throw FirebaseApiError(response.status, errorBody(response.body), url);
}

JSONValue FirebaseProvisioningClient::createProject(const std::string& token, const std::string& projectID,
                                                    const std::string& name) const {
  validateProjectID(projectID);
  return send("POST", resourceManagerBase() + "/projects", token,
              JSONValue::object({{"projectId", projectID}, {"name", name}}));
}

JSONValue FirebaseProvisioningClient::getProject(const std::string& token, const std::string& projectID) const {
  return send("GET", resourceManagerBase() + "/projects/" + projectSegment(projectID), token, std::nullopt);
}

JSONValue FirebaseProvisioningClient::renameProject(const std::string& token, const std::string& projectID,
                                                    const std::string& displayName) const {
  validateDisplayName(displayName);
  return send("PUT", resourceManagerBase() + "/projects/" + projectSegment(projectID), token,
              JSONValue::object({{"projectId", projectID}, {"name", displayName}}));
}

JSONValue FirebaseProvisioningClient::enableService(const std::string& token, const std::string& projectID,
                                                    const std::string& service) const {
  // A service name never holds "/": encoding it keeps the name one path segment.
  return send("POST",
              serviceUsageBase() + "/projects/" + projectSegment(projectID) + "/services/" +
                  percentEncoded(service, "!$&'()*+,;=:@") + ":enable",
              token, JSONValue(JSONValue::Object{}));
}

JSONValue FirebaseProvisioningClient::addFirebase(const std::string& token, const std::string& projectID,
                                                  const std::string& locationID) const {
  try {
    return send("POST", firebaseBase() + "/projects/" + projectSegment(projectID) + ":addFirebase", token,
                JSONValue::object({{"locationId", locationID}}));
  } catch (const FirebaseApiError& error) {
    if (error.status() == 409) return JSONValue::object({{"alreadyEnabled", true}});
    throw;
  }
}

JSONValue FirebaseProvisioningClient::addGoogleAnalytics(const std::string& token, const std::string& projectID,
                                                         const std::string& analyticsAccountID) const {
  return send("POST", firebaseBase() + "/projects/" + projectSegment(projectID) + ":addGoogleAnalytics", token,
              JSONValue::object({{"analyticsAccountId", analyticsAccountID}}));
}

JSONValue FirebaseProvisioningClient::pollOperation(const std::string& token, std::string operationName,
                                                    const std::string& base, double interval, double timeout) const {
  while (!operationName.empty() && operationName.front() == '/') operationName.erase(0, 1);
  const double deadline = monotonic_() + timeout;
  for (;;) {
    JSONValue result = send("GET", base + "/" + operationName, token, std::nullopt);
    if (isOperationDone(result)) return result;
    if (monotonic_() >= deadline) {
      const double whole = std::isfinite(timeout) ? std::trunc(timeout) : 0;
      throw OperationTimeout("operation " + operationName + " did not complete within " +
                             GoogleText::decimal(static_cast<std::int64_t>(whole)) + "s");
    }
    sleeper(interval);
  }
}

std::vector<FirebaseProvisioningClient::FirebaseProject> FirebaseProvisioningClient::listFirebaseProjects(
    const std::string& token, std::int64_t pageSize) const {
  const JSONValue answer = send("GET", firebaseBase() + "/projects?pageSize=" + GoogleText::decimal(pageSize), token, std::nullopt);
  std::vector<FirebaseProject> out;
  for (const JSONValue& element : GoogleText::arrayOfObjects(answer, "results").value_or(std::vector<JSONValue>{})) {
    auto projectID = nonEmptyText(element, "projectId");
    if (!projectID) continue;
    FirebaseProject project;
    project.projectID = *projectID;
    project.displayName = nonEmptyText(element, "displayName").value_or(*projectID);
    project.projectNumber = textOrInteger(element, "projectNumber");
    project.state = GoogleText::text(element, "state");
    out.push_back(std::move(project));
  }
  return out;
}

std::vector<FirebaseProvisioningClient::GcpProject> FirebaseProvisioningClient::listGcpProjects(const std::string& token,
                                                                                                std::int64_t pageSize) const {
  const JSONValue answer =
      send("GET", resourceManagerBase() + "/projects?pageSize=" + GoogleText::decimal(pageSize), token, std::nullopt);
  std::vector<GcpProject> out;
  for (const JSONValue& element : GoogleText::arrayOfObjects(answer, "projects").value_or(std::vector<JSONValue>{})) {
    auto projectID = nonEmptyText(element, "projectId");
    if (!projectID) continue;
    GcpProject project;
    project.projectID = *projectID;
    project.name = nonEmptyText(element, "name").value_or(*projectID);
    project.projectNumber = textOrInteger(element, "projectNumber");
    project.state = GoogleText::text(element, "lifecycleState");
    if (!project.state) project.state = GoogleText::text(element, "state");
    out.push_back(std::move(project));
  }
  return out;
}

std::vector<FirebaseProvisioningClient::AnalyticsAccount> FirebaseProvisioningClient::listAnalyticsAccounts(
    const std::string& token) const {
  const JSONValue answer = send("GET", analyticsAdminBase() + "/accounts?pageSize=200", token, std::nullopt);
  std::vector<AnalyticsAccount> out;
  static constexpr std::string_view prefix = "accounts/";
  for (const JSONValue& element : GoogleText::arrayOfObjects(answer, "accounts").value_or(std::vector<JSONValue>{})) {
    auto name = GoogleText::text(element, "name");
    if (!name || name->size() <= prefix.size() || name->compare(0, prefix.size(), prefix) != 0) continue;
    AnalyticsAccount account;
    account.accountID = name->substr(prefix.size());
    account.displayName = nonEmptyText(element, "displayName").value_or(account.accountID);
    account.regionCode = GoogleText::text(element, "regionCode");
    out.push_back(std::move(account));
  }
  return out;
}

std::optional<std::string> FirebaseProvisioningClient::analyticsPropertyId(const std::string& token,
                                                                           const std::string& projectID) const {
  const std::string url = firebaseBase() + "/projects/" + projectID + "/analyticsDetails";
  if (!GoogleResourceIDs::isProjectID(projectID) || !GoogleText::isURL(url)) {
    throw InvalidProjectID("project id is not URL-safe: " + projectID);
  }
  HTTPRequest request;
  request.url = url;
  request.timeout = std::chrono::seconds(10);
  request.headers = {{"Authorization", "Bearer " + token}};
  const HTTPResponse response = transport->send(request);
  if (response.status == 404) return std::nullopt;
  if (response.status >= 400) throw FirebaseApiError(response.status, errorBody(response.body), url);
  const JSONValue answer = GoogleText::objectOrEmpty(response.body);
  const JSONValue* property = answer["analyticsProperty"];
  if (property == nullptr) return std::nullopt;
  auto id = GoogleText::text(*property, "id");
  if (!id || GoogleText::trimmedWhitespaceAndNewlines(*id).empty()) return std::nullopt;
  return id;
}

}  // namespace tw
