#include <array>

#include "TWIntegrations/Google/GoogleText.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"

namespace tw {

namespace {

// Listing field key -> member of Play's listing resource.
const std::map<std::string, std::string, std::less<>>& listingFieldMap() {
  static const std::map<std::string, std::string, std::less<>> map = {
      {"full", "fullDescription"}, {"short", "shortDescription"}, {"title", "title"}, {"video", "video"}};
  return map;
}

constexpr std::array<const char*, 4> listingMembers = {"title", "shortDescription", "fullDescription", "video"};

}  // namespace

PlayPushCommit PlayClient::pushListing(const std::string& packageName, const std::string& language,
                                       const std::map<std::string, std::string>& fields, std::stop_token stop) {
  for (const auto& [key, value] : fields) {
    if (listingFieldMap().count(key) == 0) {
      throw PlayListingFieldError("unknown play listing field '" + key +
                                  "' — valid keys are ['full', 'short', 'title', 'video']");
    }
  }
  const std::string token = writeToken(stop);
  const std::string editId = openEdit(packageName, token, stop);
  try {
    const std::string editPath =
        PlayPath().text("/applications/").value(packageName).text("/edits/").value(editId).build();
    const std::string listingPath = editPath + PlayPath().text("/listings/").value(language).build();

    JSONValue current = JSONValue::object();
    try {
      current = GoogleText::objectOrEmpty(call("GET", listingPath, token, std::nullopt, stop));
    } catch (const PlayHTTPError& error) {
      if (error.status() != 404) throw;  // 404: the language has no listing yet
    }

    JSONValue body = JSONValue::object({{"language", language}});
    for (const char* member : listingMembers) body.set(member, GoogleText::text(current, member).value_or(""));
    for (const auto& [key, value] : fields) body.set(listingFieldMap().find(key)->second, value);

    call("PUT", listingPath, token, body.encoded(false), stop);
    const JSONValue commit = GoogleText::objectOrEmpty(call("POST", editPath + ":commit", token, "{}", stop));
    return PlayPushCommit{GoogleText::text(commit, "id"), GoogleText::text(commit, "expiryTimeSeconds")};
  } catch (...) {
    deleteEdit(packageName, editId, token, stop);
    throw;
  }
}

std::map<std::string, std::string> PlayClient::submitDataSafety(const std::string& packageName, const std::string& csv,
                                                                std::stop_token stop) {
  const std::string token = writeToken(stop);
  const std::string body = JSONValue::object({{"safetyLabels", csv}}).encoded(false);
  const std::string path = PlayPath().text("/applications/").value(packageName).text("/dataSafety").build();
  const JSONValue answer = GoogleText::objectOrEmpty(call("POST", path, token, body, stop));
  std::map<std::string, std::string> result;
  if (const auto* members = answer.objectValue()) {
    for (const auto& [key, value] : *members)
      if (const std::string* text = value.stringPointer()) result.emplace(key, *text);
  }
  return result;
}

}  // namespace tw
