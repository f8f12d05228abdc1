#include "TWCore/ErrorJournal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace tw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

const Instant T0 = sys_days{year{2026} / 10 / 5};

class ErrorJournalTests : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-journal-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    logs = root / "logs";
  }
  void TearDown() override {
    ErrorJournal::setShared(nullptr);
    fs::remove_all(root);
  }

  std::unique_ptr<ErrorJournal> makeJournal(ErrorJournal::Policy policy = {}, std::optional<std::string> version = "1.2 (34)") {
    return std::make_unique<ErrorJournal>(logs, policy, "abcd1234", std::move(version));
  }

  std::string fileText(const std::string& name) {
    std::ifstream in(logs / name, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }
  std::vector<std::string> fileLines(const std::string& name) {
    std::vector<std::string> lines;
    std::stringstream in(fileText(name));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  void writeFile(const std::string& name, const std::string& bytes) {
    fs::create_directories(logs);
    std::ofstream(logs / name, std::ios::binary) << bytes;
  }
  void setAge(const std::string& name, int days) {
    auto when = system_clock::now() - hours(24 * days);
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = system_clock::to_time_t(when);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(utimensat(AT_FDCWD, (logs / name).c_str(), times, 0), 0);
  }
  static mode_t modeOf(const fs::path& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
  }

  fs::path root, logs;
};

TEST_F(ErrorJournalTests, RepeatsWithinTheWindowAreCounted) {
  auto journal = makeJournal();
  for (int i = 0; i < 5; ++i) journal->record(ErrorJournal::Level::error, "toast", std::nullopt, "boom", {}, T0 + seconds(i * 10));
  journal->record(ErrorJournal::Level::error, "toast", std::nullopt, "boom", {}, T0 + seconds(61));
  // An entry time before the last written line is counted, however far back it lies.
  journal->record(ErrorJournal::Level::error, "toast", std::nullopt, "boom", {}, T0 - hours(1000));
  journal->record(ErrorJournal::Level::error, "toast", std::nullopt, "boom", {}, T0 + seconds(200));
  auto records = journal->read(100);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2].repeats, 0);
  EXPECT_EQ(records[1].repeats, 4);
  EXPECT_EQ(records[1].ts, "2026-10-05T00:01:01.000Z");
  EXPECT_EQ(records[0].repeats, 1);
}

TEST_F(ErrorJournalTests, DedupeKeyIsSourceCategoryAndMessageStart) {
  auto journal = makeJournal();
  std::string longA = std::string(300, 'x') + "A", longB = std::string(300, 'x') + "B";
  journal->record(ErrorJournal::Level::error, "s", "net", "m", {}, T0);
  journal->record(ErrorJournal::Level::error, "s", "disk", "m", {}, T0);
  journal->record(ErrorJournal::Level::error, "s", std::nullopt, longA, {}, T0);
  journal->record(ErrorJournal::Level::error, "s", std::nullopt, longB, {}, T0);
  journal->record(ErrorJournal::Level::error, "other", std::nullopt, longB, {}, T0);
  EXPECT_EQ(journal->read(100).size(), 4u);
}

TEST_F(ErrorJournalTests, LineFormat) {
  auto journal = makeJournal({}, std::nullopt);
  journal->record(ErrorJournal::Level::warning, "update", std::nullopt, "m", {}, T0);
  journal->record(ErrorJournal::Level::error, "agent_tool", "net/x", "line one\nlíne \"two\" </b>",
                  {{"zeta", "1"}, {"alpha", "a/b"}}, T0 + milliseconds(1234));
  journal->flush();
  auto lines = fileLines("errors.jsonl");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            R"({"context":{},"launch":"abcd1234","level":"warning","message":"m","repeats":0,"source":"update","ts":"2026-10-05T00:00:00.000Z"})");
  EXPECT_EQ(lines[1],
            R"({"category":"net/x","context":{"alpha":"a/b","zeta":"1"},"launch":"abcd1234","level":"error","message":"line one\nlíne \"two\" </b>","repeats":0,"source":"agent_tool","ts":"2026-10-05T00:00:01.234Z"})");

  auto versioned = std::make_unique<ErrorJournal>(root / "other", ErrorJournal::Policy{}, "l", "2.0 (7)");
  versioned->record(ErrorJournal::Level::error, "s", std::nullopt, "m", {}, T0);
  auto records = versioned->read(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].version, "2.0 (7)");
  EXPECT_EQ(ErrorJournal::Record::fromJSON(records[0].toJSON()), records[0]);
}

TEST_F(ErrorJournalTests, TimestampsIgnoreLocaleAndTimeZone) {
  std::string oldLocale = std::setlocale(LC_ALL, nullptr);
  const char* oldTZ = std::getenv("TZ");
  std::string savedTZ = oldTZ ? oldTZ : "";
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  auto journal = makeJournal();
  journal->record(ErrorJournal::Level::error, "s", std::nullopt, "m", {}, T0 + milliseconds(1500));
  auto records = journal->read(1);
  std::setlocale(LC_ALL, oldLocale.c_str());
  if (oldTZ) setenv("TZ", savedTZ.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].ts, "2026-10-05T00:00:01.500Z");
  EXPECT_EQ(ErrorJournal::parseTimestamp(records[0].ts), T0 + milliseconds(1500));
  EXPECT_EQ(ErrorJournal::parseTimestamp("2026-10-05T00:00:01Z"), T0 + seconds(1));
  EXPECT_EQ(ErrorJournal::parseTimestamp("yesterday"), std::nullopt);
}

TEST_F(ErrorJournalTests, TruncationKeepsWholeCharacters) {
  struct Case {
    std::string text;
    std::int64_t budget;
    std::string expected;
  } cases[] = {
      {std::string(6000, 'a'), 4096, std::string(4093, 'a') + "\u2026"},
      {std::string(4096, 'a'), 4096, std::string(4096, 'a')},
      {std::string(2000, 'c'), 1024, std::string(1021, 'c') + "\u2026"},
      {"\U0001F600\U0001F600\U0001F600", 10, "\U0001F600\u2026"},   // 4-byte characters
      {"e\u0301e\u0301e\u0301", 8, "e\u0301\u2026"},                  // e + combining accent stays whole
      {"ab\r\ncde", 6, "ab\u2026"},                                     // CR LF is one character
      {"abcdef", 2, "\u2026"},
  };
  for (const auto& c : cases) {
    std::string out = ErrorJournal::truncateUTF8(c.text, c.budget);
    EXPECT_EQ(out, c.expected) << c.text.substr(0, 20);
    EXPECT_LE(static_cast<std::int64_t>(out.size()), std::max<std::int64_t>(c.budget, 3));
  }
}

TEST_F(ErrorJournalTests, MessagesAndContextAreRedactedCappedAndRepaired) {
  auto journal = makeJournal();
  journal->record(ErrorJournal::Level::error, "git", std::nullopt,
                  "push failed for https://me:hunter2@host/r.git " + std::string(6000, 'x'),
                  {{"auth", "Bearer abc.def"}, {"big", std::string(2000, 'y')}}, T0);
  journal->record(ErrorJournal::Level::error, "fs", "bad\xff", "name caf\xe9 password=s3cret", {{"k\xfe", "v\xc3"}}, T0);
  auto records = journal->read(10);
  ASSERT_EQ(records.size(), 2u);
  const auto& bad = records[0];
  EXPECT_EQ(bad.message, "name caf\uFFFD password=[REDACTED]");
  EXPECT_EQ(bad.category, "bad\uFFFD");
  EXPECT_EQ(bad.context.at("k\uFFFD"), "v\uFFFD");
  const auto& big = records[1];
  EXPECT_EQ(big.message.size(), 4096u);
  EXPECT_EQ(big.message.substr(0, 47), "push failed for https://me:[REDACTED]@host/r.gi");
  EXPECT_EQ(big.context.at("auth"), "Bearer [REDACTED]");
  EXPECT_EQ(big.context.at("big"), std::string(1021, 'y') + "\u2026");
}

TEST_F(ErrorJournalTests, CategoriesAndContextKeysAreRedactedLikeTheValues) {
  auto journal = makeJournal();
  journal->record(ErrorJournal::Level::warning, "agent_tool", "ghp_ToolName0123456789abcdefghijKLMN", "not found",
                  {{"AKIAARGUMENTNAME1234", "v"}, {"code", "not_found"}}, T0);
  journal->flush();
  const std::string line = fileText("errors.jsonl");
  EXPECT_EQ(line.find("ToolName0123"), std::string::npos) << line;
  EXPECT_EQ(line.find("ARGUMENTNAME"), std::string::npos) << line;
  auto records = journal->read(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].category, "ghp_[REDACTED]");
  EXPECT_EQ(records[0].context, (ErrorJournal::Context{{"AKIA[REDACTED]", "v"}, {"code", "not_found"}}));
}

TEST_F(ErrorJournalTests, FilesArePrivate) {
  writeFile("errors.jsonl", "");
  fs::permissions(logs / "errors.jsonl", fs::perms(0644));
  fs::permissions(logs, fs::perms(0755));
  auto journal = makeJournal();
  journal->record(ErrorJournal::Level::error, "s", std::nullopt, "m", {}, T0);
  journal->flush();
  EXPECT_EQ(modeOf(logs), 0700u);
  EXPECT_EQ(modeOf(logs / "errors.jsonl"), 0600u);

  fs::remove_all(logs);  // deleted while running: the next append recreates it
  journal->record(ErrorJournal::Level::error, "s", std::nullopt, "again", {}, T0);
  journal->flush();
  EXPECT_EQ(modeOf(logs), 0700u);
  EXPECT_EQ(modeOf(logs / "errors.jsonl"), 0600u);
  EXPECT_EQ(fileLines("errors.jsonl").size(), 1u);
}

TEST_F(ErrorJournalTests, RotationBySize) {
  writeFile("errors.jsonl", std::string(523999, 'x') + "\n");
  auto journal = makeJournal();
  journal->record(ErrorJournal::Level::error, "s", std::nullopt, std::string(380, 'm'), {}, T0);
  journal->flush();
  EXPECT_EQ(fs::file_size(logs / "errors.1.jsonl"), 524000u);
  EXPECT_EQ(fileLines("errors.jsonl").size(), 1u);

  // One line longer than the limit still goes into an empty file; the next one rotates.
  fs::remove_all(logs);
  ErrorJournal::Policy roomy;
  roomy.maxMessageBytes = 700000;
  auto big = std::make_unique<ErrorJournal>(logs, roomy, "l", std::nullopt);
  big->record(ErrorJournal::Level::error, "s", std::nullopt, std::string(600000, 'b'), {}, T0);
  EXPECT_EQ(big->journalFiles().size(), 1u);
  big->record(ErrorJournal::Level::error, "s", std::nullopt, "small", {}, T0);
  auto files = big->journalFiles();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1].name, "errors.1.jsonl");
  EXPECT_GT(files[1].bytes, 600000);
  EXPECT_EQ(big->read(5).size(), 2u);
}

TEST_F(ErrorJournalTests, ArchivesShiftAndStraysArePruned) {
  ErrorJournal::Policy tiny;
  tiny.maxFileBytes = 10;  // every line after the first rotates
  auto journal = makeJournal(tiny);
  for (int i = 1; i <= 5; ++i) journal->record(ErrorJournal::Level::error, "s", std::nullopt, "line " + std::to_string(i), {}, T0);
  auto files = journal->journalFiles();
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"errors.jsonl", "errors.1.jsonl", "errors.2.jsonl", "errors.3.jsonl",
                                             "errors.4.jsonl"}));
  EXPECT_NE(fileText("errors.4.jsonl").find("line 1"), std::string::npos);

  journal->record(ErrorJournal::Level::error, "s", std::nullopt, "line 6", {}, T0);  // fifth rotation
  journal->flush();
  EXPECT_NE(fileText("errors.4.jsonl").find("line 2"), std::string::npos);
  EXPECT_FALSE(fs::exists(logs / "errors.5.jsonl"));

  writeFile("errors.7.jsonl", "{}\n");
  writeFile("errors.x.jsonl", "{}\n");
  journal->record(ErrorJournal::Level::error, "s", std::nullopt, "line 7", {}, T0);
  journal->flush();
  EXPECT_FALSE(fs::exists(logs / "errors.7.jsonl"));
  EXPECT_TRUE(fs::exists(logs / "errors.x.jsonl"));

  std::vector<std::string> newestFirst;
  for (const auto& r : journal->read(100)) newestFirst.push_back(r.message);
  EXPECT_EQ(newestFirst, (std::vector<std::string>{"line 7", "line 6", "line 5", "line 4", "line 3"}));
}

TEST_F(ErrorJournalTests, ZeroArchivesBehavesAsOne) {
  ErrorJournal::Policy none;
  none.maxArchives = 0;
  none.maxFileBytes = 10;
  auto journal = makeJournal(none);
  EXPECT_EQ(journal->policy().maxArchives, 1);
  EXPECT_EQ(none.maxTotalBytes(), 20);
  EXPECT_EQ(ErrorJournal::Policy::defaults().maxTotalBytes(), 2621440);
  for (int i = 1; i <= 3; ++i) journal->record(ErrorJournal::Level::error, "s", std::nullopt, "n" + std::to_string(i), {}, T0);
  auto files = journal->journalFiles();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1].name, "errors.1.jsonl");
}

TEST_F(ErrorJournalTests, AgedFilesAreDroppedAtStart) {
  writeFile("errors.jsonl", "{\"old\":1}\n");
  writeFile("errors.2.jsonl", "{\"old\":2}\n");
  writeFile("errors.3.jsonl", "{\"recent\":3}\n");
  setAge("errors.jsonl", 31);
  setAge("errors.2.jsonl", 31);
  auto journal = makeJournal();
  auto files = journal->journalFiles();
  // The aged current file was rotated (moving the recent archive up by one) and then pruned.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "errors.4.jsonl");
  EXPECT_EQ(fileText("errors.4.jsonl"), "{\"recent\":3}\n");
}

TEST_F(ErrorJournalTests, ReadFiltersAndStops) {
  auto journal = makeJournal();
  using L = ErrorJournal::Level;
  journal->record(L::error, "net", "network-timeout", "request failed", {}, T0);
  journal->record(L::warning, "net", std::nullopt, "Timeout talking to Play", {}, T0 + seconds(1));
  journal->record(L::error, "toast", std::nullopt, "could not save", {}, T0 + seconds(2));
  journal->record(L::error, "net", std::nullopt, "ÉCHEC réseau", {}, T0 + seconds(3));
  journal->flush();
  // Corrupt lines are skipped, not fatal.
  std::ofstream(logs / "errors.jsonl", std::ios::app)
      << "{\"ts\":\"x\",\"level\":\"fatal\",\"source\":\"s\",\"message\":\"m\",\"context\":{},\"repeats\":0,\"launch\":\"l\"}\n"
      << "{\"ts\":\"x\",\"level\":\"error\"}\n"
      << "{\"context\":{},\"launch\":\"l\",\"level\":\"err";

  auto messages = [](const std::vector<ErrorJournal::Record>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r.message);
    return out;
  };
  EXPECT_EQ(messages(journal->read(10)),
            (std::vector<std::string>{"ÉCHEC réseau", "could not save", "Timeout talking to Play", "request failed"}));
  EXPECT_EQ(messages(journal->read(1)), (std::vector<std::string>{"ÉCHEC réseau"}));
  EXPECT_EQ(messages(journal->read(10, std::nullopt, std::nullopt, std::nullopt, "timeout")),
            (std::vector<std::string>{"Timeout talking to Play", "request failed"}));
  EXPECT_EQ(messages(journal->read(10, std::nullopt, std::nullopt, std::nullopt, "échec")),
            (std::vector<std::string>{"ÉCHEC réseau"}));
  EXPECT_EQ(messages(journal->read(10, std::nullopt, "net", L::error)),
            (std::vector<std::string>{"ÉCHEC réseau", "request failed"}));
  EXPECT_EQ(messages(journal->read(10, T0 + seconds(2))), (std::vector<std::string>{"ÉCHEC réseau", "could not save"}));
}

TEST_F(ErrorJournalTests, SinceStopsAtTheFirstOlderRecordAcrossFiles) {
  writeFile("errors.1.jsonl",
            R"({"context":{},"launch":"l","level":"error","message":"archived newer","repeats":0,"source":"s","ts":"2026-10-05T10:00:00.000Z"})"
            "\n");
  writeFile("errors.jsonl",
            R"({"context":{},"launch":"l","level":"error","message":"old","repeats":0,"source":"s","ts":"2026-10-05T01:00:00.000Z"})"
            "\n"
            R"({"context":{},"launch":"l","level":"error","message":"no stamp","repeats":0,"source":"s","ts":"garbage"})"
            "\n"
            R"({"context":{},"launch":"l","level":"error","message":"new","repeats":0,"source":"s","ts":"2026-10-05T09:00:00.000Z"})"
            "\n");
  auto journal = makeJournal();
  auto records = journal->read(10, T0 + hours(5));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].message, "new");
  EXPECT_EQ(records[1].message, "no stamp");
}

TEST_F(ErrorJournalTests, SharedJournalInstallAndUninstall) {
  ErrorJournal::report(ErrorJournal::Level::error, "toast", std::nullopt, "dropped");
  auto journal = std::shared_ptr<ErrorJournal>(makeJournal());
  ErrorJournal::setShared(journal);
  EXPECT_EQ(ErrorJournal::shared(), journal);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 25; ++i)
        ErrorJournal::report(ErrorJournal::Level::warning, "toast", std::nullopt, "m" + std::to_string(t * 100 + i), {{"i", "1"}});
    });
  }
  for (auto& thread : threads) thread.join();
  ErrorJournal::setShared(nullptr);
  ErrorJournal::report(ErrorJournal::Level::error, "toast", std::nullopt, "also dropped");
  EXPECT_EQ(ErrorJournal::shared(), nullptr);
  auto records = journal->read(1000);
  EXPECT_EQ(records.size(), 100u);
  for (const auto& r : records) EXPECT_NE(r.message, "dropped");
  EXPECT_EQ(ErrorJournal::makeLaunchID().size(), 8u);
}

TEST_F(ErrorJournalTests, UnwritableFolderDropsRecordsQuietly) {
  fs::create_directories(logs);
  fs::permissions(logs, fs::perms(0555));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    {
      ErrorJournal journal(logs, {}, "l", std::nullopt);
      journal.record(ErrorJournal::Level::error, "s", std::nullopt, "m", {}, T0);
      journal.flush();
      if (!journal.journalFiles().empty() || !journal.read(5).empty()) _exit(3);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tw
