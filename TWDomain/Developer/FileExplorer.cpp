#include "TWDomain/Developer/FileExplorer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/coll.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <unordered_set>

#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/TWError.hpp"
#include "TWDomain/Developer/GitText.hpp"
#include "TWDomain/Developer/GitWorkbench.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

Instant instantOf(const timespec& time) {
  auto since = std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
  return Instant(std::chrono::duration_cast<Instant::duration>(since));
}

// Names compared as a file manager does: case-insensitive, digits by numeric value.
class NameOrder {
 public:
  NameOrder() {
    UErrorCode status = U_ZERO_ERROR;
    // The POSIX locale's tailoring orders by code point (capitals first); the root order is the
    // file manager's.
    auto locale = icu::Locale::getDefault();
    if (std::string_view(locale.getName()) == "en_US_POSIX" || std::string_view(locale.getLanguage()).empty()) {
      locale = icu::Locale::getRoot();
    }
    collator_.reset(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !collator_) {
      collator_.reset();
      return;
    }
    collator_->setStrength(icu::Collator::SECONDARY);
    collator_->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  }
  bool less(const std::string& a, const std::string& b) const {
    if (!collator_) return a < b;
    UErrorCode status = U_ZERO_ERROR;
    auto order = collator_->compareUTF8(a, b, status);
    if (U_FAILURE(status)) return a < b;
    return order == UCOL_LESS;
  }

 private:
  std::unique_ptr<icu::Collator> collator_;
};

// Opens a regular file for reading without blocking on a FIFO or a device; -1 otherwise.
int openRegularFile(const std::string& path, struct stat& info) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Up to `limit` bytes; false when a read failed.
bool readUpTo(int fd, std::size_t limit, std::string& bytes) {
  bytes.resize(limit);
  std::size_t filled = 0;
  while (filled < limit) {
    ssize_t n = ::read(fd, bytes.data() + filled, limit - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      bytes.clear();
      return false;
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  return true;
}

bool looksBinary(std::string_view bytes) {
  return bytes.substr(0, FileExplorer::binarySniffBytes).find('\0') != std::string_view::npos;
}

std::vector<std::string> zeroSeparated(std::string_view output) {
  std::vector<std::string> pieces;
  for (auto piece : gittext::splitDroppingEmpty(output, std::string_view("\0", 1))) pieces.emplace_back(piece);
  return pieces;
}

// A capped listing may end inside a path: that last piece is not a path.
std::string_view completeRecords(const GitStatusReader::Run& run) {
  std::string_view output = run.stdoutText;
  if (run.outputCapped) output = output.substr(0, output.rfind('\0') == std::string_view::npos ? 0 : output.rfind('\0'));
  return output;
}

std::string matchText(std::string_view line) {
  auto text = gittext::trimBlanks(line);
  std::size_t offset = 0;
  std::size_t counted = 0;
  while (offset < text.size()) {
    if ((static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80) {
      if (counted == FileExplorer::matchTextCharacters) break;
      ++counted;
    }
    ++offset;
  }
  return std::string(text.substr(0, offset));
}

bool isPlainASCII(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The text in a form where a case-insensitive search is a plain byte search.
std::string caseFolded(std::string_view text) {
  if (isPlainASCII(text)) {
    std::string lower(text);
    for (auto& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return lower;
  }
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::string folded;
  unicode.foldCase().toUTF8String(folded);
  return folded;
}

}  // namespace

std::vector<FileExplorer::Entry> FileExplorer::listDirectory(const std::string& folder, std::string* unreadableReason) {
  if (unreadableReason) unreadableReason->clear();
  std::vector<Entry> entries;
  std::error_code error;
  fs::directory_iterator items(folder, error);
  for (; !error && items != fs::directory_iterator(); items.increment(error)) {
    const auto& item = *items;
    const auto name = item.path().filename().string();
    if (isSkippedName(name)) continue;
    Entry entry{name, item.path().string(), false, false, 0, std::nullopt};
    struct stat info {};
    if (::lstat(entry.path.c_str(), &info) == 0) {
      entry.isSymlink = S_ISLNK(info.st_mode);
      entry.isDirectory = S_ISDIR(info.st_mode);
      entry.size = entry.isDirectory ? 0 : static_cast<std::int64_t>(info.st_size);
      entry.modified = instantOf(info.st_mtim);
    }
    entries.push_back(std::move(entry));
  }
  // Listed on a worker, where a throw would end the program: an unreadable folder is empty.
  if (error) {
    entries.clear();
    if (unreadableReason) *unreadableReason = error.message();
    return entries;
  }
  static const NameOrder order;
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.isDirectory != b.isDirectory) return a.isDirectory;
    return order.less(a.name, b.name);
  });
  return entries;
}

std::optional<FileExplorer::Preview> FileExplorer::preview(const std::string& file) {
  struct stat info {};
  int fd = openRegularFile(file, info);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  readUpTo(fd, previewByteLimit + 1, bytes);
  ::close(fd);
  Preview preview;
  preview.byteSize = static_cast<std::int64_t>(info.st_size);
  if (looksBinary(bytes)) {
    preview.isBinary = true;
    return preview;
  }
  preview.truncated = bytes.size() > previewByteLimit;
  if (preview.truncated) bytes.resize(previewByteLimit);
  auto text = Regex::repairedUTF8(bytes);
  if (preview.truncated) {
    if (auto lineFeed = text.rfind('\n'); lineFeed != std::string::npos) {
      text.resize(lineFeed > 0 && text[lineFeed - 1] == '\r' ? lineFeed - 1 : lineFeed);
    }
  }
  preview.text = std::move(text);
  return preview;
}

void FileExplorer::createFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    ::close(fd);
    return;
  }
  const int error = errno;
  const auto name = fs::path(path).filename().string();
  if (error == EEXIST) throw TWError::ioFailed(name + TW_L(" already exists", "file creation failed"));
  throw TWError::ioFailed(TW_L("could not create ", "file creation failed") + name + ": " + std::strerror(error));
}

std::vector<std::string> FileExplorer::allFiles(const std::optional<std::string>& repoRoot, const std::string& projectRoot) {
  if (!repoRoot) return walkFiles(projectRoot);
  auto listed = GitWorkbench::runGit(*repoRoot, {"ls-files", "--cached", "--others", "--exclude-standard", "-z"},
                                     GitWorkbench::localLimit, listingByteCap);
  if (listed.rc != 0 && !listed.outputCapped) return walkFiles(projectRoot);
  auto deleted = GitWorkbench::runGit(*repoRoot, {"ls-files", "--deleted", "-z"}, GitWorkbench::localLimit, listingByteCap);
  std::unordered_set<std::string> seen;
  if (deleted.rc == 0 || deleted.outputCapped) {
    for (auto& path : zeroSeparated(completeRecords(deleted))) seen.insert(std::move(path));
  }
  std::vector<std::string> files;
  for (auto& path : zeroSeparated(completeRecords(listed))) {
    if (seen.insert(path).second) files.push_back(std::move(path));
  }
  return files;
}

std::vector<std::string> FileExplorer::walkFiles(const std::string& root) {
  std::vector<std::string> files;
  std::error_code error;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (isSkippedName(it->path().filename().string())) {
      it.disable_recursion_pending();
      continue;
    }
    std::error_code statusError;
    auto status = it->symlink_status(statusError);
    if (statusError || !fs::is_regular_file(status)) continue;
    files.push_back(it->path().lexically_relative(root).generic_string());
    if (files.size() >= walkFileLimit) break;
  }
  return files;
}

std::set<std::string> FileExplorer::ignoredPaths(const std::string& repoRoot, const std::vector<std::string>& paths) {
  std::set<std::string> ignored;
  for (std::size_t start = 0; start < paths.size(); start += ignoreBatchSize) {
    const auto end = std::min(paths.size(), start + ignoreBatchSize);
    std::vector<std::string> arguments{"-c", "core.quotepath=off", "check-ignore", "--"};
    arguments.insert(arguments.end(), paths.begin() + static_cast<std::ptrdiff_t>(start),
                     paths.begin() + static_cast<std::ptrdiff_t>(end));
    auto run = GitWorkbench::runGit(repoRoot, arguments, GitWorkbench::localLimit);
    if (run.rc != 0) continue;
    std::map<std::string, std::string> byQuoted;
    for (auto i = start; i < end; ++i) byQuoted.emplace(gitQuoted(paths[i]), paths[i]);
    for (auto line : gittext::lines(run.stdoutText)) {
      auto found = byQuoted.find(std::string(line));
      ignored.insert(found != byQuoted.end() ? found->second : std::string(line));
    }
  }
  return ignored;
}

bool FileExplorer::needsGitQuoting(std::string_view path) {
  return std::any_of(path.begin(), path.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 32 || byte == '"' || byte == '\\' || byte == 127;
  });
}

std::string FileExplorer::gitQuoted(std::string_view path) {
  if (!needsGitQuoting(path)) return std::string(path);
  static constexpr std::string_view kEscapeLetters = "abtnvfr";
  std::string quoted = "\"";
  for (char c : path) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 7 && byte <= 13) {
      quoted += '\\';
      quoted += kEscapeLetters[byte - 7];
    } else if (byte == '"' || byte == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 32 || byte == 127) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", byte);
      quoted += octal;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::vector<std::string_view> FileExplorer::splitLines(std::string_view text, bool keepEmpty) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    auto line = text.substr(start, end - start);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (keepEmpty || !line.empty()) lines.push_back(line);
    if (last) break;
    start = end + 1;
  }
  return lines;
}

FileExplorer::ContentSearchOutcome FileExplorer::searchContents(const std::string& folder, bool inRepository,
                                                                const std::string& query) {
  if (query.empty()) return {};
  if (!inRepository) return scanContents(folder, query);
  auto run = GitWorkbench::runGit(folder,
                                  {"-c", "core.quotepath=off", "grep", "-I", "-n", "-i", "-F", "-z", "--untracked",
                                   "--no-color", "-e", query, "--", "."},
                                  GitWorkbench::localLimit, listingByteCap);
  if (run.outputCapped) {
    auto outcome = parseGrepOutput(run.stdoutText.substr(0, run.stdoutText.rfind('\n') + 1));
    outcome.truncated = true;
    return outcome;
  }
  if (run.rc == 0) return parseGrepOutput(run.stdoutText);
  if (run.rc == 1) return {};
  return scanContents(folder, query);
}

FileExplorer::ContentSearchOutcome FileExplorer::parseGrepOutput(std::string_view output) {
  ContentSearchOutcome outcome;
  for (auto line : splitLines(output, false)) {
    if (outcome.matches.size() >= contentMatchLimit) {
      outcome.truncated = true;
      return outcome;
    }
    auto firstZero = line.find('\0');
    if (firstZero == std::string_view::npos) continue;
    auto secondZero = line.find('\0', firstZero + 1);
    if (secondZero == std::string_view::npos) continue;
    auto number = line.substr(firstZero + 1, secondZero - firstZero - 1);
    int lineNumber = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), lineNumber);
    if (number.empty() || error != std::errc() || end != number.data() + number.size()) continue;
    outcome.matches.push_back({std::string(line.substr(0, firstZero)), lineNumber, matchText(line.substr(secondZero + 1))});
  }
  return outcome;
}

FileExplorer::ContentSearchOutcome FileExplorer::scanContents(const std::string& folder, const std::string& query) {
  ContentSearchOutcome outcome;
  auto files = walkFiles(folder);
  outcome.truncated = files.size() > scanFileLimit;
  if (files.size() > scanFileLimit) files.resize(scanFileLimit);
  const auto foldedQuery = caseFolded(query);
  std::string bytes;
  for (const auto& relative : files) {
    if (outcome.matches.size() >= contentMatchLimit) {
      outcome.truncated = true;
      return outcome;
    }
    struct stat info {};
    int fd = openRegularFile(folder + "/" + relative, info);
    if (fd < 0) continue;
    const bool read = readUpTo(fd, scanByteLimit, bytes);
    ::close(fd);
    if (!read || looksBinary(bytes)) continue;
    auto text = Regex::repairedUTF8(bytes);
    if (caseFolded(text).find(foldedQuery) == std::string::npos) continue;
    int number = 0;
    for (auto line : splitLines(text, true)) {
      ++number;
      if (caseFolded(line).find(foldedQuery) == std::string::npos) continue;
      outcome.matches.push_back({relative, number, matchText(line)});
      if (outcome.matches.size() >= contentMatchLimit) {
        outcome.truncated = true;
        return outcome;
      }
    }
  }
  return outcome;
}

}  // namespace tw
