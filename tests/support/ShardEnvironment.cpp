// Linked into every test binary. ctest runs each binary as GoogleTest shards through the
// GTEST_SHARD_INDEX and GTEST_TOTAL_SHARDS variables; once this process has picked its share of
// the tests they are cleared, so child processes a test starts (another GoogleTest binary among
// them) never inherit them.
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

class ShardVariablesCleared : public ::testing::Environment {
 public:
  void SetUp() override {
    unsetenv("GTEST_SHARD_INDEX");
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_STATUS_FILE");
  }
};

[[maybe_unused]] ::testing::Environment* const shardVariablesCleared =
    ::testing::AddGlobalTestEnvironment(new ShardVariablesCleared);

}  // namespace
