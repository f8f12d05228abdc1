#include "agent-protocol/NDJSONFramer.hpp"

#include <cstring>

namespace tw {

NDJSONFramer::FrameError::FrameError(std::int64_t bytes, std::int64_t limit)
    : bytes(bytes), limit(limit),
      message_("frame too large: " + std::to_string(bytes) + " bytes (limit " +
               std::to_string(limit) + ")") {}

std::vector<std::string> NDJSONFramer::push(std::string_view chunk) {
  buffer_.append(chunk.data(), chunk.size());
  std::vector<std::string> frames;
  const char* base = buffer_.data();
  const std::size_t size = buffer_.size();
  std::size_t search = static_cast<std::size_t>(scanned_);
  std::size_t lineStart = 0;
  while (search < size) {
    const void* found = std::memchr(base + search, '\n', size - search);
    if (found == nullptr) break;
    std::size_t end = static_cast<const char*>(found) - base;
    std::size_t length = end - lineStart;
    if (length > 0 && base[end - 1] == '\r') --length;
    if (static_cast<std::int64_t>(length) > maxFrameBytes_) {
      throw FrameError(static_cast<std::int64_t>(length), maxFrameBytes_);
    }
    if (length > 0) frames.emplace_back(base + lineStart, length);
    lineStart = end + 1;
    search = end + 1;
  }
  if (lineStart > 0) buffer_ = std::string(buffer_, lineStart);
  scanned_ = static_cast<std::int64_t>(buffer_.size());
  if (scanned_ > maxFrameBytes_) throw FrameError(scanned_, maxFrameBytes_);
  return frames;
}

std::string NDJSONFramer::encode(std::string_view message) {
  std::string out;
  out.reserve(message.size() + 1);
  out.append(message.data(), message.size());
  out.push_back('\n');
  return out;
}

}  // namespace tw
