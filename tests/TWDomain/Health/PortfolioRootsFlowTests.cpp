#include "TWDomain/Health/PortfolioRootsFlow.hpp"

#include <gtest/gtest.h>

#include "agent-protocol/AgentError.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::TempFolder;

AgentError flowError(const std::function<void()>& call) {
  try {
    call();
  } catch (const AgentError& error) {
    return error;
  }
  ADD_FAILURE() << "no error";
  return AgentError::badInput("none", "none");
}

class PortfolioRootsFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder.home() / "Apps");
    fs::create_directories(folder.home() / "More");
    testsupport::writeText(folder.home() / "file.txt", "x");
  }
  TempFolder folder{"tw-roots", TempFolder::Home::redirect};
};

TEST_F(PortfolioRootsFlowTest, AddTrimsKeepsTheTildeAndRefusesDuplicates) {
  const auto roots = PortfolioRootsFlow::add("  ~/Apps\n", std::nullopt, {});
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0].path, "~/Apps");
  EXPECT_EQ(roots[0].label, "Apps");
  EXPECT_EQ(PortfolioRootsFlow::add("~/More", "  Work  ", roots).back().label, "Work");
  EXPECT_EQ(PortfolioRootsFlow::add("~/More", "   ", roots).back().label, "More");

  const AgentError duplicate =
      flowError([&] { PortfolioRootsFlow::add((folder.home() / "Apps").string(), std::nullopt, roots); });
  EXPECT_EQ(duplicate.message, (folder.home() / "Apps").string() + " is already a portfolio root");
  EXPECT_EQ(duplicate.detail.at("reason"), JSONValue("duplicate_root"));

  struct Case {
    std::string path;
    std::string message;
  };
  for (const Case& testCase : std::vector<Case>{{" ", "required"},
                                                {"Apps", "an absolute folder path"},
                                                {"./Apps", "an absolute folder path"},
                                                {"~/file.txt", "folder not found: ~/file.txt"},
                                                {"~/gone", "folder not found: ~/gone"}}) {
    EXPECT_EQ(flowError([&] { PortfolioRootsFlow::add(testCase.path, std::nullopt, {}); }).message, testCase.message)
        << testCase.path;
  }
}

TEST_F(PortfolioRootsFlowTest, RemoveAndRenameFollowTheirChecksInOrder) {
  auto roots = PortfolioRootsFlow::add("~/Apps", std::nullopt, {});
  const std::string appsId = roots[0].rootId();
  EXPECT_EQ(flowError([&] { PortfolioRootsFlow::remove(appsId, roots); }).detail.at("reason"), JSONValue("last_root"));
  EXPECT_EQ(flowError([&] { PortfolioRootsFlow::remove("deadbeef", roots); }).message,
            "portfolio root not found: deadbeef");
  EXPECT_EQ(flowError([&] { PortfolioRootsFlow::rename("deadbeef", "\n\n", roots); }).message, "required");

  roots.push_back(roots[0]);  // one id held twice
  roots = PortfolioRootsFlow::add("~/More", std::nullopt, roots);
  const auto remaining = PortfolioRootsFlow::remove(appsId, roots);
  ASSERT_EQ(remaining.size(), 1u);
  EXPECT_EQ(remaining[0].path, "~/More");
  EXPECT_EQ(PortfolioRootsFlow::rename(remaining[0].rootId(), " Side ", remaining)[0].label, "Side");

  const JSONValue entry = PortfolioRootsFlow::list(remaining[0]);
  EXPECT_EQ(entry.objectValue()->size(), 4u);
  EXPECT_EQ(*entry["resolvedPath"], JSONValue((folder.home() / "More").string()));
  EXPECT_EQ(*PortfolioRootsFlow::list(remaining[0], 3)["appCount"], JSONValue(3));
  // A root whose folder has gone still lists.
  EXPECT_EQ(*PortfolioRootsFlow::list(TWConfig::PortfolioRoot("~/gone/away"))["resolvedPath"],
            JSONValue((folder.home() / "gone" / "away").string()));
}

}  // namespace
}  // namespace tw
