#include <gtest/gtest.h>

#include "ASCWriteTestSupport.hpp"
#include "TWIntegrations/AppStoreConnect/ASCBuildUpload.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"

namespace tw {
namespace {

using namespace asctest;
using Issue = ASCBuildUpload::Issue;

TEST(ASCBuildUploadRecordTests, ListingIsNewestFirstWithUndatedLast) {
  ClientRig rig;
  rig.transport->push(200, R"({"data":[
      {"type":"buildUploads","id":"middle","attributes":{"uploadedDate":"2025-02-01T00:00:00Z"}},
      {"type":"buildUploads","id":"undated","attributes":{"platform":"IOS"}},
      {"type":"buildUploads","id":"newest","attributes":{"uploadedDate":"2025-03-01T00:00:00-08:00"}},
      {"type":"buildUploads","id":"created","attributes":{"createdDate":"2025-02-15T00:00:00Z"}},
      {"type":"buildUploads","id":"oldest","attributes":{"uploadedDate":"2025-01-01T00:00:00Z","createdDate":"2025-12-01T00:00:00Z"}},
      {"type":"buildUploads","attributes":{"uploadedDate":null,"createdDate":"2025-12-01T00:00:00Z"}}],
      "links":{"self":"x","next":"https://api.test/v1/apps/A1/buildUploads?cursor=2"}})");
  const auto uploads = rig.client->fetchBuildUploads("t", "A1");
  std::vector<std::string> order;
  for (const auto& upload : uploads) order.push_back(upload.id);
  EXPECT_EQ(order, (std::vector<std::string>{"newest", "created", "middle", "oldest", "undated", ""}));
  EXPECT_EQ(uploads[1].uploadedDate, ISODate::parse("2025-02-15T00:00:00Z"));
  EXPECT_EQ(uploads.back().uploadedDate, std::nullopt) << "a null upload date is taken as it stands";
  EXPECT_EQ(rig.transport->requestCount(), 1u) << "only the first page is read";
}

TEST(ASCBuildUploadRecordTests, RecordsAndIssuesReadLeniently) {
  const auto bare = ASCBuildUpload::fromRecord(JSONValue::parse(R"({"type":"buildUploads","id":"U1"})"));
  EXPECT_EQ(bare, (ASCBuildUpload{std::nullopt, "U1", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, {}}));

  const auto full = ASCBuildUpload::fromRecord(JSONValue::parse(R"({"id":"U2","attributes":{
      "platform":"IOS","cfBundleShortVersionString":"2.1.0","cfBundleVersion":"45",
      "state":{"state":"PROCESSING","errors":[{"code":90683,"title":"Missing purpose string","detail":"NSCameraUsageDescription"}],
               "warnings":[{"title":"Upcoming requirement"},{"message":"m","description":"d"},{"code":"W9"}]}}})"));
  EXPECT_EQ(full.platform, "IOS");
  EXPECT_EQ(full.version, "2.1.0");
  EXPECT_EQ(full.buildNumber, "45");
  EXPECT_EQ(full.state, "PROCESSING");
  EXPECT_EQ(full.errors, (std::vector<Issue>{{"90683", "NSCameraUsageDescription"}}));
  EXPECT_EQ(full.warnings, (std::vector<Issue>{{std::nullopt, "Upcoming requirement"},
                                               {std::nullopt, "d"},
                                               {"W9", "Apple reported a build processing issue."}}));
  // A plain-text state is not the state object.
  EXPECT_EQ(ASCBuildUpload::fromRecord(JSONValue::parse(R"({"id":"U3","attributes":{"state":"FAILED"}})")).state, std::nullopt);
}

TEST(ASCBuildUploadRecordTests, HasFailed) {
  ASCBuildUpload upload;
  upload.state = "FAILED";
  EXPECT_TRUE(upload.hasFailed());
  upload.state = "PROCESSING";
  upload.errors = {{"E", "broken"}};
  EXPECT_TRUE(upload.hasFailed());
  upload.state = "COMPLETE";
  upload.errors.clear();
  upload.warnings = {{"W", "careful"}};
  EXPECT_FALSE(upload.hasFailed());
  upload.state = "failed";
  EXPECT_FALSE(upload.hasFailed()) << "letter case counts";
}

TEST(ASCBuildUploadRecordTests, AnswersThatAreNoListAndFailures) {
  for (const std::string body : {"[]", "not json", "", R"({"data":{"id":"x"}})", R"({"data":[1,2]})"}) {
    ClientRig rig;
    rig.transport->push(200, body);
    EXPECT_TRUE(rig.client->fetchBuildUploads("t", "A1").empty()) << body;
  }
  ClientRig rig;
  rig.transport->push(401, R"({"errors":[{"status":"401","code":"NOT_AUTHORIZED","title":"Authentication credentials are missing or invalid."}]})");
  try {
    rig.client->fetchBuildUploads("t", "A1");
    ADD_FAILURE();
  } catch (const ASCHTTPError& error) {
    EXPECT_EQ(error, ASCHTTPError(401, "Authentication credentials are missing or invalid."));
  }
}

TEST(ASCBuildUploadRecordTests, CodedFormRoundTrips) {
  GermanBerlin german;
  const auto upload = ASCBuildUpload::fromRecord(JSONValue::parse(R"({"id":"U2","attributes":{"platform":"IOS",
      "uploadedDate":"2025-03-01T10:15:30.5+01:00","state":{"state":"FAILED","errors":[{"code":"E1","title":"Bad"}]}}})"));
  EXPECT_EQ(ASCBuildUpload::fromJSON(upload.toJSON()), upload);
  EXPECT_EQ(upload.toJSON()["uploadedDate"]->stringValue().value_or("").rfind("2025-03-01T09:15:30.5", 0), 0u);
  EXPECT_THROW(ASCBuildUpload::fromJSON(JSONValue::parse(R"({"id":"U","warnings":[]})")), JSONDecodeError);
}

}  // namespace
}  // namespace tw
