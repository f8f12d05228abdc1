#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"

namespace tw {

// A durable, bounded and secret-free record of the errors and warnings components meet:
// logs/errors.jsonl (one JSON object per line) and numbered archives beside it. Messages,
// categories and context keys and values are redacted (messages and values also capped) on the
// caller's thread; the file work runs on the
// journal's own serial queue, so a caller never waits for the disk. Never throws to callers.
class ErrorJournal {
 public:
  enum class Level { error, warning };

  struct Policy {
    std::int64_t maxFileBytes = 524288;
    std::int64_t maxArchives = 4;  // the journal treats anything below 1 as 1
    std::int64_t maxAgeDays = 30;
    std::int64_t maxMessageBytes = 4096;
    double dedupeWindow = 60.0;  // seconds

    static Policy defaults() { return {}; }
    // (archives + 1) × file size: about the most the journal keeps on disk.
    std::int64_t maxTotalBytes() const;

    bool operator==(const Policy&) const = default;
  };

  struct Record {
    std::string ts;  // e.g. 2026-10-05T00:00:00.000Z
    Level level = Level::error;
    std::string source;
    std::optional<std::string> category;
    std::string message;
    std::map<std::string, std::string> context;
    std::int64_t repeats = 0;
    std::string launch;
    std::optional<std::string> version;

    bool operator==(const Record&) const = default;
    JSONValue toJSON() const;
    // Throws JSONDecodeError for a missing required key, a wrong kind or an unknown level.
    static Record fromJSON(const JSONValue& json);
  };

  struct FileInfo {
    std::string name;
    std::int64_t bytes = 0;
    bool operator==(const FileInfo&) const = default;
  };

  using Context = std::map<std::string, std::string>;

  static constexpr std::string_view currentFileName = "errors.jsonl";
  static constexpr std::size_t contextValueBytes = 1024;
  static constexpr std::size_t dedupeKeyCharacters = 300;
  static constexpr std::size_t dedupeStateLimit = 1024;

  // Starts the queue and prepares the folder on it; returns at once.
  ErrorJournal(std::filesystem::path directory, Policy policy, std::string launch, std::optional<std::string> version);
  // Runs what is still queued, then stops the queue.
  ~ErrorJournal();
  ErrorJournal(const ErrorJournal&) = delete;
  ErrorJournal& operator=(const ErrorJournal&) = delete;

  // The process-wide journal; reports made while none is set are dropped. setShared(nullptr)
  // uninstalls it.
  static std::shared_ptr<ErrorJournal> shared();
  static void setShared(std::shared_ptr<ErrorJournal> journal);

  // Records through the shared journal, with the current time.
  static void report(Level level, std::string_view source, std::optional<std::string_view> category,
                     std::string_view message, const Context& context = {});
  // As report, for a message whose secrets the caller has masked piece by piece already (a
  // validation message, whose field names a second pass over the whole could take for secrets):
  // the message is kept as given. Category and context are redacted as always.
  static void reportRedacted(Level level, std::string_view source, std::optional<std::string_view> category,
                             std::string_view message, const Context& context = {});
  void record(Level level, std::string_view source, std::optional<std::string_view> category,
              std::string_view message, const Context& context, Instant at, bool messageRedacted = false);

  // Waits until everything submitted before the call has been written. Returns at once when
  // called from the journal's own queue.
  void flush();
  // The current file and the archives that exist, newest first (flushes first).
  std::vector<FileInfo> journalFiles();
  // Newest first: stops at `limit` records or at the first record older than `since`; `source`
  // and `level` must equal, `query` must occur in the message or category (any letter case).
  std::vector<Record> read(std::size_t limit, std::optional<Instant> since = std::nullopt,
                           std::optional<std::string> source = std::nullopt,
                           std::optional<Level> level = std::nullopt,
                           std::optional<std::string> query = std::nullopt);

  static std::optional<Instant> parseTimestamp(std::string_view text);
  static std::string archiveName(std::int64_t n);
  std::filesystem::path currentFileURL() const { return directory_ / currentFileName; }
  // At most `budget` bytes, cut between whole characters and ended with "…" when cut.
  static std::string truncateUTF8(std::string_view text, std::int64_t budget);
  static std::string sanitizeContextValue(std::string_view value);
  // The first eight characters of a fresh UUID, lower case: one per application launch.
  static std::string makeLaunchID();

  const std::filesystem::path& directory() const { return directory_; }
  const Policy& policy() const { return policy_; }
  const std::string& launch() const { return launch_; }
  const std::optional<std::string>& version() const { return version_; }

 private:
  struct Report {
    Level level;
    std::string source;
    std::optional<std::string> category;
    std::string message;
    Context context;
    Instant at;
  };

  void submit(std::function<void()> task);
  void runQueue(std::stop_token stop);

  // Queue-only steps.
  void performWrite(const Report& report);
  void appendLine(const Record& record);
  void prepare();
  void rotate();
  void pruneByAge(Instant now);
  void pruneDedupeState(Instant now);

  const std::filesystem::path directory_;
  const Policy policy_;
  const std::string launch_;
  const std::optional<std::string> version_;

  // Touched only on the queue.
  std::optional<std::int64_t> currentBytes_;
  std::map<std::string, Instant> lastWritten_;
  std::map<std::string, std::int64_t> suppressed_;

  std::mutex queueMutex_;
  std::condition_variable_any queueReady_;
  std::deque<std::function<void()>> tasks_;
  std::jthread worker_;
};

std::string_view toString(ErrorJournal::Level level);
std::optional<ErrorJournal::Level> errorJournalLevelFromString(std::string_view text);

}  // namespace tw
