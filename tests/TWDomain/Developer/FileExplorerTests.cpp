#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/TWDomain/DomainTestSupport.hpp"
#include "TWCore/TWError.hpp"
#include "TWDomain/Developer/FileExplorer.hpp"
#include "tests/support/TestFiles.hpp"
#include "tests/support/TestGitRepo.hpp"
#include "tests/support/Thrown.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::commitFile;
using testsupport::git;
using testsupport::initRepository;
using testsupport::TempFolder;
using testsupport::thrown;
using testsupport::writeText;

std::vector<std::string> namesOf(const std::vector<FileExplorer::Entry>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  return names;
}

TEST(FileExplorerTest, ListsFoldersFirstInFileManagerOrderWithoutGit) {
  TempFolder folder;
  for (auto name : {"src", "Assets", ".git"}) fs::create_directories(folder / name);
  for (auto name : {"a10.txt", "a2.txt", "README", ".hidden"}) writeText(folder / name, "x");
  fs::create_directory_symlink(folder / "src", folder / "link");
  auto entries = FileExplorer::listDirectory(folder.str());
  EXPECT_EQ(namesOf(entries), (std::vector<std::string>{"Assets", "src", ".hidden", "a2.txt", "a10.txt", "link", "README"}));
  auto link = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.name == "link"; });
  EXPECT_TRUE(link->isSymlink);
  EXPECT_FALSE(link->isDirectory);
  EXPECT_EQ(entries[3].size, 1);
  EXPECT_TRUE(entries[3].modified);
}

// Listing runs on a worker, where a throw ends the program: a folder that cannot be read lists
// as empty, with the system's reason.
TEST(FileExplorerTest, AnUnreadableFolderListsAsEmptyWithItsReason) {
  TempFolder folder;
  std::string reason = "stale";
  EXPECT_TRUE(FileExplorer::listDirectory((folder / "missing").string(), &reason).empty());
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_TRUE(FileExplorer::listDirectory((folder / "missing").string()).empty());

  ::chmod(folder.path().c_str(), 0755);
  writeText(folder / "locked" / "inside.txt", "x");
  ::chmod((folder / "locked").c_str(), 0311);
  const auto locked = (folder / "locked").string();
  int status = test::runUnprivileged([&] {
    std::string why;
    if (!FileExplorer::listDirectory(locked, &why).empty()) return 1;
    return why == "Permission denied" ? 0 : 2;
  });
  EXPECT_EQ(status, 0);
  ::chmod((folder / "locked").c_str(), 0755);
  EXPECT_EQ(namesOf(FileExplorer::listDirectory(locked, &reason)), std::vector<std::string>{"inside.txt"});
  EXPECT_EQ(reason, "");
}

TEST(FileExplorerTest, PreviewCutsAtTheLastLineBreakAndSniffsBinary) {
  TempFolder folder;
  const auto limit = FileExplorer::previewByteLimit;
  writeText(folder / "exact", std::string(limit, 'a'));
  writeText(folder / "over", std::string(limit - 10, 'a') + "\r\nbbbbbbbbbbbb");
  writeText(folder / "oneline", std::string(limit + 1, 'a'));
  std::string zeroAt7999(8000, 'a');
  zeroAt7999[7999] = '\0';
  std::string zeroAt8000(8001, 'a');
  zeroAt8000[8000] = '\0';
  writeText(folder / "binary", zeroAt7999);
  writeText(folder / "text", zeroAt8000);
  writeText(folder / "empty", "");

  auto exact = FileExplorer::preview((folder / "exact").string());
  EXPECT_FALSE(exact->truncated);
  EXPECT_EQ(exact->text->size(), limit);
  auto over = FileExplorer::preview((folder / "over").string());
  EXPECT_TRUE(over->truncated);
  EXPECT_EQ(*over->text, std::string(limit - 10, 'a'));
  EXPECT_EQ(over->byteSize, static_cast<std::int64_t>(limit + 4));
  EXPECT_EQ(FileExplorer::preview((folder / "oneline").string())->text->size(), limit);
  EXPECT_EQ(FileExplorer::preview((folder / "binary").string()), (FileExplorer::Preview{std::nullopt, true, false, 8000}));
  EXPECT_FALSE(FileExplorer::preview((folder / "text").string())->isBinary);
  EXPECT_EQ(FileExplorer::preview((folder / "empty").string()), (FileExplorer::Preview{"", false, false, 0}));
  EXPECT_FALSE(FileExplorer::preview((folder / "missing").string()));
}

// A FIFO or a device would block or never end: neither is previewed.
TEST(FileExplorerTest, PreviewRefusesFifosAndDevices) {
  TempFolder folder;
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(FileExplorer::preview((folder / "fifo").string()));
  EXPECT_FALSE(FileExplorer::preview("/dev/zero"));
}

TEST(FileExplorerTest, CreatesAFileOnce) {
  TempFolder folder;
  const auto path = (folder / "new.txt").string();
  FileExplorer::createFile(path);
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(thrown<TWError>([&] { FileExplorer::createFile(path); })->description(), "new.txt already exists");
  EXPECT_EQ(thrown<TWError>([&] { FileExplorer::createFile((folder / "no" / "x").string()); })->description(),
            "could not create x: No such file or directory");
}

TEST(FileExplorerTest, AllFilesThroughGitAndIgnoredPaths) {
  TempFolder folder;
  const auto repo = folder / "repo";
  initRepository(repo);
  commitFile(repo, ".gitignore", "build/\n*.log\n", "ignore");
  commitFile(repo, "gone.txt", "x", "gone");
  fs::remove(repo / "gone.txt");
  writeText(repo / "new.txt", "n");
  writeText(repo / "build" / "out.o", "o");
  writeText(repo / "run.log", "l");
  auto listed = FileExplorer::allFiles(repo.string(), repo.string());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{".gitignore", "new.txt"}));

  auto walked = FileExplorer::allFiles(std::nullopt, repo.string());
  std::sort(walked.begin(), walked.end());
  EXPECT_EQ(walked, (std::vector<std::string>{".gitignore", "build/out.o", "new.txt", "run.log"}));

  const std::string tabbed = "tab\there.log";
  EXPECT_EQ(FileExplorer::gitQuoted(tabbed), "\"tab\\there.log\"");
  EXPECT_EQ(FileExplorer::gitQuoted("é\x01\"\\"), "\"é\\001\\\"\\\\\"");
  EXPECT_FALSE(FileExplorer::needsGitQuoting("café.log"));
  EXPECT_EQ(FileExplorer::ignoredPaths(repo.string(), {"new.txt", tabbed, "café.log", "build/out.o"}),
            (std::set<std::string>{tabbed, "café.log", "build/out.o"}));
  EXPECT_TRUE(FileExplorer::ignoredPaths(repo.string(), {"new.txt"}).empty());
  EXPECT_TRUE(FileExplorer::ignoredPaths(repo.string(), {}).empty());
}

TEST(ProjectSearchTest, GitGrepAndScanAgreeAndStopAtTheLimit) {
  TempFolder folder;
  const auto repo = folder / "repo";
  initRepository(repo);
  std::string lines = "\n";
  for (int i = 0; i < 600; ++i) lines += "  Needle " + std::to_string(i) + "\n";
  commitFile(repo, "many.txt", lines, "many");
  writeText(repo / "a: b.txt", "x\n\nfind NEEDLE here\t\n");
  writeText(repo / "long.txt", std::string(300, 'n') + "needle\n");
  writeText(repo / "bin.dat", std::string("needle\0", 7));
  writeText(repo / ".git" / "needle.txt", "needle\n");

  for (bool inRepository : {true, false}) {
    auto outcome = FileExplorer::searchContents(repo.string(), inRepository, "needle");
    EXPECT_TRUE(outcome.truncated);
    EXPECT_EQ(outcome.matches.size(), FileExplorer::contentMatchLimit);
    auto colon = FileExplorer::searchContents(repo.string(), inRepository, "find needle");
    ASSERT_EQ(colon.matches.size(), 1u) << inRepository;
    EXPECT_EQ(colon.matches[0], (FileExplorer::ContentMatch{"a: b.txt", 3, "find NEEDLE here"}));
    EXPECT_EQ(colon.matches[0].id(), "a: b.txt:3");
    auto longLine = FileExplorer::searchContents(repo.string(), inRepository, "nnnneedle");
    ASSERT_EQ(longLine.matches.size(), 1u);
    EXPECT_EQ(longLine.matches[0].text, std::string(240, 'n'));
    EXPECT_EQ(FileExplorer::searchContents(repo.string(), inRepository, "absent text"), FileExplorer::ContentSearchOutcome{});
  }
  EXPECT_EQ(FileExplorer::searchContents(repo.string(), true, ""), FileExplorer::ContentSearchOutcome{});
}

TEST(ProjectSearchTest, GrepOutputParsing) {
  std::string output;
  for (int i = 1; i <= 500; ++i) output += std::string("f\0", 2) + std::to_string(i) + std::string("\0text\0more\n", 11);
  auto exact = FileExplorer::parseGrepOutput(output + std::string("bad\0x\0y\nonly\0two\n", 17));
  EXPECT_FALSE(FileExplorer::parseGrepOutput(output).truncated);
  EXPECT_EQ(exact.matches.size(), 500u);
  EXPECT_TRUE(exact.truncated);
  EXPECT_EQ(exact.matches[0].text, std::string("text\0more", 9));
  EXPECT_TRUE(FileExplorer::parseGrepOutput(std::string("bad\0x\0y\nonly\0two\n", 17)).matches.empty());
}

}  // namespace
}  // namespace tw
