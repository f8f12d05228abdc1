#include "TWIntegrations/AppStoreConnect/ASCBuildUpload.hpp"

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "TWIntegrations/AppStoreConnect/ASCJSONFields.hpp"
#include "TWIntegrations/AppStoreConnect/ASCLenientJSON.hpp"

namespace tw {

namespace {

using F = ASCJSONFields;

const JSONValue* member(const JSONValue* object, std::string_view key) {
  return object == nullptr ? nullptr : (*object)[key];
}

std::optional<std::string> lenientText(const JSONValue* object, std::string_view key) {
  const JSONValue* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  if (const std::string* s = value->stringPointer()) return *s;
  return std::nullopt;
}

std::vector<ASCBuildUpload::Issue> lenientIssues(const JSONValue* list) {
  std::vector<ASCBuildUpload::Issue> issues;
  if (list == nullptr || list->arrayValue() == nullptr) return issues;
  for (const JSONValue& element : *list->arrayValue()) {
    if (element.objectValue() == nullptr) continue;
    ASCBuildUpload::Issue issue;
    issue.code = lenientText(&element, "code");
    issue.message = lenientText(&element, "message").value_or(lenientText(&element, "description").value_or(""));
    issues.push_back(std::move(issue));
  }
  return issues;
}

JSONValue issuesJSON(const std::vector<ASCBuildUpload::Issue>& issues) {
  JSONValue::Array array;
  for (const auto& issue : issues) array.push_back(issue.toJSON());
  return JSONValue(std::move(array));
}

// "errors" and "warnings" are always written, so a record without them is not one of ours.
std::vector<ASCBuildUpload::Issue> issuesFromJSON(const JSONValue& json, std::string_view key) {
  const JSONValue::Array* array = F::array(json, key);
  if (array == nullptr) throw JSONDecodeError("\"" + std::string(key) + "\" is missing");
  std::vector<ASCBuildUpload::Issue> issues;
  for (const JSONValue& element : *array) issues.push_back(ASCBuildUpload::Issue::fromJSON(element));
  return issues;
}

}  // namespace

JSONValue ASCBuildUpload::Issue::toJSON() const {
  JSONValue object = JSONValue::object({{"message", message}});
  F::put(object, "code", code);
  return object;
}

ASCBuildUpload::Issue ASCBuildUpload::Issue::fromJSON(const JSONValue& json) {
  F::requireObject(json, "a build upload issue");
  return Issue{F::text(json, "code"), F::requiredText(json, "message")};
}

JSONValue ASCBuildUpload::toJSON() const {
  JSONValue object = JSONValue::object({{"id", id}, {"errors", issuesJSON(errors)}, {"warnings", issuesJSON(warnings)}});
  F::put(object, "platform", platform);
  F::put(object, "version", version);
  F::put(object, "buildNumber", buildNumber);
  F::put(object, "state", state);
  F::put(object, "uploadedDate", uploadedDate);
  return object;
}

ASCBuildUpload ASCBuildUpload::fromJSON(const JSONValue& json) {
  F::requireObject(json, "a build upload");
  ASCBuildUpload upload;
  upload.platform = F::text(json, "platform");
  upload.id = F::requiredText(json, "id");
  upload.version = F::text(json, "version");
  upload.buildNumber = F::text(json, "buildNumber");
  upload.state = F::text(json, "state");
  upload.uploadedDate = F::instant(json, "uploadedDate");
  upload.errors = issuesFromJSON(json, "errors");
  upload.warnings = issuesFromJSON(json, "warnings");
  return upload;
}

std::optional<ASCBuildUpload> ASCBuildUpload::fromResource(const JSONValue& resource) {
  auto id = lenientText(&resource, "id");
  if (!id) return std::nullopt;
  const JSONValue* attributes = resource["attributes"];
  if (attributes != nullptr && attributes->objectValue() == nullptr) attributes = nullptr;
  ASCBuildUpload upload;
  upload.id = *id;
  upload.platform = lenientText(attributes, "platform");
  upload.version = lenientText(attributes, "cfBundleShortVersionString");
  upload.buildNumber = lenientText(attributes, "cfBundleVersion");
  if (auto date = lenientText(attributes, "uploadedDate")) upload.uploadedDate = ISODate::parse(*date);
  const JSONValue* state = member(attributes, "state");
  if (state != nullptr && state->stringPointer() != nullptr) {
    upload.state = *state->stringPointer();
  } else if (state != nullptr && state->objectValue() != nullptr) {
    upload.state = lenientText(state, "state");
    upload.errors = lenientIssues(member(state, "errors"));
    upload.warnings = lenientIssues(member(state, "warnings"));
  }
  return upload;
}

ASCBuildUpload::Issue ASCBuildUpload::issueFromRecord(const JSONValue& record) {
  Issue issue;
  if (const JSONValue* code = record["code"]) issue.code = ASCLenientJSON::rendered(*code);
  for (const char* key : {"description", "detail", "message", "title"}) {
    if (const JSONValue* message = record[key]) {
      issue.message = ASCLenientJSON::rendered(*message);
      return issue;
    }
  }
  issue.message = TW_L("Apple reported a build processing issue.", "a build upload issue without any text");
  return issue;
}

ASCBuildUpload ASCBuildUpload::fromRecord(const JSONValue& record) {
  using L = ASCLenientJSON;
  const JSONValue& attributes = L::object(record, "attributes");
  const JSONValue& state = L::object(attributes, "state");
  ASCBuildUpload upload;
  upload.id = L::text(record, "id").value_or("");
  upload.platform = L::text(attributes, "platform");
  upload.version = L::text(attributes, "cfBundleShortVersionString");
  upload.buildNumber = L::text(attributes, "cfBundleVersion");
  upload.state = L::text(state, "state");
  const JSONValue* date = attributes["uploadedDate"];
  if (date == nullptr) date = attributes["createdDate"];
  if (date != nullptr && date->stringPointer() != nullptr) upload.uploadedDate = ISODate::parse(*date->stringPointer());
  for (const JSONValue& issue : L::objects(state, "errors")) upload.errors.push_back(issueFromRecord(issue));
  for (const JSONValue& issue : L::objects(state, "warnings")) upload.warnings.push_back(issueFromRecord(issue));
  return upload;
}

void ASCBuildUpload::sortNewestFirst(std::vector<ASCBuildUpload>& uploads) {
  std::stable_sort(uploads.begin(), uploads.end(), [](const ASCBuildUpload& a, const ASCBuildUpload& b) {
    if (!b.uploadedDate) return a.uploadedDate.has_value();
    if (!a.uploadedDate) return false;
    return *a.uploadedDate > *b.uploadedDate;
  });
}

}  // namespace tw
