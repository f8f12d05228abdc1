#pragma once
#include <optional>
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"

namespace tw {

// One build upload of an app as App Store Connect lists it.
struct ASCBuildUpload {
  struct Issue {
    std::optional<std::string> code;
    std::string message;

    JSONValue toJSON() const;
    static Issue fromJSON(const JSONValue& json);
    bool operator==(const Issue&) const = default;
  };

  std::optional<std::string> platform;
  std::string id;
  std::optional<std::string> version;
  std::optional<std::string> buildNumber;
  std::optional<std::string> state;
  std::optional<Instant> uploadedDate;
  std::vector<Issue> errors;
  std::vector<Issue> warnings;

  // Keys are the field names; absent fields are left out; dates in the fractional form.
  JSONValue toJSON() const;
  // Throws JSONDecodeError for a missing "id", a wrong kind or an unreadable date.
  static ASCBuildUpload fromJSON(const JSONValue& json);

  // Reads one "buildUploads" resource object leniently; nothing when it has no string "id".
  static std::optional<ASCBuildUpload> fromResource(const JSONValue& resource);
  // Newest upload first; uploads without a date last, in their given order.
  static void sortNewestFirst(std::vector<ASCBuildUpload>& uploads);

  // Reads one record of the buildUploads listing: the id "" when missing, the upload date from
  // "uploadedDate" or, without that key, "createdDate", state and issues from the "state" object.
  static ASCBuildUpload fromRecord(const JSONValue& record);
  // One issue object: "code" as text (a number in decimal); the message from the first of
  // "description", "detail", "message", "title", else a general text.
  static Issue issueFromRecord(const JSONValue& issue);

  // The upload's processing failed: state "FAILED" or at least one error.
  bool hasFailed() const { return state == "FAILED" || !errors.empty(); }

  bool operator==(const ASCBuildUpload&) const = default;
};

}  // namespace tw
