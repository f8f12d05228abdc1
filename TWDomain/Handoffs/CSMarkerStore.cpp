#include "TWDomain/Handoffs/CSMarkerStore.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/BoundedFileRead.hpp"
#include "TWCore/PathContainment.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/TWError.hpp"
#include "TWCore/TWLog.hpp"
#include "TWCore/TWPaths.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::pair<CSMarkerKind, std::string_view>, 5> kKindFolders{{
    {CSMarkerKind::reviewReply, "review-reply"},
    {CSMarkerKind::featureReply, "feature-reply"},
    {CSMarkerKind::reviewInbox, "review-inbox"},
    {CSMarkerKind::competitor, "competitor"},
    {CSMarkerKind::crashFix, "crash-fix"},
}};

TWLog::Logger markerLog() { return TWLog::logger("cs-marker"); }

// The marker's declared size when it is usable, else none.
std::optional<std::int64_t> markerDeclaredBytes(const JSONValue* value) {
  if (!value) return std::nullopt;
  switch (value->kind()) {
    case JSONValue::Kind::Int: {
      const std::int64_t number = *value->intValue();
      return number != 0 ? std::optional<std::int64_t>(number) : std::nullopt;
    }
    case JSONValue::Kind::Double: {
      const double number = *value->doubleValue();
      if (!std::isfinite(number) || number == 0) return std::nullopt;
      const double truncated = std::trunc(number);
      if (truncated < -9.2233720368547758e18 || truncated >= 9.2233720368547758e18) return std::nullopt;
      return static_cast<std::int64_t>(truncated);
    }
    case JSONValue::Kind::String: {
      std::string_view text = *value->stringPointer();
      if (text.empty()) return std::nullopt;
      if (text.front() == '+') text.remove_prefix(1);
      if (text.empty() || text.front() == '+') return std::nullopt;
      std::int64_t number = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
      if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
      return number;
    }
    default:
      return std::nullopt;
  }
}

std::optional<std::string> markerNonEmptyText(const JSONValue* value) {
  if (!value || !value->stringPointer() || value->stringPointer()->empty()) return std::nullopt;
  return *value->stringPointer();
}

std::string historyTrimmedLine(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::string_view toString(CSMarkerKind kind) {
  for (const auto& [value, name] : kKindFolders)
    if (value == kind) return name;
  return "review-reply";
}

std::optional<CSMarkerKind> csMarkerKindFromString(std::string_view text) {
  for (const auto& [value, name] : kKindFolders)
    if (name == text) return value;
  return std::nullopt;
}

fs::path CSMarkerStore::directory(CSMarkerKind kind) const {
  const fs::path candidate = projectRoot / std::string(TWPaths::projectStateFolderName) / "cs" / std::string(toString(kind));
  return PathContainment::resolve(projectRoot, candidate, "path escapes allowed root");
}

bool CSMarkerStore::isDone(CSMarkerKind kind) const {
  try {
    std::error_code error;
    return fs::exists(directory(kind) / "latest.done", error);
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<std::string> CSMarkerStore::readFile(CSMarkerKind kind, std::string_view name, std::size_t cap) const {
  try {
    return BoundedFileRead::read(directory(kind) / std::string(name), cap, false);
  } catch (const BoundedFileRead::Failure& failure) {
    if (failure.missing) return std::nullopt;
    throw;
  }
}

std::optional<CSMarker> CSMarkerStore::read(CSMarkerKind kind) const {
  fs::path folder;
  try {
    folder = directory(kind);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::error_code error;
  const fs::path donePath = folder / "latest.done";
  const fs::path markdownPath = folder / "latest.md";
  if (!fs::exists(donePath, error) || !fs::exists(markdownPath, error)) return std::nullopt;

  JSONValue done;
  try {
    done = JSONValue::parse(readFile(kind, "latest.done", maxDocumentBytes).value_or(""));
  } catch (const std::exception&) {
  }
  if (!done.objectValue()) {
    markerLog()->error("could not read cs marker at {}", donePath.string());
    return std::nullopt;
  }
  std::string markdown;
  try {
    // One byte past the cap tells an oversized result from one exactly at it.
    markdown = readFile(kind, "latest.md", maxMarkdownBytes + 1).value_or("");
  } catch (const BoundedFileRead::Failure& failure) {
    if (std::string_view(failure.what()).starts_with("larger than")) {
      markerLog()->error("cs markdown at {} exceeds {} bytes; ignoring", markdownPath.string(), maxMarkdownBytes);
    } else {
      markerLog()->error("could not read cs markdown at {}", markdownPath.string());
    }
    return std::nullopt;
  }
  if (markdown.size() > maxMarkdownBytes) {
    markerLog()->error("cs markdown at {} exceeds {} bytes; ignoring", markdownPath.string(), maxMarkdownBytes);
    return std::nullopt;
  }
  if (!Regex::isValidUTF8(markdown)) {
    markerLog()->error("could not read cs markdown at {}", markdownPath.string());
    return std::nullopt;
  }
  CSMarker marker;
  marker.writtenAt = markerNonEmptyText(done["writtenAt"]);
  marker.skill = markerNonEmptyText(done["skill"]);
  marker.bytes = markerDeclaredBytes(done["bytes"]).value_or(static_cast<std::int64_t>(markdown.size()));
  if (const JSONValue* metadata = done["metadata"]; metadata && metadata->objectValue())
    marker.metadata = *metadata->objectValue();
  marker.markdown = std::move(markdown);
  return marker;
}

void CSMarkerStore::clear(CSMarkerKind kind) const {
  const fs::path folder = directory(kind);
  const std::vector<std::string> names = kind == CSMarkerKind::reviewInbox
                                             ? std::vector<std::string>{"inbox.json", "latest.done"}
                                             : std::vector<std::string>{"input.txt", "input.json", "latest.md", "latest.done"};
  for (const auto& name : names) {
    const fs::path file = folder / name;
    std::error_code error;
    if (!fs::exists(fs::symlink_status(file, error))) continue;
    if (!fs::remove(file, error) && error) markerLog()->error("could not unlink {}: {}", file.string(), error.message());
  }
}

void CSMarkerStore::stageInput(CSMarkerKind kind, std::string_view text, const JSONValue::Object& input) const {
  const fs::path folder = directory(kind);
  fs::create_directories(folder);
  AtomicFile::writeString(text, folder / "input.txt");
  AtomicFile::write(JSONValue(input).encoded(), folder / "input.json");
}

void CSMarkerStore::stageInputJSON(CSMarkerKind kind, const JSONValue& input) const {
  const fs::path folder = directory(kind);
  fs::create_directories(folder);
  AtomicFile::write(input.encoded(true), folder / "input.json");
}

std::optional<JSONValue::Object> CSMarkerStore::readInputJSON(CSMarkerKind kind) const {
  try {
    const std::optional<std::string> bytes = readFile(kind, "input.json", maxDocumentBytes);
    if (!bytes) return std::nullopt;
    const JSONValue value = JSONValue::parse(*bytes);
    if (const auto* object = value.objectValue()) return *object;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::vector<JSONValue::Object> CSMarkerStore::history(CSMarkerKind kind, std::int64_t limit) const {
  std::vector<JSONValue::Object> records;
  if (limit <= 0) return records;
  std::string text;
  try {
    text = readFile(kind, "history.jsonl", maxDocumentBytes * 4).value_or("");
  } catch (const std::exception&) {
    return records;
  }
  std::size_t end = text.size();
  while (static_cast<std::int64_t>(records.size()) < limit) {
    const std::size_t start = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    const std::string line = historyTrimmedLine(std::string_view(text).substr(from, end - from));
    if (!line.empty()) {
      try {
        JSONValue value = JSONValue::parse(line);
        if (auto* object = value.mutableObject()) records.push_back(std::move(*object));
      } catch (const std::exception&) {
      }
    }
    if (start == std::string::npos) break;
    end = start;
  }
  return records;
}

void CSMarkerStore::appendHistory(CSMarkerKind kind, const JSONValue::Object& record) const {
  const fs::path folder = directory(kind);
  fs::create_directories(folder);
  const std::string line = JSONValue(record).encoded() + "\n";
  const fs::path file = folder / "history.jsonl";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) throw TWError::ioFailed(std::string("history append failed: ") + std::strerror(errno));
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw TWError::ioFailed(std::string("history append failed: ") + std::strerror(error));
    }
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

void CSMarkerStore::writeMarkdown(CSMarkerKind kind, std::string_view text) const {
  AtomicFile::writeString(text, directory(kind) / "latest.md");
}

void CSMarkerStore::writeDone(CSMarkerKind kind, const std::string& skill, const std::string& writtenAt,
                              const JSONValue::Object& metadata) const {
  const fs::path folder = directory(kind);
  std::error_code error;
  const auto size = fs::file_size(folder / "latest.md", error);
  const JSONValue done = JSONValue::object({{"writtenAt", writtenAt},
                                            {"skill", skill},
                                            {"kind", std::string(toString(kind))},
                                            {"bytes", error ? 0LL : static_cast<long long>(size)},
                                            {"metadata", JSONValue(metadata)}});
  AtomicFile::write(done.encoded(), folder / "latest.done");
}

}  // namespace tw
