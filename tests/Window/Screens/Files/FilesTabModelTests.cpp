// The Files tab's model over real folders made by the test, with a real git repository where the
// decoration, the filter and the content search need one.
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>

#include <gtest/gtest.h>

#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Screens/Files/FileFilterIndex.hpp"
#include "Tidewell/Window/Screens/Files/FilesTabModel.hpp"
#include "tests/Window/WindowFixture.hpp"
#include "tests/support/TestGitRepo.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testing::pumpUntil;
using Kind = GitFileChange::Kind;

class FilesTabModelTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    open(false);
    root_ = home_ / "projects" / "app";
    fs::create_directories(root_);
    toastWatch_ = toasts_->addObserver([this] {
      for (const auto& toast : toasts_->toasts()) {
        if (seenToasts_.insert(toast.id).second) shownToasts_.push_back(toast);
      }
    });
  }
  void TearDown() override {
    toasts_->removeObserver(toastWatch_);
    WindowTest::TearDown();
  }

  std::unique_ptr<FilesTabModel> model(const fs::path& folder) {
    AppSummary app;
    app.id = "app";
    app.path = folder.string();
    return std::make_unique<FilesTabModel>(services_, app);
  }
  std::unique_ptr<FilesTabModel> model() { return model(root_); }

  // Starts an operation that reports its end, and waits for it.
  static void settle(const std::function<void(FilesTabModel::Done)>& start) {
    bool finished = false;
    start([&] { finished = true; });
    ASSERT_TRUE(pumpUntil([&] { return finished; }));
  }
  static void loaded(FilesTabModel& tab) { settle([&](auto done) { tab.load(done); }); }
  static void reloaded(FilesTabModel& tab) { settle([&](auto done) { tab.reload(done); }); }
  static void previewed(FilesTabModel& tab, const fs::path& file) {
    settle([&](auto done) { tab.loadPreview(file.string(), done); });
  }
  // A selection's preview starts on its own; waits until it has been read.
  static void previewSettled(FilesTabModel& tab, const fs::path& file) {
    ASSERT_TRUE(pumpUntil([&] { return tab.previewedPath() == file.string() && !tab.previewLoading(); }));
  }

  std::string p(const std::string& relative) const { return (root_ / relative).string(); }

  const FileExplorer::Entry& entryAt(FilesTabModel& tab, const std::string& relative) {
    auto index = tab.rowIndex(p(relative));
    EXPECT_TRUE(index.has_value()) << relative;
    return tab.rows().at(index.value_or(0)).entry;
  }

  std::vector<std::string> rowNames(FilesTabModel& tab) {
    std::vector<std::string> names;
    for (const auto& row : tab.rows()) names.push_back(std::string(row.depth * 2, ' ') + row.entry.name);
    return names;
  }

  fs::path root_;
  std::uint64_t toastWatch_ = 0;
  std::set<std::uint64_t> seenToasts_;
  std::vector<ToastCenter::Toast> shownToasts_;
};

// ---- First load, default expansion and selection, pinned files ----

TEST_F(FilesTabModelTest, FirstLoadExpandsLibSelectsTheFirstPinnedFileAndASecondLoadKeepsTheUsersChoice) {
  writeFile(root_ / "lib" / "main.dart", "void main() {}\n");
  writeFile(root_ / "README.md", "# app\n");
  writeFile(root_ / "CLAUDE.md", "rules\n");
  writeFile(root_ / "pubspec.yaml", "name: app\n");
  auto tab = model();
  loaded(*tab);
  EXPECT_FALSE(tab->loading());
  EXPECT_TRUE(tab->expanded().contains(p("lib")));
  EXPECT_EQ(rowNames(*tab), (std::vector<std::string>{"lib", "  main.dart", "CLAUDE.md", "pubspec.yaml", "README.md"}));
  std::vector<std::string> pinned;
  for (const auto& entry : tab->pinned()) pinned.push_back(entry.name);
  EXPECT_EQ(pinned, (std::vector<std::string>{"CLAUDE.md", "README.md", "pubspec.yaml"}));
  EXPECT_EQ(tab->selectedPath(), p("CLAUDE.md"));
  previewSettled(*tab, root_ / "CLAUDE.md");

  tab->select(entryAt(*tab, "pubspec.yaml"));
  tab->collapseAll();
  loaded(*tab);
  EXPECT_EQ(tab->selectedPath(), p("pubspec.yaml"));
  EXPECT_TRUE(tab->expanded().empty()) << "the default expansion runs once";
}

TEST_F(FilesTabModelTest, DefaultSelectionAndPinsFollowNamesExactlyAsListed) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, bool>> items;  // path, is a folder
    std::optional<std::string> selected;
    std::vector<std::string> pinned;
    bool libExpanded;
  };
  const std::vector<Case> cases{
      {"nothing to choose", {{"notes.txt", false}}, std::nullopt, {}, false},
      {"lib as a file", {{"lib", false}}, std::nullopt, {}, false},
      {"pubspec without pins", {{"pubspec.yaml", true}, {"x.txt", false}}, "pubspec.yaml", {}, false},
      {"lower-case readme keeps its name", {{"readme.md", false}, {"docs/README.md", false}}, "readme.md", {"readme.md"}, false},
      {"a folder named like a pin", {{"AGENTS.md", true}, {"README.md", false}}, "README.md", {"README.md"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_);
    fs::create_directories(root_);
    for (const auto& [path, folder] : c.items) {
      if (folder) fs::create_directories(root_ / path); else writeFile(root_ / path, "x\n");
    }
    auto tab = model();
    loaded(*tab);
    EXPECT_EQ(tab->selectedPath(), c.selected ? std::optional<std::string>(p(*c.selected)) : std::nullopt);
    std::vector<std::string> pinned;
    for (const auto& entry : tab->pinned()) pinned.push_back(entry.name);
    EXPECT_EQ(pinned, c.pinned);
    EXPECT_EQ(tab->expanded().contains(p("lib")), c.libExpanded);
  }
}

// ---- Keyboard and tree ----

TEST_F(FilesTabModelTest, ArrowKeysMoveClampEnterAndLeaveFolders) {
  writeFile(root_ / "a" / "inner.txt", "x\n");
  fs::create_directories(root_ / "empty");
  writeFile(root_ / "z.txt", "z\n");
  auto tab = model();
  loaded(*tab);
  ASSERT_EQ(rowNames(*tab), (std::vector<std::string>{"a", "empty", "z.txt"}));

  tab->moveSelection(-1);
  EXPECT_EQ(tab->selectedPath(), p("z.txt")) << "up with nothing selected takes the last row";
  tab->moveSelection(1);
  EXPECT_EQ(tab->selectedPath(), p("z.txt")) << "clamped at the end";
  tab->setSelectedPath(std::nullopt);
  tab->moveSelection(1);
  EXPECT_EQ(tab->selectedPath(), p("a"));

  tab->expandOrEnterSelection();  // expands and lists a
  ASSERT_TRUE(pumpUntil([&] { return tab->children().contains(p("a")); }));
  tab->expandOrEnterSelection();  // enters it
  EXPECT_EQ(tab->selectedPath(), p("a/inner.txt"));
  tab->collapseOrSelectParent();
  EXPECT_EQ(tab->selectedPath(), p("a"));
  tab->collapseOrSelectParent();
  EXPECT_FALSE(tab->expanded().contains(p("a")));
  tab->collapseOrSelectParent();
  EXPECT_EQ(tab->selectedPath(), p("a")) << "a top-level folder has no parent row";

  // A selection hidden in a collapsed folder counts as none.
  tab->setSelectedPath(p("a/inner.txt"));
  tab->moveSelection(1);
  EXPECT_EQ(tab->selectedPath(), p("a"));

  tab->select(entryAt(*tab, "empty"));
  tab->expandOrEnterSelection();
  ASSERT_TRUE(pumpUntil([&] { return tab->children().contains(p("empty")); }));
  tab->expandOrEnterSelection();
  EXPECT_EQ(tab->selectedPath(), p("empty")) << "an empty expanded folder has nothing to enter";
  EXPECT_EQ(tab->newItemDirectory(), p("empty"));
}

TEST_F(FilesTabModelTest, RefreshDropsCollapsedListingsAndADeletedSelectionWithItsPreview) {
  writeFile(root_ / "a" / "one.txt", "1\n");
  writeFile(root_ / "gone.txt", "bye\n");
  auto tab = model();
  loaded(*tab);
  tab->toggleExpansion(entryAt(*tab, "a"));
  ASSERT_TRUE(pumpUntil([&] { return tab->children().contains(p("a")); }));
  tab->toggleExpansion(entryAt(*tab, "a"));
  tab->select(entryAt(*tab, "gone.txt"));
  previewSettled(*tab, root_ / "gone.txt");
  ASSERT_TRUE(tab->preview());

  fs::remove(root_ / "gone.txt");
  writeFile(root_ / "a" / "two.txt", "2\n");
  reloaded(*tab);
  EXPECT_FALSE(tab->children().contains(p("a")));
  EXPECT_FALSE(tab->selectedPath());
  EXPECT_FALSE(tab->preview());
  EXPECT_EQ(tab->newItemDirectory(), root_.string());

  tab->toggleExpansion(entryAt(*tab, "a"));
  ASSERT_TRUE(pumpUntil([&] { return tab->children().contains(p("a")); }));
  EXPECT_EQ(rowNames(*tab), (std::vector<std::string>{"a", "  one.txt", "  two.txt"}));
}

TEST_F(FilesTabModelTest, OnlyTheNewestOfOverlappingReloadsApplies) {
  writeFile(root_ / "a.txt", "a\n");
  auto tab = model();
  loaded(*tab);
  writeFile(root_ / "b.txt", "b\n");
  bool first = false;
  bool second = false;
  tab->reload([&] { first = true; });
  const auto generation = tab->refreshGeneration();
  tab->reload([&] { second = true; });
  ASSERT_TRUE(pumpUntil([&] { return first && second; }));
  EXPECT_EQ(tab->refreshGeneration(), generation + 1);
  EXPECT_EQ(rowNames(*tab), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// ---- Git decoration ----

TEST_F(FilesTabModelTest, GitDecorationMarksChangesUntrackedFoldersAndIgnoredEntriesWithoutAskingAgain) {
  testsupport::initRepository(root_);
  writeFile(root_ / ".gitignore", "build/\n");
  writeFile(root_ / "lib" / "main.dart", "void main() {}\n");
  testsupport::commitFile(root_, "lib/keep.dart", "x\n", "first");
  testsupport::git(root_, "add .gitignore lib/main.dart && git commit -qm second");
  writeFile(root_ / "lib" / "main.dart", "void main() { run(); }\n");
  writeFile(root_ / "fresh" / "deep" / "new.txt", "n\n");
  writeFile(root_ / "build" / "out" / "app.bin", "b\n");
  auto tab = model();
  loaded(*tab);
  ASSERT_EQ(tab->repoRoot(), root_.string());

  EXPECT_EQ(tab->changeKind(p("lib/main.dart")), Kind::modified);
  EXPECT_EQ(tab->changeKind(p("fresh")), Kind::untracked) << "git names the folder with a final slash";
  EXPECT_EQ(tab->changeKind(p("fresh/deep/new.txt")), Kind::untracked);
  EXPECT_EQ(tab->changeKind(p("lib/keep.dart")), std::nullopt);
  EXPECT_TRUE(tab->changedDirs().contains(p("lib")));
  EXPECT_FALSE(tab->changedDirs().contains(root_.string()));
  EXPECT_TRUE(tab->ignoredPaths().contains(p("build")));

  const auto asked = tab->ignoreQueries();
  tab->toggleExpansion(entryAt(*tab, "build"));
  ASSERT_TRUE(pumpUntil([&] { return tab->ignoredPaths().contains(p("build/out")); }));
  EXPECT_EQ(tab->ignoreQueries(), asked) << "inside an ignored folder nothing is asked";
  reloaded(*tab);
  reloaded(*tab);
  EXPECT_EQ(tab->ignoreQueries(), asked) << "an unchanged tree is decorated from the cache";
  EXPECT_TRUE(tab->ignoredPaths().contains(p("build/out")));
}

TEST_F(FilesTabModelTest, AProjectInASubfolderOfItsRepositorySeesOnlyItsOwnFilesAndFolders) {
  const auto repo = home_ / "projects" / "mono";
  testsupport::initRepository(repo);
  testsupport::commitFile(repo, "app/lib/a.dart", "a\n", "first");
  testsupport::commitFile(repo, "other/main.dart", "x\n", "second");
  writeFile(repo / "app" / "lib" / "a.dart", "again\n");
  writeFile(repo / "other" / "main.dart", "y\n");
  auto tab = model(repo / "app");
  loaded(*tab);
  EXPECT_EQ(tab->repoRoot(), repo.string());
  EXPECT_EQ(tab->changeKind((repo / "app" / "lib" / "a.dart").string()), Kind::modified);
  EXPECT_TRUE(tab->changedDirs().contains((repo / "app" / "lib").string()));
  EXPECT_FALSE(tab->changedDirs().contains((repo / "app").string()));
  EXPECT_FALSE(tab->changedDirs().contains((repo / "other").string()));

  tab->setFilter("main");
  settle([&](auto done) { tab->runFilter(done); });
  EXPECT_TRUE(tab->filterResults().empty()) << "files elsewhere in the repository never match";
  tab->setFilter("a.d");
  settle([&](auto done) { tab->runFilter(done); });
  EXPECT_EQ(tab->filterResults(), (std::vector<std::string>{"lib/a.dart"}));
}

// ---- Preview ----

TEST_F(FilesTabModelTest, PreviewStatesCountLinesNameTheLanguageAndChooseWrapping) {
  writeFile(root_ / "README.md", "one\ntwo\n");
  writeFile(root_ / "main.dart", "void main() {}");
  writeFile(root_ / "notes.txt", "");
  writeFile(root_ / "data.bin", std::string("ab\0cd", 5));
  writeFile(root_ / "fake.png", "not a picture");
  QImage picture(20, 10, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QString::fromStdString(p("Logo.PNG")), "PNG"));
  auto tab = model();

  previewed(*tab, root_ / "README.md");
  EXPECT_TRUE(tab->wrapsLines());
  EXPECT_EQ(tab->previewLineCount(), 3);
  EXPECT_TRUE(tab->previewLanguageName().has_value());
  previewed(*tab, root_ / "main.dart");
  EXPECT_FALSE(tab->wrapsLines());
  EXPECT_EQ(tab->previewLineCount(), 1);
  EXPECT_EQ(tab->previewLanguageName(), "Dart");
  ASSERT_TRUE(tab->previewAttributed().value);

  previewed(*tab, root_ / "notes.txt");
  EXPECT_EQ(tab->previewLineCount(), 0);
  EXPECT_EQ(tab->previewLanguageName(), "Plain Text");
  previewed(*tab, root_ / "data.bin");
  ASSERT_TRUE(tab->preview());
  EXPECT_TRUE(tab->preview()->isBinary);
  EXPECT_FALSE(tab->previewLanguageName());
  EXPECT_EQ(tab->previewLineCount(), 0);
  previewed(*tab, root_ / "Logo.PNG");
  EXPECT_EQ(tab->previewImage().size(), QSize(20, 10));
  EXPECT_FALSE(tab->previewFailed());
  previewed(*tab, root_ / "fake.png");
  EXPECT_TRUE(tab->previewFailed());
  previewed(*tab, root_ / "missing.txt");
  EXPECT_TRUE(tab->previewFailed());
  EXPECT_FALSE(tab->preview());

  previewed(*tab, root_ / "README.md");
  tab->toggleWrap();
  EXPECT_FALSE(tab->wrapsLines());
  previewed(*tab, root_ / "notes.txt");
  EXPECT_FALSE(tab->wrapsLines()) << "the person's choice wins over the extension";
}

TEST_F(FilesTabModelTest, PreviewNeverReadsThroughLinksFifosOrOutOfTheProject) {
  writeFile(home_ / "secret.txt", "secret\n");
  fs::create_symlink(home_ / "secret.txt", root_ / "leak.txt");
  fs::create_symlink("/dev/zero", root_ / "zero.png");
  ASSERT_EQ(::mkfifo(p("pipe.png").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(p("pipe.txt").c_str(), 0600), 0);
  auto tab = model();
  for (const char* name : {"leak.txt", "zero.png", "pipe.png", "pipe.txt"}) {
    SCOPED_TRACE(name);
    previewed(*tab, root_ / name);
    EXPECT_TRUE(tab->previewFailed());
    EXPECT_TRUE(tab->previewText().isEmpty());
  }
  previewed(*tab, home_ / "secret.txt");
  EXPECT_TRUE(tab->previewFailed()) << "a path outside the project is never read";
  writeFile(root_ / "ok.txt", "fine\n");
  loaded(*tab);
  reloaded(*tab);
  EXPECT_TRUE(tab->rowIndex(p("ok.txt"))) << "the tab keeps refreshing";
}

TEST_F(FilesTabModelTest, ReloadingTheShownFileBumpsTheVersionOnlyWhenItsTextChanged) {
  writeFile(root_ / "a.txt", "one\n");
  writeFile(root_ / "b.txt", "bee\n");
  auto tab = model();
  loaded(*tab);
  tab->select(entryAt(*tab, "a.txt"));
  previewSettled(*tab, root_ / "a.txt");
  const auto version = tab->previewVersion();

  const auto touch = [&](int secondsAhead) {
    const auto when = fs::file_time_type::clock::now() + std::chrono::seconds(secondsAhead);
    fs::last_write_time(root_ / "a.txt", when);
  };
  touch(5);
  reloaded(*tab);
  EXPECT_EQ(tab->previewVersion(), version) << "only the time changed";
  writeFile(root_ / "a.txt", "two\n");
  touch(10);
  reloaded(*tab);
  EXPECT_EQ(tab->previewVersion(), version + 1);
  EXPECT_EQ(tab->previewText(), QStringLiteral("two\n"));

  // Switching files drops the old text at once, and the new text bumps the version again.
  tab->select(entryAt(*tab, "b.txt"));
  previewSettled(*tab, root_ / "b.txt");
  EXPECT_EQ(tab->previewVersion(), version + 3);
}

// ---- Find in file ----

TEST_F(FilesTabModelTest, FindRangesAreNonOverlappingCaseBlindAndCapped) {
  struct Case {
    const char* query;
    const char* text;
    std::vector<TextRange> ranges;
  };
  const std::vector<Case> cases{
      {"an", "banana", {{1, 2}, {3, 2}}},
      {"aa", "aaaa", {{0, 2}, {2, 2}}},
      {"color", "Color COLOR", {{0, 5}, {6, 5}}},
      {" ", "a b c", {{1, 1}, {3, 1}}},
      {"zz", "abc", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FilesTabModel::findRanges(QString::fromUtf8(c.query), QString::fromUtf8(c.text), 2000), c.ranges) << c.query;
  }
  EXPECT_EQ(FilesTabModel::findRanges("a", QString(3000, QChar('a')), 2000).size(), 2000u);
  EXPECT_TRUE(FilesTabModel::findRanges("a", "aaa", 0).empty());
}

TEST_F(FilesTabModelTest, LineMatchRangeFindsTheQueryOnItsLineOrTheWholeLine) {
  const QString text = QStringLiteral("first\nint main() { main(); }\n\nlast");
  EXPECT_EQ(FilesTabModel::lineMatchRange(2, "MAIN", text), (TextRange{10, 4}));
  EXPECT_EQ(FilesTabModel::lineMatchRange(2, "absent", text), (TextRange{6, 22}));
  EXPECT_EQ(FilesTabModel::lineMatchRange(3, "x", text), (TextRange{29, 0}));
  EXPECT_EQ(FilesTabModel::lineMatchRange(4, "", text), (TextRange{30, 4}));
  EXPECT_EQ(FilesTabModel::lineMatchRange(5, "x", text), std::nullopt);
  EXPECT_EQ(FilesTabModel::lineMatchRange(0, "x", text), std::nullopt);
  EXPECT_EQ(FilesTabModel::lineMatchRange(2, "x", QStringLiteral("only\n")), std::nullopt);
}

TEST_F(FilesTabModelTest, FindStepsWrapAroundRevealsAndFollowsTheNextFileCountingInCrLfText) {
  writeFile(root_ / "crlf.txt", "x\r\nab\r\nab ab\r\n");
  writeFile(root_ / "other.txt", "ab\n");
  writeFile(root_ / "data.bin", std::string("ab\0", 3));
  auto tab = model();
  previewed(*tab, root_ / "crlf.txt");
  tab->setFileFindQuery("AB");
  const auto reveal = tab->revealVersion();
  settle([&](auto done) { tab->applyFindQuery(done); });
  // Positions count in the text as shown, one unit per line break.
  EXPECT_EQ(tab->fileFindMatches(), (std::vector<TextRange>{{2, 2}, {5, 2}, {8, 2}}));
  EXPECT_EQ(tab->previewText().mid(8, 2), QStringLiteral("ab"));
  EXPECT_EQ(tab->revealRange(), (TextRange{2, 2}));
  EXPECT_EQ(tab->revealVersion(), reveal + 1);
  settle([&](auto done) { tab->applyFindQuery(done); });
  EXPECT_EQ(tab->revealVersion(), reveal + 1) << "the same query applied again does not scroll";

  tab->stepFind(-1);
  EXPECT_EQ(tab->fileFindCurrent(), 2);
  tab->stepFind(1);
  EXPECT_EQ(tab->fileFindCurrent(), 0);
  EXPECT_EQ(tab->revealRange(), (TextRange{2, 2}));

  previewed(*tab, root_ / "other.txt");
  EXPECT_EQ(tab->fileFindMatches().size(), 1u);
  EXPECT_FALSE(tab->revealRange()) << "another file opens at its top";
  previewed(*tab, root_ / "data.bin");
  EXPECT_TRUE(tab->fileFindMatches().empty());
  EXPECT_EQ(tab->fileFindQuery(), "AB");
}

// ---- Filter ----

TEST_F(FilesTabModelTest, FilterMatchesInThreeTiersInListingOrderAndCapsAt400) {
  std::vector<FilterEntry> index = FileFilterIndex::fromPaths(
      {"lib/main.dart", "lib/mainframe.dart", "test/domain_test.dart", "main/x.txt", "docs/readme.md", "a/b*.md"},
      std::nullopt, "/p");
  EXPECT_EQ(FileFilterIndex::match(index, "main", 400).paths,
            (std::vector<std::string>{"lib/main.dart", "lib/mainframe.dart", "test/domain_test.dart", "main/x.txt"}));
  EXPECT_EQ(FileFilterIndex::match(index, FileFilterIndex::lowered("README"), 400).paths,
            (std::vector<std::string>{"docs/readme.md"}));
  EXPECT_EQ(FileFilterIndex::match(index, "*.md", 400).paths, (std::vector<std::string>{"a/b*.md"}));

  for (std::size_t count : {400u, 401u, 900u}) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < count; ++i) paths.push_back((i % 2 ? "x/" : "") + std::string("f") + std::to_string(i) + ".txt");
    auto outcome = FileFilterIndex::match(FileFilterIndex::fromPaths(paths, std::nullopt, "/p"), "f", 400);
    EXPECT_EQ(outcome.paths.size(), 400u);
    EXPECT_EQ(outcome.truncated, count > 400) << count;
  }
}

TEST_F(FilesTabModelTest, FilterBuildsItsIndexOnceRefreshesItAndOpensAResultInTheTree) {
  writeFile(root_ / "lib" / "src" / "a.dart", "a\n");
  auto tab = model();
  loaded(*tab);
  tab->setFilter("   ");
  EXPECT_TRUE(tab->filterPending());
  settle([&](auto done) { tab->runFilter(done); });
  EXPECT_FALSE(tab->isFilterActive());
  EXPECT_FALSE(tab->hasSearchIndex()) << "a blank filter builds nothing";
  EXPECT_FALSE(tab->filterPending());

  tab->setFilter("a.d");
  settle([&](auto done) { tab->runFilter(done); });
  EXPECT_EQ(tab->filterResults(), (std::vector<std::string>{"lib/src/a.dart"}));
  writeFile(root_ / "b.dart", "b\n");
  reloaded(*tab);
  tab->setFilter(".dart");
  settle([&](auto done) { tab->runFilter(done); });
  EXPECT_EQ(tab->filterResults().size(), 2u) << "a refresh rebuilds the index";

  settle([&](auto done) { tab->openFilterResult("lib/src/a.dart", done); });
  EXPECT_EQ(tab->selectedPath(), p("lib/src/a.dart"));
  EXPECT_TRUE(tab->expanded().contains(p("lib")));
  EXPECT_TRUE(tab->expanded().contains(p("lib/src")));
  EXPECT_EQ(tab->previewText(), QStringLiteral("a\n"));
}

TEST_F(FilesTabModelTest, AnOlderFilterRunLeavesTheResultsToTheNewestOne) {
  writeFile(root_ / "main.dart", "m\n");
  writeFile(root_ / "mail.txt", "m\n");
  auto tab = model();
  loaded(*tab);
  bool first = false;
  bool second = false;
  tab->setFilter("ma");
  tab->runFilter([&] { first = true; });
  tab->setFilter("mai");
  EXPECT_TRUE(tab->filterPending());
  tab->setFilter("main");
  tab->runFilter([&] { second = true; });
  ASSERT_TRUE(pumpUntil([&] { return first && second; }));
  EXPECT_EQ(tab->filterResults(), (std::vector<std::string>{"main.dart"}));
  EXPECT_FALSE(tab->filterPending());
}

// ---- Content search ----

TEST_F(FilesTabModelTest, ContentSearchGroupsHitsByFileAndOpensAHitAtItsLine) {
  std::string text;
  for (int line = 1; line <= 14; ++line) text += line == 3 || line == 12 ? "set color here color\n" : "plain\n";
  writeFile(root_ / "lib" / "deep" / "a.txt", text);
  writeFile(root_ / "b.txt", "COLOR\n");
  auto tab = model();
  loaded(*tab);
  tab->setSearchQuery("  color ");
  EXPECT_FALSE(tab->searchRan());
  settle([&](auto done) { tab->runContentSearch(done); });
  EXPECT_TRUE(tab->searchRan());
  EXPECT_FALSE(tab->searchRunning());
  ASSERT_EQ(tab->searchGroups().size(), 2u);
  const auto& deep = tab->searchGroups()[0].path == "lib/deep/a.txt" ? tab->searchGroups()[0] : tab->searchGroups()[1];
  ASSERT_EQ(deep.matches.size(), 2u);
  EXPECT_EQ(deep.matches[0].line, 3);
  EXPECT_EQ(deep.matches[1].line, 12);

  tab->toggleSearchGroup("b.txt");
  settle([&](auto done) { tab->selectSearchMatch(deep.matches[1], done); });
  EXPECT_EQ(tab->selectedSearchMatchID(), "lib/deep/a.txt:12");
  EXPECT_EQ(tab->fileFindQuery(), "color");
  EXPECT_EQ(tab->fileFindMatches().size(), 4u);
  EXPECT_EQ(tab->fileFindCurrent(), 2) << "the first occurrence on line 12";
  ASSERT_TRUE(tab->revealRange());
  EXPECT_EQ(tab->previewText().mid(tab->revealRange()->location, 5), QStringLiteral("color"));
  EXPECT_TRUE(tab->expanded().contains(p("lib/deep")));

  tab->setSearchQuery("color");
  EXPECT_FALSE(tab->searchRan()) << "an edit leaves the old groups standing";
  EXPECT_EQ(tab->searchGroups().size(), 2u);
  settle([&](auto done) { tab->runContentSearch(done); });
  EXPECT_TRUE(tab->collapsedSearchFiles().empty()) << "a new outcome unfolds every group";

  tab->setSearchQuery(" \t");
  settle([&](auto done) { tab->runContentSearch(done); });
  EXPECT_TRUE(tab->searchGroups().empty());
  EXPECT_FALSE(tab->searchRan());
  EXPECT_FALSE(tab->searchTruncated());
}

TEST_F(FilesTabModelTest, OpeningAHitInAFileThatBecameBinaryChangesNothingElse) {
  writeFile(root_ / "sub" / "a.txt", std::string("color\0", 6));
  auto tab = model();
  loaded(*tab);
  tab->setSearchQuery("color");
  settle([&](auto done) { tab->selectSearchMatch({"sub/a.txt", 1, "color"}, done); });
  ASSERT_TRUE(tab->preview());
  EXPECT_TRUE(tab->preview()->isBinary);
  EXPECT_EQ(tab->fileFindQuery(), "");
  EXPECT_FALSE(tab->expanded().contains(p("sub")));
}

// ---- File operations ----

TEST_F(FilesTabModelTest, NewFileTrimsTheNameExpandsItsFolderSelectsAndPreviewsIt) {
  fs::create_directories(root_ / "lib");
  auto tab = model();
  loaded(*tab);
  tab->collapseAll();
  settle([&](auto done) { tab->commitNaming({FilesTabModel::NamingAction::Kind::newFile, p("lib")}, "  new.dart\t", done); });
  EXPECT_TRUE(fs::is_regular_file(root_ / "lib" / "new.dart"));
  EXPECT_TRUE(tab->expanded().contains(p("lib")));
  EXPECT_EQ(tab->selectedPath(), p("lib/new.dart"));
  ASSERT_TRUE(tab->preview());
  EXPECT_EQ(tab->preview()->text, "");

  settle([&](auto done) { tab->commitNaming({FilesTabModel::NamingAction::Kind::newFolder, root_.string()}, "docs", done); });
  EXPECT_TRUE(fs::is_directory(root_ / "docs"));
  EXPECT_EQ(tab->selectedPath(), p("docs"));
  EXPECT_FALSE(tab->expanded().contains(p("docs")));
  EXPECT_TRUE(shownToasts_.empty());
}

TEST_F(FilesTabModelTest, NamesAndDiskFailuresEndInOneToastAndChangeNothing) {
  writeFile(root_ / "taken.txt", "keep\n");
  auto tab = model();
  loaded(*tab);
  using K = FilesTabModel::NamingAction::Kind;
  struct Case {
    FilesTabModel::NamingAction action;
    std::string name;
    std::string title;
    std::string detail;
  };
  const std::vector<Case> cases{
      {{K::newFile, root_.string()}, "a/b", "Invalid name", "a/b"},
      {{K::newFile, root_.string()}, "  \t ", "Invalid name", ""},
      {{K::newFolder, root_.string()}, "..", "Invalid name", ".."},
      {{K::newFile, root_.string()}, "bad\nname", "Invalid name", "bad\nname"},
      {{K::newFile, root_.string()}, "taken.txt", "New file failed", "taken.txt already exists"},
      {{K::newFolder, root_.string()}, "taken.txt", "New folder failed", "taken.txt already exists"},
      {{K::newFolder, p("missing")}, "x", "New folder failed", "No such file or directory"},
      {{K::newFile, home_.string()}, "escape.txt", "New file failed", "escape.txt is outside the project folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = shownToasts_.size();
    settle([&](auto done) { tab->commitNaming(c.action, c.name, done); });
    ASSERT_TRUE(pumpUntil([&] { return shownToasts_.size() > before; }));
    ASSERT_EQ(shownToasts_.size(), before + 1);
    EXPECT_EQ(shownToasts_.back().tone, ToastTone::err);
    EXPECT_EQ(shownToasts_.back().title, c.title);
    EXPECT_EQ(shownToasts_.back().detail.value_or(""), c.detail);
  }
  EXPECT_FALSE(fs::exists(home_ / "escape.txt"));
  EXPECT_EQ(fs::file_size(root_ / "taken.txt"), 5u);
}

TEST_F(FilesTabModelTest, RenameNeverReplacesAnotherItemAndCarriesAnExpandedFolder) {
  writeFile(root_ / "README.md", "upper\n");
  writeFile(root_ / "readme.md", "lower\n");
  writeFile(root_ / "dir" / "inner.txt", "i\n");
  auto tab = model();
  loaded(*tab);
  using K = FilesTabModel::NamingAction::Kind;

  settle([&](auto done) { tab->commitNaming({K::rename, p("README.md")}, "readme.md", done); });
  ASSERT_TRUE(pumpUntil([&] { return !shownToasts_.empty(); }));
  EXPECT_EQ(shownToasts_[0].title, "Rename failed");
  EXPECT_EQ(shownToasts_[0].detail, "readme.md already exists");
  EXPECT_TRUE(fs::exists(root_ / "README.md"));

  settle([&](auto done) { tab->commitNaming({K::rename, p("README.md")}, "README.md", done); });
  EXPECT_EQ(shownToasts_.size(), 1u) << "the same name does nothing";

  settle([&](auto done) { tab->commitNaming({K::rename, p("readme.md")}, "Notes.md", done); });
  EXPECT_EQ(tab->selectedPath(), p("Notes.md"));
  ASSERT_TRUE(tab->preview());
  EXPECT_EQ(tab->preview()->text, "lower\n");

  tab->toggleExpansion(entryAt(*tab, "dir"));
  ASSERT_TRUE(pumpUntil([&] { return tab->children().contains(p("dir")); }));
  settle([&](auto done) { tab->commitNaming({K::rename, p("dir")}, "folder", done); });
  EXPECT_TRUE(tab->expanded().contains(p("folder")));
  EXPECT_FALSE(tab->expanded().contains(p("dir")));
  EXPECT_TRUE(tab->rowIndex(p("folder/inner.txt")));
}

TEST_F(FilesTabModelTest, TrashClearsASelectionInsideAndRefusesWhatLiesOutside) {
  writeFile(root_ / "CLAUDE.md", "c\n");
  writeFile(root_ / "box" / "in.txt", "i\n");
  writeFile(home_ / "outside.txt", "o\n");
  auto tab = model();
  loaded(*tab);
  ASSERT_EQ(tab->pinned().size(), 1u);
  tab->toggleExpansion(entryAt(*tab, "box"));
  ASSERT_TRUE(pumpUntil([&] { return tab->children().contains(p("box")); }));
  tab->select(entryAt(*tab, "box/in.txt"));
  previewSettled(*tab, root_ / "box" / "in.txt");

  settle([&](auto done) { tab->trash(entryAt(*tab, "CLAUDE.md"), done); });
  ASSERT_TRUE(pumpUntil([&] { return !shownToasts_.empty(); }));
  EXPECT_EQ(tab->selectedPath(), p("box/in.txt")) << "trashing another file keeps the selection";
  EXPECT_TRUE(tab->pinned().empty());
  ASSERT_FALSE(shownToasts_.empty());
  EXPECT_EQ(shownToasts_.back().title, "Moved to Trash");
  EXPECT_EQ(shownToasts_.back().detail, "CLAUDE.md");

  settle([&](auto done) { tab->trash(entryAt(*tab, "box"), done); });
  EXPECT_FALSE(fs::exists(root_ / "box"));
  EXPECT_FALSE(tab->selectedPath());
  EXPECT_FALSE(tab->preview());

  FileExplorer::Entry outside{"outside.txt", (home_ / "outside.txt").string(), false, false, 0, std::nullopt};
  settle([&](auto done) { tab->trash(outside, done); });
  ASSERT_TRUE(pumpUntil([&] { return shownToasts_.back().title != "Moved to Trash"; }));
  EXPECT_EQ(shownToasts_.back().title, "Move to Trash failed");
  EXPECT_TRUE(fs::exists(home_ / "outside.txt"));
}

}  // namespace
}  // namespace tw
