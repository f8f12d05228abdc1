// The upload receipt and release outcome, and the key line of fastlane's output.
#include <gtest/gtest.h>

#include "TWDomain/Deploy/DeliverLogDiagnostics.hpp"
#include "TWDomain/Deploy/DeployReceipt.hpp"

namespace tw {
namespace {

JSONValue categories(const JSONValue& receipt) { return *receipt["completedCategories"]; }

TEST(DeployReceiptTest, CategoriesFollowTheLaneTheSelectionAndTheStaging) {
  UploadSelection selection;
  const JSONValue failed = DeployReceipt::uploadReceipt("production", false, selection, std::nullopt, {});
  EXPECT_EQ(categories(failed), JSONValue());
  EXPECT_EQ(*failed["verification"], JSONValue("unknown; upload may be partial"));
  EXPECT_EQ(*failed["requested"], selection.toJSON());
  EXPECT_EQ(DeployReceipt::status("production", false, "draft"), "failed");

  EXPECT_EQ(categories(DeployReceipt::uploadReceipt("metadata_only", true, {}, {}, {{"TOVRIK_SKIP_UPLOAD_SCREENSHOTS", "1"}})),
            JSONValue::array({"metadata"}));
  EXPECT_EQ(categories(DeployReceipt::uploadReceipt("metadata_only", true, {}, {}, {{"TOVRIK_SKIP_UPLOAD_SCREENSHOTS", "true"}})),
            JSONValue::array({"metadata", "screenshots"}));
  EXPECT_EQ(categories(DeployReceipt::uploadReceipt("ios_app_store", true, {}, {}, {})), JSONValue::array({"binary"}));
  EXPECT_EQ(categories(DeployReceipt::uploadReceipt("ios_app_store", true, {},
                                                    JSONValue::object({{"iosMetadata", true}, {"iosScreenshots", "yes"}}), {})),
            JSONValue::array({"binary", "metadata"}));
  UploadSelection noBinary;
  noBinary.aab = false;
  EXPECT_EQ(categories(DeployReceipt::uploadReceipt("internal", true, noBinary, {}, {})),
            JSONValue::array({"metadata", "screenshots"}));
  EXPECT_EQ(categories(DeployReceipt::uploadReceipt("custom_lane", true, {}, {}, {})), JSONValue::array());

  const JSONValue submission = DeployReceipt::uploadReceipt("ios_promote_to_production", true, {}, {}, {});
  EXPECT_EQ(*submission["submissionOnly"], JSONValue(true));
  EXPECT_EQ(DeployReceipt::status("ios_promote_to_production", true, "draft"), "submission_sent_unverified");
  EXPECT_EQ(DeployReceipt::status("ios_app_store", true, {}), "uploaded_processing_unverified");
  EXPECT_EQ(DeployReceipt::status("production", true, "draft"), "uploaded_draft");
  EXPECT_EQ(DeployReceipt::status("production", true, "inProgress"), "uploaded_rollout_unverified");
}

TEST(DeliverLogDiagnosticsTest, TheBangLineWinsThenTimestampedErrors) {
  struct Case {
    std::string output;
    std::optional<std::string> line;
  };
  const std::string long250(250, 'x');
  const Case cases[] = {
      {"[12:01:02]: Error: first\n[!] the real reason\n", "the real reason"},
      {"[!] the real reason\r\n[12:01:02]: Error: later\n", "the real reason"},
      {"[12:00:01]: ERROR: broken thing", "ERROR: broken thing"},
      {"[12.00]: ERROR: broken thing", std::nullopt},
      {"something error: not at start", std::nullopt},
      {"\x1b[1m[!]\x1b[0m bold   marker\tline", "bold marker line"},
      {"[!]" + long250, std::string(199, 'x') + "…"},
      {"[!]" + std::string(200, 'y'), std::string(200, 'y')},
      {"  \n\t\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DeliverLogDiagnostics::keyErrorLine(c.output), c.line) << c.output;
  EXPECT_TRUE(DeliverLogDiagnostics::isLiveVersionMissing("\x1b[31mCOULD NOT FIND A LIVE VERSION\x1b[0m"));
  EXPECT_TRUE(DeliverLogDiagnostics::isScreenshotDownloadFailure("Couldn't download already existing screenshots"));
  EXPECT_EQ(DeliverLogDiagnostics::appendingKeyError("pull failed", std::string("[!] no access")), "pull failed — no access");
  EXPECT_EQ(DeliverLogDiagnostics::appendingKeyError("pull failed", std::nullopt), "pull failed");
}

}  // namespace
}  // namespace tw
