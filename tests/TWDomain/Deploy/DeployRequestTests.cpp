#include <gtest/gtest.h>

#include "TWDomain/Deploy/DeployRequest.hpp"

namespace tw {
namespace {

TEST(DeployStartErrorTest, MessagesNameWhatTheCallerNeeds) {
  const auto crypto = DeployStartError::iosExportComplianceUnresolved({"a", "b", "c", "d", "e", "f"});
  EXPECT_NE(std::string(crypto.what()).find("(detected: a, b, c, d). App Store Connect"), std::string::npos);
  EXPECT_EQ(std::string(crypto.what()).find(", e"), std::string::npos);
  EXPECT_NE(std::string(DeployStartError::tovrikLockHeld("ios", {}).what()).find("lock held by job ?."), std::string::npos);
  EXPECT_NE(std::string(DeployStartError::noLanes("watchos").what()).find("App Store"), std::string::npos);
  EXPECT_NE(std::string(DeployStartError::storeKeyMissing("android").what()).find("Google Play"), std::string::npos);
  EXPECT_STREQ(DeployStartError::unknownLane("ios", "x", {"b", "a"}).what(), "unknown ios lane 'x' — available: b, a");
  LockManager::LockInfo holder;
  holder.jobId = "job1";
  EXPECT_STREQ(DeployStartError::lockHeld("android", holder).what(), "android deploy lock held");
  EXPECT_STREQ(DeployStartError::iosBuildOverrideInvalid("iosBuildName must be X.Y.Z").what(),
               "iOS build override: iosBuildName must be X.Y.Z");

  DeployRequest full;
  full.platform = "android";
  full.lane = "internal";
  DeployRequest selective = full;
  selective.selection = UploadSelection{};
  EXPECT_NE(full, selective);
}

}  // namespace
}  // namespace tw
