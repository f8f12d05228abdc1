#pragma once
// The Files tab's blocking disk steps, run on workers. Every path a person or the tree hands in is
// first checked to lie inside the project folder, links resolved, so that no name or link leads
// an operation outside it. Failures throw TWError::ioFailed with the text the toast shows.
#include <cstddef>
#include <optional>
#include <string>

#include "TWDomain/Developer/FileExplorer.hpp"

namespace tw {

struct FileDiskOperations {
  FileDiskOperations() = delete;

  // Image files are read whole up to this size; larger ones show as unreadable.
  static constexpr std::size_t imageByteLimit = 64 * 1024 * 1024;

  // Whether `path`'s folder, with every link resolved, is the project folder or lies inside it;
  // the last component itself is not followed.
  static bool isInsideProject(const std::string& path, const std::string& rootPath);
  // A name a person may give: not empty, no "/", not "." or "..", no NUL or control characters.
  static bool isAcceptableName(const std::string& name);

  static void createFile(const std::string& path, const std::string& rootPath);
  // Creates exactly one folder; "<name> already exists" when anything is at the path.
  static void createFolder(const std::string& path, const std::string& name, const std::string& rootPath);
  // Never replaces another item; a change of letter case of the same item is carried out.
  static void moveItem(const std::string& from, const std::string& to, const std::string& name,
                       const std::string& rootPath);
  // The freedesktop Trash; never deletes plainly.
  static void trashItem(const std::string& path, const std::string& rootPath);

  // The preview's read: regular files only, a final link never followed, capped.
  static std::optional<FileExplorer::Preview> preview(const std::string& path, const std::string& rootPath);
  // An image file's bytes under the same rules; none when it cannot be read.
  static std::optional<std::string> readImageData(const std::string& path, const std::string& rootPath);
  // The modification time of the item itself (not a link's target); none when unreadable.
  static std::optional<std::int64_t> modificationStamp(const std::string& path);
};

}  // namespace tw
