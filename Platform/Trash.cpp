#include "Platform/Trash.hpp"

#include <gio/gio.h>

#include <string>

namespace tw {

std::optional<std::filesystem::path> Trash::moveToTrash(const std::filesystem::path& item) {
  GFile* file = g_file_new_for_path(item.c_str());
  GError* error = nullptr;
  const gboolean moved = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (!moved) {
    std::string message = error && error->message ? error->message : "the item could not be moved to the Trash";
    if (error) g_error_free(error);
    throw TrashError(message);
  }
  return std::nullopt;
}

}  // namespace tw
