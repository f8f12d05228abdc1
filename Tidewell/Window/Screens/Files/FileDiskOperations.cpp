#include "Tidewell/Window/Screens/Files/FileDiskOperations.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "Platform/Trash.hpp"
#include "TWCore/BoundedFileRead.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWError.hpp"
#include "Tidewell/Window/Screens/Files/FilesText.hpp"

namespace tw {

using namespace FilesText;

namespace fs = std::filesystem;

namespace {

std::optional<std::string> resolved(const std::string& path) {
  std::error_code error;
  auto canonical = fs::canonical(path, error);
  if (error) return std::nullopt;
  return canonical.string();
}

[[noreturn]] void throwSystem(int error) { throw TWError::ioFailed(std::strerror(error)); }

void requireInside(const std::string& path, const std::string& rootPath) {
  if (!FileDiskOperations::isInsideProject(path, rootPath)) {
    throw TWError::ioFailed(lastComponent(path) + TW_L(" is outside the project folder", "Files tab error"));
  }
}

}  // namespace

bool FileDiskOperations::isInsideProject(const std::string& path, const std::string& rootPath) {
  if (path.empty() || path.front() != '/') return false;
  const auto name = lastComponent(path);
  if (name == "." || name == "..") return false;
  const auto root = resolved(rootPath);
  // A folder that does not exist yet holds no link: its nearest existing ancestor decides, and
  // the operation itself then fails with the system's text.
  auto folder = resolved(parentFolder(path));
  for (auto above = parentFolder(path); !folder && above != "/" && above != ".";) {
    above = parentFolder(above);
    folder = resolved(above);
  }
  if (!root || !folder) return false;
  return *folder == *root || folder->starts_with(*root == "/" ? *root : *root + "/");
}

bool FileDiskOperations::isAcceptableName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

void FileDiskOperations::createFile(const std::string& path, const std::string& rootPath) {
  requireInside(path, rootPath);
  FileExplorer::createFile(path);
}

void FileDiskOperations::createFolder(const std::string& path, const std::string& name, const std::string& rootPath) {
  requireInside(path, rootPath);
  if (::mkdir(path.c_str(), 0777) == 0) return;
  const int error = errno;
  if (error == EEXIST) throw TWError::ioFailed(name + TW_L(" already exists", "Files tab error"));
  throwSystem(error);
}

void FileDiskOperations::moveItem(const std::string& from, const std::string& to, const std::string& name,
                                  const std::string& rootPath) {
  requireInside(from, rootPath);
  requireInside(to, rootPath);
  // Skipping the check is safe only when both names are the very same item (a letter-case
  // rename on a file system that ignores case); anything else is never replaced.
  struct stat source {};
  struct stat target {};
  if (::lstat(from.c_str(), &source) != 0) throwSystem(errno);
  if (::lstat(to.c_str(), &target) == 0 && source.st_dev == target.st_dev && source.st_ino == target.st_ino) {
    if (::rename(from.c_str(), to.c_str()) != 0) throwSystem(errno);
    return;
  }
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  const int error = errno;
  if (error == EEXIST) throw TWError::ioFailed(name + TW_L(" already exists", "Files tab error"));
  throwSystem(error);
}

void FileDiskOperations::trashItem(const std::string& path, const std::string& rootPath) {
  requireInside(path, rootPath);
  try {
    Trash::moveToTrash(path);
  } catch (const TrashError& error) {
    throw TWError::ioFailed(error.what());
  }
}

std::optional<FileExplorer::Preview> FileDiskOperations::preview(const std::string& path, const std::string& rootPath) {
  if (!isInsideProject(path, rootPath)) return std::nullopt;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileExplorer::preview(path);
}

std::optional<std::string> FileDiskOperations::readImageData(const std::string& path, const std::string& rootPath) {
  if (!isInsideProject(path, rootPath)) return std::nullopt;
  try {
    return BoundedFileRead::read(path, imageByteLimit, false);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::int64_t> FileDiskOperations::modificationStamp(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

}  // namespace tw
