#include "TWDomain/Gateway/ToolCall.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "TWCore/TWConfig.hpp"
#include "agent-protocol/AgentError.hpp"
#include "agent-protocol/UnicodeText.hpp"

namespace tw {

namespace {

AgentError requiredError(std::string_view key) { return AgentError::badInput(std::string(key) + " is required", key); }

// Reads a regular file of at most `limit` bytes. The open never blocks (a FIFO or a device named
// by an agent must not hang the call), and nothing but a regular file is read.
std::optional<std::string> readArgumentFile(const std::string& path, std::int64_t limit, bool* tooLarge) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (static_cast<std::int64_t>(bytes.size()) > limit) {
      ::close(fd);
      *tooLarge = true;
      return std::nullopt;
    }
  }
  ::close(fd);
  return bytes;
}

}  // namespace

std::optional<JSONValue> ToolArguments::value(std::string_view key) const {
  if (const JSONValue* found = raw[key]) return *found;
  return std::nullopt;
}

std::optional<std::string> ToolArguments::string(std::string_view key) const {
  const JSONValue* found = raw[key];
  if (!found || !found->stringPointer()) return std::nullopt;
  return trimmingWhitespaceAndNewlines(*found->stringPointer());
}

std::optional<std::string> ToolArguments::rawString(std::string_view key) const {
  const JSONValue* found = raw[key];
  if (!found) return std::nullopt;
  return found->stringValue();
}

std::string ToolArguments::requireString(std::string_view key) const {
  auto text = string(key);
  if (!text || text->empty()) throw requiredError(key);
  return *text;
}

std::string ToolArguments::requireRawString(std::string_view key) const {
  auto text = rawString(key);
  if (!text) throw requiredError(key);
  return *text;
}

bool ToolArguments::boolValue(std::string_view key, bool fallback) const {
  const JSONValue* found = raw[key];
  if (!found) return fallback;
  return found->boolValue().value_or(fallback);
}

std::optional<std::int64_t> ToolArguments::intValue(std::string_view key) const {
  const JSONValue* found = raw[key];
  if (!found) return std::nullopt;
  return found->intValue();
}

std::int64_t ToolArguments::intValue(std::string_view key, std::int64_t fallback) const {
  return intValue(key).value_or(fallback);
}

std::optional<double> ToolArguments::doubleValue(std::string_view key) const {
  const JSONValue* found = raw[key];
  if (!found) return std::nullopt;
  return found->doubleValue();
}

std::optional<JSONValue::Object> ToolArguments::object(std::string_view key) const {
  const JSONValue* found = raw[key];
  if (!found || !found->objectValue()) return std::nullopt;
  return *found->objectValue();
}

std::optional<std::vector<std::string>> ToolArguments::stringArray(std::string_view key) const {
  const JSONValue* found = raw[key];
  if (!found || !found->arrayValue()) return std::nullopt;
  std::vector<std::string> strings;
  for (const JSONValue& element : *found->arrayValue()) {
    if (const std::string* text = element.stringPointer()) strings.push_back(*text);
  }
  return strings;
}

std::optional<std::vector<JSONValue::Object>> ToolArguments::array(std::string_view key) const {
  const JSONValue* found = raw[key];
  if (!found || !found->arrayValue()) return std::nullopt;
  std::vector<JSONValue::Object> objects;
  for (const JSONValue& element : *found->arrayValue()) {
    if (const JSONValue::Object* entry = element.objectValue()) objects.push_back(*entry);
  }
  return objects;
}

bool ToolArguments::includes(std::string_view section) const {
  auto wanted = stringArray("include");
  if (!wanted || wanted->empty()) return true;
  return std::find(wanted->begin(), wanted->end(), section) != wanted->end();
}

std::optional<std::string> ToolArguments::textOrFile(std::string_view key) const {
  if (auto inline_ = rawString(key); inline_ && !trimmingWhitespaceAndNewlines(*inline_).empty()) return inline_;
  const std::string fileKey = std::string(key) + "File";
  auto named = rawString(fileKey);
  if (!named) return std::nullopt;
  const std::string path = trimmingWhitespaceAndNewlines(*named);
  if (path.empty()) return std::nullopt;

  bool tooLarge = false;
  auto bytes = readArgumentFile(path, maxArgumentFileBytes, &tooLarge);
  if (!bytes) {
    if (tooLarge) throw AgentError::badInput("cannot read " + path + ": larger than 1 MiB", fileKey);
    throw AgentError::badInput("cannot read " + path, fileKey);
  }
  std::string text = UnicodeText::repairedUTF8(*bytes);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::optional<std::string> CallNotes::appID() const {
  std::lock_guard lock(mutex_);
  return appID_;
}

void CallNotes::setAppID(std::optional<std::string> appID) {
  std::lock_guard lock(mutex_);
  appID_ = std::move(appID);
}

bool CallNotes::noMutation() const {
  std::lock_guard lock(mutex_);
  return noMutation_;
}

void CallNotes::markNoMutation() {
  std::lock_guard lock(mutex_);
  noMutation_ = true;
}

}  // namespace tw
