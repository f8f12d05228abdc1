#include "agent-protocol/NearMiss.hpp"

#include <fstream>

#include <gtest/gtest.h>
#include "tests/support/TestPaths.hpp"

using namespace tw;
using Names = std::vector<std::string>;

namespace {

const Names& toolNames() {
  static const Names names = [] {
    Names list;
    std::ifstream in(TW_FIXTURES_DIR + "/agent-protocol/tool-names.txt");
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) list.push_back(line);
    }
    return list;
  }();
  return names;
}

}  // namespace

TEST(NearMiss, RanksToolNames) {
  ASSERT_EQ(toolNames().size(), 117u);
  EXPECT_EQ(NearMiss::candidates("deploy_strat", toolNames(), 5).front(), "deploy_start");
  EXPECT_EQ(NearMiss::candidates("portfolio", toolNames(), 5),
            (Names{"portfolio_get", "portfolio_list", "portfolio_rescan", "portfolio_roots", "portfolio_snapshot_refresh"}));
  EXPECT_EQ(NearMiss::candidates("LIST", toolNames(), 5), (Names{"agent_session_list", "job_list", "portfolio_list"}));
  EXPECT_EQ(NearMiss::candidates("store listing", toolNames(), 5),
            (Names{"store_pull", "store_pull_info", "store_pull_restore", "store_reconcile_asc", "store_state_get"}));
  EXPECT_TRUE(NearMiss::candidates("", toolNames(), 5).empty());
}

TEST(NearMiss, DistanceLimitsAndOrdering) {
  EXPECT_EQ(NearMiss::distance("ab", "ba"), 1u);
  EXPECT_EQ(NearMiss::distance("ca", "abc"), 3u);  // no character takes part in two edits
  EXPECT_EQ(NearMiss::distance("", "abc"), 3u);
  EXPECT_EQ(NearMiss::distance("e\xCC\x81", "x"), 1u);  // one character with its combining mark
  // 7 characters accept distance 2, 8 still 2, 12 accept 3.
  EXPECT_EQ(NearMiss::candidates("abcdexy", {"abcdefg"}, 5), Names{"abcdefg"});
  EXPECT_TRUE(NearMiss::candidates("abcdefxy", {"abcdefgh"}, 5).size() == 1);
  EXPECT_TRUE(NearMiss::candidates("abcdefgxyz", {"abcdefghij"}, 5).empty());
  EXPECT_EQ(NearMiss::candidates("abcdefghixyz", {"abcdefghijkl"}, 5), Names{"abcdefghijkl"});
  EXPECT_EQ(NearMiss::candidates("x", {"ax", "Zx", "bx"}, 2), (Names{"Zx", "ax"}));
  EXPECT_TRUE(NearMiss::candidates("q", {"ax"}, 0).empty());
}

TEST(NearMiss, BuildsNotFoundErrors) {
  AgentError error = NearMiss::notFound("tool", "doctr", toolNames());
  EXPECT_EQ(error.code, AgentError::Code::notFound);
  EXPECT_EQ(error.message, "tool not found: doctr \u2014 did you mean doctor?");
  EXPECT_EQ(error.detail.at("candidates"), JSONValue::array({JSONValue("doctor")}));
  EXPECT_EQ(error.detail.at("hint"), JSONValue("did you mean doctor?"));
  EXPECT_EQ(error.detail.at("what"), JSONValue("tool"));

  AgentError hinted = NearMiss::notFound("tool", "doctr", toolNames(), std::string("see describe"));
  EXPECT_EQ(hinted.message, "tool not found: doctr \u2014 see describe");
  AgentError plain = NearMiss::notFound("tool", "", toolNames(), std::string("h"));
  EXPECT_EQ(plain.message, "tool not found: ");
  EXPECT_EQ(plain.detail.at("hint"), JSONValue("h"));
  EXPECT_FALSE(plain.detail.count("candidates"));
}
