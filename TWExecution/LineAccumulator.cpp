#include "TWExecution/LineAccumulator.hpp"

#include <cstring>
#include <vector>

#include "TWCore/Regex.hpp"

namespace tw {

namespace {

bool isContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool LineAccumulator::finishLine(std::string_view bytes, bool stripCarriageReturn, std::string& out) {
  out = Regex::repairedUTF8(bytes);
  if (stripCarriageReturn && !out.empty() && out.back() == '\r') out.pop_back();
  if (!redact_) return true;
  auto redacted = redactor_.redactLine(out);
  if (!redacted) return false;
  out = std::move(*redacted);
  return true;
}

void LineAccumulator::append(std::string_view bytes) {
  std::vector<ProcessRunner::Line> lines;
  {
    std::lock_guard lock(lock_);
    std::size_t searchFrom = buffer_.size();
    buffer_.append(bytes);
    std::size_t lineStart = 0;
    std::string text;
    for (;;) {
      std::size_t feed = buffer_.find('\n', searchFrom);
      if (feed == std::string::npos) break;
      if (finishLine(std::string_view(buffer_).substr(lineStart, feed - lineStart), true, text))
        lines.push_back({stream_, std::move(text)});
      lineStart = feed + 1;
      searchFrom = lineStart;
    }
    // An endless line is handed on in pieces, each cut before a character's continuation bytes.
    while (buffer_.size() - lineStart > maxPendingBytes) {
      std::size_t cut = lineStart + maxPendingBytes;
      std::size_t back = cut;
      for (int step = 0; step < 3 && back > lineStart && isContinuationByte(static_cast<unsigned char>(buffer_[back]));
           ++step)
        --back;
      if (back > lineStart && !isContinuationByte(static_cast<unsigned char>(buffer_[back]))) cut = back;
      if (finishLine(std::string_view(buffer_).substr(lineStart, cut - lineStart), false, text))
        lines.push_back({stream_, std::move(text)});
      lineStart = cut;
    }
    buffer_.erase(0, lineStart);
  }
  for (const auto& line : lines) emit_(line);
}

void LineAccumulator::flush() {
  ProcessRunner::Line line{stream_, {}};
  {
    std::lock_guard lock(lock_);
    if (buffer_.empty()) return;
    std::string pending;
    pending.swap(buffer_);
    if (!finishLine(pending, false, line.text)) return;
  }
  emit_(line);
}

}  // namespace tw
