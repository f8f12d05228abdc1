#include <gtest/gtest.h>

#include "DomainTestSupport.hpp"
#include "TWDomain/PortfolioDelete.hpp"

using namespace tw;
using tw::test::TempDir;
using tw::test::writeFile;

namespace {

using DeleteError = PortfolioDelete::DeleteError;

struct FakeTrash {
  std::vector<std::filesystem::path> trashed;
  std::optional<std::filesystem::path> answer;
  PortfolioDelete::Deps deps() {
    return {[this](const std::filesystem::path& folder) {
      trashed.push_back(folder);
      return answer;
    }};
  }
};

DeleteError deleteError(const std::function<void()>& body) {
  try {
    body();
  } catch (const DeleteError& error) {
    return error;
  }
  ADD_FAILURE() << "no DeleteError";
  return DeleteError(0, "");
}

}  // namespace

TEST(PortfolioDelete, RefusesBeforeTouchingAnything) {
  TempDir dir;
  std::filesystem::create_directories(dir / "root/myapp");
  std::filesystem::create_directories(dir / "root/group/myapp");
  std::vector<TWConfig::PortfolioRoot> roots = {TWConfig::PortfolioRoot((dir / "root").string(), "Root")};
  FakeTrash trash;
  const std::string path = (dir / "root/myapp").string();
  for (const char* confirmation : {" myapp", "MyApp", ""})
    EXPECT_EQ(deleteError([&] { PortfolioDelete::deleteProject("myapp", path, confirmation, roots, trash.deps()); }),
              DeleteError(400, "confirmation name does not match the app id"));
  EXPECT_EQ(deleteError([&] {
              PortfolioDelete::deleteProject("other", path, "other", roots, trash.deps());
            }),
            DeleteError(400, "project folder 'myapp' does not match the app id"));
  EXPECT_EQ(deleteError([&] {
              PortfolioDelete::deleteProject("myapp", (dir / "root/group/myapp").string(), "myapp", roots, trash.deps());
            }),
            DeleteError(400, "project folder is not directly under a portfolio root"));
  writeFile(dir / "root/plainfile", "x");
  EXPECT_EQ(deleteError([&] {
              PortfolioDelete::deleteProject("plainfile", (dir / "root/plainfile").string(), "plainfile", roots,
                                             trash.deps());
            }),
            DeleteError(404, "project folder no longer exists on disk"));
  EXPECT_EQ(deleteError([&] {
              PortfolioDelete::deleteProject("gone", (dir / "root/gone").string(), "gone", roots, trash.deps());
            }).status(),
            404);
  EXPECT_TRUE(trash.trashed.empty());
}

TEST(PortfolioDelete, MovesThroughLinksTildesAndDotSegments) {
  TempDir dir;
  std::filesystem::create_directories(dir / "real/myapp");
  std::filesystem::create_directory_symlink(dir / "real", dir / "via");
  tw::test::ScopedEnv home("HOME", dir.str());
  std::vector<TWConfig::PortfolioRoot> roots = {TWConfig::PortfolioRoot("~/via", "Root")};
  FakeTrash trash;
  trash.answer = dir / "Trash/files/myapp";
  auto deleted = PortfolioDelete::deleteProject("myapp", (dir / "via/./other/../myapp").string(), "myapp", roots,
                                                trash.deps());
  EXPECT_EQ(deleted, (PortfolioDelete::Deleted{"myapp", (dir / "Trash/files/myapp").string()}));
  ASSERT_EQ(trash.trashed.size(), 1u);
  EXPECT_EQ(trash.trashed[0], dir / "via/myapp");

  trash.answer.reset();
  EXPECT_EQ(PortfolioDelete::deleteProject("myapp", (dir / "real/myapp").string(), "myapp", roots, trash.deps()).trashedPath,
            std::nullopt);
}

TEST(PortfolioDelete, FailedMovesAreReported) {
  TempDir dir;
  std::filesystem::create_directories(dir / "root/myapp");
  std::vector<TWConfig::PortfolioRoot> roots = {TWConfig::PortfolioRoot((dir / "root").string(), "Root")};
  PortfolioDelete::Deps failing{[](const std::filesystem::path&) -> std::optional<std::filesystem::path> {
    throw std::runtime_error("Unable to find or create trash directory");
  }};
  EXPECT_EQ(deleteError([&] {
              PortfolioDelete::deleteProject("myapp", (dir / "root/myapp").string(), "myapp", roots, failing);
            }),
            DeleteError(500, "could not move to Trash: Unable to find or create trash directory"));
  PortfolioDelete::Deps refusing{[](const std::filesystem::path&) -> std::optional<std::filesystem::path> {
    throw DeleteError(409, "busy");
  }};
  EXPECT_EQ(deleteError([&] {
              PortfolioDelete::deleteProject("myapp", (dir / "root/myapp").string(), "myapp", roots, refusing);
            }),
            DeleteError(409, "busy"));
  EXPECT_TRUE(std::filesystem::exists(dir / "root/myapp"));
}
