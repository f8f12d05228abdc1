#pragma once
#include <cstddef>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tw {

// Where the agent socket lives and whether a path can hold one.
struct SocketPath {
  // A Unix socket address holds 104 bytes of path including the final zero byte on every
  // platform we build for.
  static constexpr std::size_t maxBytes = 103;
  static const std::string& environmentKey();

  class PathError : public std::exception {
   public:
    enum class Kind { tooLong, notAbsolute };
    static PathError tooLong(std::size_t bytes);
    static PathError notAbsolute();
    Kind kind() const { return kind_; }
    std::size_t bytes() const { return bytes_; }
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    bool operator==(const PathError& other) const { return kind_ == other.kind_ && bytes_ == other.bytes_; }

   private:
    PathError(Kind kind, std::size_t bytes);
    Kind kind_;
    std::size_t bytes_;
    std::string message_;
  };

  // The path unchanged when usable; throws PathError.
  static std::string validate(const std::string& path);
  // TW_SOCKET when set and not empty, else run/agent.sock under the data root. Not validated.
  static std::string defaultPath(const std::map<std::string, std::string>& environment,
                                 const std::filesystem::path& root);
  // Why the file at `path` must not be trusted as our application's socket: it is a symbolic
  // link, not a socket, or owned by another user. Empty when it is a socket of ours. A missing
  // file is reported through `exists`.
  static std::optional<std::string> trustProblem(const std::string& path, bool* exists = nullptr);
};

}  // namespace tw
