#include "TWCore/ErrorJournal.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <future>
#include <limits>
#include <sstream>

#include "TWCore/Regex.hpp"
#include "TWCore/SecretsRedactor.hpp"

namespace tw {

namespace {

using std::chrono::duration;
using std::chrono::duration_cast;

constexpr std::string_view ellipsis = "\u2026";

bool isASCII(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

double secondsBetween(Instant later, Instant earlier) { return duration<double>(later - earlier).count(); }

// Character (extended grapheme cluster) boundaries through ICU, over the UTF-8 bytes.
class Characters {
 public:
  explicit Characters(std::string_view text) : text_(text) {
    UErrorCode status = U_ZERO_ERROR;
    utext_ = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    iterator_.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (iterator_ && U_SUCCESS(status)) iterator_->setText(utext_, status);
    ok_ = U_SUCCESS(status) && iterator_ && text.size() < static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
  }
  ~Characters() { utext_close(utext_); }
  Characters(const Characters&) = delete;
  Characters& operator=(const Characters&) = delete;

  bool ok() const { return ok_; }

  // The last character boundary at or before `offset`.
  std::size_t boundaryAtOrBefore(std::size_t offset) {
    if (offset >= text_.size()) return text_.size();
    // ICU moves an index inside a code point to its start before looking; do it first, or
    // preceding() would step back one whole character too far.
    while (offset > 0 && (static_cast<unsigned char>(text_[offset]) & 0xC0) == 0x80) --offset;
    auto at = static_cast<int32_t>(offset);
    if (iterator_->isBoundary(at)) return offset;
    int32_t before = iterator_->preceding(at);
    return before == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(before);
  }

  // The byte length of the first `count` characters.
  std::size_t prefix(std::size_t count) {
    int32_t at = iterator_->first();
    for (std::size_t c = 0; c < count; ++c) {
      int32_t next = iterator_->next();
      if (next == icu::BreakIterator::DONE) return text_.size();
      at = next;
    }
    return static_cast<std::size_t>(at);
  }

 private:
  std::string_view text_;
  UText* utext_ = nullptr;
  std::unique_ptr<icu::BreakIterator> iterator_;
  bool ok_ = false;
};

// In ASCII every byte is a character, except that CR LF is one.
std::size_t asciiBoundaryAtOrBefore(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return text.size();
  if (offset > 0 && text[offset - 1] == '\r' && text[offset] == '\n') return offset - 1;
  return offset;
}

std::size_t boundaryAtOrBefore(std::string_view text, std::size_t offset) {
  if (isASCII(text)) return asciiBoundaryAtOrBefore(text, offset);
  Characters characters(text);
  if (!characters.ok()) return asciiBoundaryAtOrBefore(text, offset);
  return characters.boundaryAtOrBefore(offset);
}

std::size_t prefixOfCharacters(std::string_view text, std::size_t count) {
  if (text.size() <= count) return text.size();  // never more characters than bytes
  if (isASCII(text)) {
    std::size_t i = 0;
    for (std::size_t c = 0; c < count && i < text.size(); ++c) {
      i += (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ? 2 : 1;
    }
    return i;
  }
  Characters characters(text);
  if (!characters.ok()) return std::min(count, text.size());
  return characters.prefix(count);
}

std::string lowercased(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

std::optional<std::string> readJournalFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(buffer).str();
}

std::optional<std::string> optionalText(const JSONValue& json, std::string_view key) {
  const JSONValue* value = json[key];
  if (!value || value->isNull()) return std::nullopt;
  if (auto text = value->stringValue()) return text;
  throw JSONDecodeError("error journal record: \"" + std::string(key) + "\" is not a text");
}

const JSONValue& required(const JSONValue& json, std::string_view key) {
  const JSONValue* value = json[key];
  if (!value) throw JSONDecodeError("error journal record: missing \"" + std::string(key) + "\"");
  return *value;
}

std::string requiredText(const JSONValue& json, std::string_view key) {
  if (auto text = required(json, key).stringValue()) return *text;
  throw JSONDecodeError("error journal record: \"" + std::string(key) + "\" is not a text");
}

std::mutex& sharedMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<ErrorJournal>& sharedJournal() {
  static std::shared_ptr<ErrorJournal> journal;
  return journal;
}

}  // namespace

// ---- Names and records ----

std::string_view toString(ErrorJournal::Level level) { return level == ErrorJournal::Level::warning ? "warning" : "error"; }

std::optional<ErrorJournal::Level> errorJournalLevelFromString(std::string_view text) {
  if (text == "error") return ErrorJournal::Level::error;
  if (text == "warning") return ErrorJournal::Level::warning;
  return std::nullopt;
}

std::int64_t ErrorJournal::Policy::maxTotalBytes() const {
  std::int64_t archives = std::max<std::int64_t>(maxArchives, 1);
  std::int64_t total = 0;
  if (__builtin_mul_overflow(archives + 1, maxFileBytes, &total)) return std::numeric_limits<std::int64_t>::max();
  return total;
}

JSONValue ErrorJournal::Record::toJSON() const {
  JSONValue::Object contextObject;
  for (const auto& [key, value] : context) contextObject.emplace(key, JSONValue(value));
  JSONValue json = JSONValue::object({
      {"ts", ts},
      {"level", std::string(toString(level))},
      {"source", source},
      {"message", message},
      {"context", JSONValue(std::move(contextObject))},
      {"repeats", repeats},
      {"launch", launch},
  });
  if (category) json.set("category", *category);
  if (version) json.set("version", *version);
  return json;
}

ErrorJournal::Record ErrorJournal::Record::fromJSON(const JSONValue& json) {
  if (!json.objectValue()) throw JSONDecodeError("error journal record: not an object");
  Record record;
  record.ts = requiredText(json, "ts");
  std::string levelText = requiredText(json, "level");
  auto level = errorJournalLevelFromString(levelText);
  if (!level) throw JSONDecodeError("error journal record: unknown level \"" + levelText + "\"");
  record.level = *level;
  record.source = requiredText(json, "source");
  record.category = optionalText(json, "category");
  record.message = requiredText(json, "message");
  const JSONValue::Object* context = required(json, "context").objectValue();
  if (!context) throw JSONDecodeError("error journal record: \"context\" is not an object");
  for (const auto& [key, value] : *context) {
    auto text = value.stringValue();
    if (!text) throw JSONDecodeError("error journal record: context value of \"" + key + "\" is not a text");
    record.context.emplace(key, std::move(*text));
  }
  auto repeats = required(json, "repeats").intValue();
  if (!repeats) throw JSONDecodeError("error journal record: \"repeats\" is not an integer");
  record.repeats = *repeats;
  record.launch = requiredText(json, "launch");
  record.version = optionalText(json, "version");
  return record;
}

std::string ErrorJournal::archiveName(std::int64_t n) { return "errors." + std::to_string(n) + ".jsonl"; }

std::optional<Instant> ErrorJournal::parseTimestamp(std::string_view text) { return ISODate::parse(text); }

std::string ErrorJournal::truncateUTF8(std::string_view text, std::int64_t budget) {
  if (budget < 0) budget = 0;
  if (text.size() <= static_cast<std::size_t>(budget)) return std::string(text);
  if (budget < 3) return std::string(ellipsis);
  std::size_t keep = boundaryAtOrBefore(text, static_cast<std::size_t>(budget - 3));
  std::string out(text.substr(0, keep));
  out += ellipsis;
  return out;
}

std::string ErrorJournal::sanitizeContextValue(std::string_view value) {
  return truncateUTF8(SecretsRedactor::redact(Regex::repairedUTF8(value)), contextValueBytes);
}

std::string ErrorJournal::makeLaunchID() {
  uuid_t id;
  uuid_generate_random(id);
  char text[37];
  uuid_unparse_lower(id, text);
  return std::string(text, 8);
}

// ---- The shared journal ----

std::shared_ptr<ErrorJournal> ErrorJournal::shared() {
  std::lock_guard lock(sharedMutex());
  return sharedJournal();
}

void ErrorJournal::setShared(std::shared_ptr<ErrorJournal> journal) {
  std::shared_ptr<ErrorJournal> previous;
  {
    std::lock_guard lock(sharedMutex());
    previous = std::exchange(sharedJournal(), std::move(journal));
  }
  // A replaced journal is finished (and its queue drained) outside the lock.
}

void ErrorJournal::report(Level level, std::string_view source, std::optional<std::string_view> category,
                          std::string_view message, const Context& context) {
  if (auto journal = shared()) journal->record(level, source, category, message, context, std::chrono::system_clock::now());
}

void ErrorJournal::reportRedacted(Level level, std::string_view source, std::optional<std::string_view> category,
                                  std::string_view message, const Context& context) {
  if (auto journal = shared())
    journal->record(level, source, category, message, context, std::chrono::system_clock::now(), true);
}

// ---- Life cycle and the queue ----

ErrorJournal::ErrorJournal(std::filesystem::path directory, Policy policy, std::string launch,
                           std::optional<std::string> version)
    : directory_(std::move(directory)),
      policy_([&] {
        policy.maxArchives = std::max<std::int64_t>(policy.maxArchives, 1);
        return policy;
      }()),
      launch_(std::move(launch)),
      version_(std::move(version)) {
  worker_ = std::jthread([this](std::stop_token stop) { runQueue(stop); });
  submit([this] { prepare(); });
}

ErrorJournal::~ErrorJournal() {
  worker_.request_stop();
  queueReady_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void ErrorJournal::submit(std::function<void()> task) {
  {
    std::lock_guard lock(queueMutex_);
    tasks_.push_back(std::move(task));
  }
  queueReady_.notify_one();
}

void ErrorJournal::runQueue(std::stop_token stop) {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(queueMutex_);
      queueReady_.wait(lock, stop, [&] { return !tasks_.empty(); });
      if (tasks_.empty()) return;  // stopping, and nothing left to run
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    try {
      task();
    } catch (...) {
      // The journal reports nothing of its own failures.
    }
  }
}

void ErrorJournal::flush() {
  if (std::this_thread::get_id() == worker_.get_id()) return;
  std::promise<void> done;
  auto finished = done.get_future();
  submit([&done] { done.set_value(); });
  finished.wait();
}

void ErrorJournal::record(Level level, std::string_view source, std::optional<std::string_view> category,
                          std::string_view message, const Context& context, Instant at, bool messageRedacted) {
  try {
    Report report{level, Regex::repairedUTF8(source), std::nullopt, {}, {}, at};
    // A category or a key can be text an agent chose (a tool name, an argument name): redacted too.
    if (category) report.category = SecretsRedactor::redact(Regex::repairedUTF8(*category));
    const std::string text = Regex::repairedUTF8(message);
    report.message = truncateUTF8(messageRedacted ? text : SecretsRedactor::redact(text), policy_.maxMessageBytes);
    for (const auto& [key, value] : context) {
      report.context[SecretsRedactor::redact(Regex::repairedUTF8(key))] = sanitizeContextValue(value);
    }
    submit([this, report = std::move(report)] { performWrite(report); });
  } catch (...) {
    // Out of memory at worst: the report is lost, the caller carries on.
  }
}

// ---- Queue steps ----

void ErrorJournal::performWrite(const Report& report) {
  std::string key = report.source + "|" + report.category.value_or("") + "|" +
                    report.message.substr(0, prefixOfCharacters(report.message, dedupeKeyCharacters));
  auto last = lastWritten_.find(key);
  if (last != lastWritten_.end() && secondsBetween(report.at, last->second) < policy_.dedupeWindow) {
    suppressed_[key] += 1;
    return;
  }
  std::int64_t repeats = 0;
  if (auto node = suppressed_.extract(key)) repeats = node.mapped();
  lastWritten_[key] = report.at;
  if (lastWritten_.size() > dedupeStateLimit) pruneDedupeState(report.at);

  Record record;
  record.ts = ISODate::iso8601Fractional(report.at);
  record.level = report.level;
  record.source = report.source;
  record.category = report.category;
  record.message = report.message;
  record.context = report.context;
  record.repeats = repeats;
  record.launch = launch_;
  record.version = version_;
  appendLine(record);
}

void ErrorJournal::pruneDedupeState(Instant now) {
  std::erase_if(lastWritten_, [&](const auto& entry) { return !(secondsBetween(now, entry.second) < policy_.dedupeWindow); });
  std::erase_if(suppressed_, [&](const auto& entry) { return !lastWritten_.contains(entry.first); });
}

void ErrorJournal::appendLine(const Record& record) {
  std::string line;
  try {
    line = record.toJSON().encoded() + "\n";
  } catch (...) {
    return;
  }
  if (!currentBytes_) prepare();
  if (*currentBytes_ > 0 && *currentBytes_ + static_cast<std::int64_t>(line.size()) > policy_.maxFileBytes) rotate();

  std::string path = currentFileURL().string();
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 && errno == ENOENT) {
    currentBytes_.reset();
    prepare();
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  }
  if (fd < 0) return;
  ssize_t written = ::write(fd, line.data(), line.size());
  if (written > 0) currentBytes_ = currentBytes_.value_or(0) + written;
  ::close(fd);
}

void ErrorJournal::prepare() {
  std::error_code ec;
  std::filesystem::create_directories(directory_, ec);
  ::chmod(directory_.c_str(), 0700);
  Instant now = std::chrono::system_clock::now();
  pruneByAge(now);

  struct stat info {};
  if (::stat(currentFileURL().c_str(), &info) != 0) {
    currentBytes_ = 0;
    return;
  }
  currentBytes_ = static_cast<std::int64_t>(info.st_size);
  // A file left by an older build may be readable by others; the journal's files are private.
  if ((info.st_mode & 07777) != 0600) ::chmod(currentFileURL().c_str(), 0600);
  Instant modified = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec) +
                     duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(info.st_mtim.tv_nsec));
  bool aged = secondsBetween(now, modified) > static_cast<double>(policy_.maxAgeDays) * 86400.0;
  if (*currentBytes_ > policy_.maxFileBytes || (aged && *currentBytes_ > 0)) rotate();
}

void ErrorJournal::rotate() {
  auto archive = [&](std::int64_t n) { return (directory_ / archiveName(n)).string(); };
  ::unlink(archive(policy_.maxArchives).c_str());
  for (std::int64_t n = policy_.maxArchives - 1; n >= 1; --n) {
    if (::access(archive(n).c_str(), F_OK) == 0) ::rename(archive(n).c_str(), archive(n + 1).c_str());
  }
  std::string current = currentFileURL().string();
  if (::access(current.c_str(), F_OK) == 0) ::rename(current.c_str(), archive(1).c_str());
  currentBytes_ = 0;
  pruneByAge(std::chrono::system_clock::now());
}

void ErrorJournal::pruneByAge(Instant now) {
  DIR* folder = ::opendir(directory_.c_str());
  if (!folder) return;
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(folder)) names.emplace_back(entry->d_name);
  ::closedir(folder);

  Instant cutoff = now - duration_cast<std::chrono::system_clock::duration>(
                             duration<double>(static_cast<double>(policy_.maxAgeDays) * 86400.0));
  constexpr std::string_view prefix = "errors.", suffix = ".jsonl";
  for (const auto& name : names) {
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) continue;
    std::string_view middle(name.data() + prefix.size(), name.size() - prefix.size() - suffix.size());
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(middle.data(), middle.data() + middle.size(), n);
    if (ec != std::errc() || end != middle.data() + middle.size()) continue;
    std::string path = (directory_ / name).string();
    bool old = false;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
      Instant modified = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
      old = modified < cutoff;
    }
    if (n > policy_.maxArchives || old) ::unlink(path.c_str());
  }
}

// ---- Reading (caller's thread) ----

std::vector<ErrorJournal::FileInfo> ErrorJournal::journalFiles() {
  flush();
  std::vector<FileInfo> files;
  std::vector<std::string> names{std::string(currentFileName)};
  for (std::int64_t n = 1; n <= policy_.maxArchives; ++n) names.push_back(archiveName(n));
  for (const auto& name : names) {
    struct stat info {};
    if (::stat((directory_ / name).c_str(), &info) == 0) files.push_back({name, static_cast<std::int64_t>(info.st_size)});
  }
  return files;
}

std::vector<ErrorJournal::Record> ErrorJournal::read(std::size_t limit, std::optional<Instant> since,
                                                     std::optional<std::string> source, std::optional<Level> level,
                                                     std::optional<std::string> query) {
  limit = std::max<std::size_t>(limit, 1);
  std::optional<std::string> needle;
  if (query) needle = lowercased(Regex::repairedUTF8(*query));
  std::vector<Record> found;
  for (const auto& file : journalFiles()) {
    auto bytes = readJournalFile(directory_ / file.name);
    if (!bytes) continue;
    std::vector<std::string_view> lines;
    std::string_view rest(*bytes);
    while (!rest.empty()) {
      std::size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      if (!line.empty()) lines.push_back(line);
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      Record record;
      try {
        record = Record::fromJSON(JSONValue::parse(*it));
      } catch (...) {
        continue;
      }
      if (since) {
        auto stamp = parseTimestamp(record.ts);
        if (stamp && *stamp < *since) return found;
      }
      if (source && record.source != *source) continue;
      if (level && record.level != *level) continue;
      if (needle) {
        bool hit = lowercased(record.message).find(*needle) != std::string::npos ||
                   (record.category && lowercased(*record.category).find(*needle) != std::string::npos);
        if (!hit) continue;
      }
      found.push_back(std::move(record));
      if (found.size() >= limit) return found;
    }
  }
  return found;
}

}  // namespace tw
