#include "TWExecution/LineFramer.hpp"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <cstring>
#include <memory>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "TWExecution/TerminalCapture.hpp"

namespace tw {

namespace {

// Where each user-perceived character of the text begins, in UTF-16 units, plus the end.
std::vector<int32_t> characterStarts(const icu::UnicodeString& text) {
  std::vector<int32_t> starts;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !breaks) {
    for (int32_t index = 0; index < text.length(); index = text.moveIndex32(index, 1)) starts.push_back(index);
    starts.push_back(text.length());
    return starts;
  }
  breaks->setText(text);
  for (int32_t boundary = breaks->first(); boundary != icu::BreakIterator::DONE; boundary = breaks->next())
    starts.push_back(boundary);
  return starts;
}

bool isPlainASCIIText(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80 || c == '\r') return false;
  return true;
}

std::string elisionMarker(std::size_t omitted) {
  return localizedFormat("… %lld characters not shown …", {static_cast<long long>(omitted)});
}

std::string joinElided(std::string head, std::size_t omitted, std::string_view tail) {
  head += '\n';
  head += elisionMarker(omitted);
  head += '\n';
  head += tail;
  return head;
}

}  // namespace

std::size_t LineFramer::feed(std::string_view chunk, const std::function<void(std::string_view)>& onLine) {
  std::size_t dropped = 0;
  std::size_t position = 0;
  while (position < chunk.size()) {
    const void* found = std::memchr(chunk.data() + position, '\n', chunk.size() - position);
    if (!found) {
      if (!discarding) partial.append(chunk.substr(position));
      break;
    }
    auto newline = static_cast<std::size_t>(static_cast<const char*>(found) - chunk.data());
    std::string_view segment = chunk.substr(position, newline - position);
    position = newline + 1;
    if (discarding) {
      discarding = false;
      continue;
    }
    std::string joined;
    std::string_view line = segment;
    if (!partial.empty()) {
      joined = std::move(partial);
      partial.clear();
      joined.append(segment);
      line = joined;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > maxLineBytes)
      ++dropped;
    else if (!line.empty())
      onLine(line);
  }
  if (partial.size() > maxLineBytes) {
    partial.clear();
    partial.shrink_to_fit();
    discarding = true;
    ++dropped;
  }
  return dropped;
}

std::string jsonLine(const JSONValue& value) {
  try {
    return value.encoded() + "\n";
  } catch (const std::exception&) {
    return "{}\n";
  }
}

std::string elide(std::string_view text, std::size_t limit) {
  std::size_t headCount = 3 * limit / 4;
  std::size_t tailCount = limit / 4;
  if (isPlainASCIIText(text)) {
    if (text.size() <= limit) return std::string(text);
    std::size_t omitted = text.size() - headCount - tailCount;
    return joinElided(std::string(text.substr(0, headCount)), omitted, text.substr(text.size() - tailCount));
  }
  if (text.size() <= limit) return std::string(text);  // never more characters than bytes
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  auto starts = characterStarts(unicode);
  std::size_t count = starts.size() - 1;
  if (count <= limit) return std::string(text);
  std::string head, tail;
  unicode.tempSubString(0, starts[headCount]).toUTF8String(head);
  unicode.tempSubStringBetween(starts[count - tailCount], starts[count]).toUTF8String(tail);
  return joinElided(std::move(head), count - headCount - tailCount, tail);
}

std::optional<std::string> elidedJSON(const JSONValue& value, std::size_t limit) {
  try {
    return elide(value.encoded(true), limit);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string elidedFirstLine(std::string_view text, std::size_t limit) {
  auto newline = text.find('\n');
  return elide(newline == std::string_view::npos ? text : text.substr(0, newline), limit);
}

std::string stripTerminalEscapes(std::string_view text) {
  if (text.find('\x1b') == std::string_view::npos) return std::string(text);
  return TerminalCapture::stripANSI(text);
}

std::string errorMessage(std::string_view jsonText) {
  if (jsonText.empty() || jsonText.front() != '{') return std::string(jsonText);
  try {
    JSONValue parsed = JSONValue::parse(jsonText);
    if (const auto* error = parsed["error"])
      if (const auto* message = (*error)["message"])
        if (auto text = message->stringValue()) return *text;
    if (const auto* message = parsed["message"])
      if (auto text = message->stringValue()) return *text;
  } catch (const std::exception&) {
  }
  return std::string(jsonText);
}

std::string relativePath(std::string_view path, const std::optional<std::string>& folder) {
  if (!folder || folder->empty()) return std::string(path);
  std::string prefix = *folder;
  if (prefix.back() != '/') prefix += '/';
  if (path.substr(0, prefix.size()) == prefix) return std::string(path.substr(prefix.size()));
  return std::string(path);
}

void appendCommandOutput(std::string_view delta, AgentToolCall& tool) {
  std::string combined = tool.output.value_or("");
  combined.append(delta);
  tool.output = elide(stripTerminalEscapes(combined), 24000);
}

}  // namespace tw
