#pragma once
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace tw {

// The move to the Trash could not be done; what() is the platform's description.
class TrashError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The user's Trash: the freedesktop Trash through GIO.
struct Trash {
  Trash() = delete;
  // Moves the item (a folder with its contents, or a file) to the Trash. The new place is not
  // reported by GIO, so the answer is empty. Throws TrashError.
  static std::optional<std::filesystem::path> moveToTrash(const std::filesystem::path& item);
};

}  // namespace tw
