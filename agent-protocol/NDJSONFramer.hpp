#pragma once
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Cuts the byte stream of one agent connection into lines (frames) and bounds how much an
// unfinished line may hold. Knows nothing of JSON.
class NDJSONFramer {
 public:
  static constexpr std::int64_t defaultMaxFrameBytes = 8388608;

  // The one framing failure: a line (or an unfinished line) longer than the limit. It ends the
  // stream; callers close the connection.
  struct FrameError : std::exception {
    enum class Kind { frameTooLarge };
    FrameError(std::int64_t bytes, std::int64_t limit);
    Kind kind = Kind::frameTooLarge;
    std::int64_t bytes = 0;
    std::int64_t limit = 0;
    const char* what() const noexcept override { return message_.c_str(); }
    bool operator==(const FrameError& other) const {
      return bytes == other.bytes && limit == other.limit;
    }

   private:
    std::string message_;
  };

  explicit NDJSONFramer(std::int64_t maxFrameBytes = defaultMaxFrameBytes)
      : maxFrameBytes_(maxFrameBytes) {}

  // The frames completed by this chunk, in stream order. Throws FrameError.
  std::vector<std::string> push(std::string_view chunk);

  // The message bytes followed by one line feed.
  static std::string encode(std::string_view message);

  std::int64_t maxFrameBytes() const { return maxFrameBytes_; }
  const std::string& buffer() const { return buffer_; }
  std::int64_t scanned() const { return scanned_; }

 private:
  std::int64_t maxFrameBytes_;
  std::string buffer_;
  std::int64_t scanned_ = 0;
};

}  // namespace tw
