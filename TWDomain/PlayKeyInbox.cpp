#include "TWDomain/PlayKeyInbox.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWDomain/DomainText.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

struct FileDescriptor {
  int fd = -1;
  explicit FileDescriptor(int value) : fd(value) {}
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
};

[[noreturn]] void fail(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

// Newest first by modification time; an unreadable time counts as infinitely old. Ties keep the
// listing order.
std::vector<fs::path> candidates(const fs::path& folder, bool caseInsensitiveJSON) {
  std::vector<std::pair<fs::path, std::optional<struct timespec>>> found;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return {};
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::string tested = caseInsensitiveJSON ? DomainText::asciiLowercased(name) : name;
    if (!DomainText::endsWith(tested, ".json")) continue;
    struct stat info {};
    std::optional<struct timespec> mtime;
    if (::stat(it->path().c_str(), &info) == 0) mtime = info.st_mtim;
    found.emplace_back(it->path(), mtime);
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    if (!a.second) return false;
    if (!b.second) return true;
    if (a.second->tv_sec != b.second->tv_sec) return a.second->tv_sec > b.second->tv_sec;
    return a.second->tv_nsec > b.second->tv_nsec;
  });
  std::vector<fs::path> out;
  for (auto& [path, time] : found) out.push_back(std::move(path));
  return out;
}

void makePrivateFolders(const fs::path& folder) {
  fs::path partial;
  for (const auto& component : folder) {
    partial /= component;
    if (partial.empty() || partial == partial.root_path()) continue;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) fail(errno, "could not create " + partial.string());
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) fail(ENOTDIR, "not a folder: " + folder.string());
}

enum class Placed { done, taken, unsupported, crossDevice };

Placed renameNoReplace(const fs::path& source, const fs::path& destination) {
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) return Placed::done;
  if (errno == EEXIST) return Placed::taken;
  if (errno == EXDEV) return Placed::crossDevice;
  if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) return Placed::unsupported;
  fail(errno, "could not move " + source.string());
}

// Where the file system cannot rename without replacing: a hard link never replaces.
Placed linkThenUnlink(const fs::path& source, const fs::path& destination) {
  if (::link(source.c_str(), destination.c_str()) != 0) {
    if (errno == EEXIST) return Placed::taken;
    if (errno == EXDEV) return Placed::crossDevice;
    fail(errno, "could not move " + source.string());
  }
  if (::unlink(source.c_str()) != 0) {
    int error = errno;
    ::unlink(destination.c_str());
    fail(error, "could not move " + source.string());
  }
  return Placed::done;
}

// Across file systems: a new file created exclusively, filled from the open source, then the
// source removed.
Placed copyThenUnlink(int sourceFD, const fs::path& source, const fs::path& destination) {
  int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    if (errno == EEXIST) return Placed::taken;
    fail(errno, "could not create " + destination.string());
  }
  FileDescriptor target(out);
  auto abandon = [&](int error) {
    ::unlink(destination.c_str());
    fail(error, "could not copy " + source.string());
  };
  if (::fchmod(out, 0600) != 0) abandon(errno);
  if (::lseek(sourceFD, 0, SEEK_SET) < 0) abandon(errno);
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(sourceFD, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      abandon(errno);
    }
    if (got == 0) break;
    for (ssize_t written = 0; written < got;) {
      ssize_t n = ::write(out, buffer + written, static_cast<size_t>(got - written));
      if (n < 0) {
        if (errno == EINTR) continue;
        abandon(errno);
      }
      written += n;
    }
  }
  if (::fsync(out) != 0) abandon(errno);
  if (::unlink(source.c_str()) != 0) abandon(errno);
  return Placed::done;
}

}  // namespace

std::optional<std::string> PlayKeyInbox::readKey(const fs::path& file) {
  int raw = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (raw < 0) return std::nullopt;
  FileDescriptor fd(raw);
  struct stat info {};
  if (::fstat(fd.fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (static_cast<std::size_t>(info.st_size) > maxKeyFileBytes) return std::nullopt;
  std::string bytes;
  char buffer[16384];
  while (bytes.size() <= maxKeyFileBytes) {
    ssize_t got = ::read(fd.fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  if (bytes.size() > maxKeyFileBytes) return std::nullopt;
  try {
    JSONValue json = JSONValue::parse(bytes);
    if (!json.objectValue()) return std::nullopt;
    const JSONValue* type = json["type"];
    if (!type || type->stringValue() != std::optional<std::string>("service_account")) return std::nullopt;
    const JSONValue* email = json["client_email"];
    if (!email) return std::nullopt;
    return email->stringValue();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<PlayKeyInbox::Waiting> PlayKeyInbox::scan(const TWPaths& paths, const std::optional<std::string>& excluding) {
  std::optional<std::string> excluded;
  if (excluding) excluded = TWConfig::expandingTilde(*excluding);
  for (const fs::path& candidate : candidates(paths.googlePlayKeysDirectory(), false)) {
    if (excluded && candidate.string() == *excluded) continue;
    if (auto email = readKey(candidate)) return Waiting{candidate.string(), *email};
  }
  return std::nullopt;
}

std::optional<PlayKeyInbox::Waiting> PlayKeyInbox::findKey(const fs::path& folder, const std::optional<std::string>& email) {
  std::optional<std::string> wanted;
  if (email) wanted = unicodeLowercased(DomainText::trimBlanks(*email));
  for (const fs::path& candidate : candidates(folder, true)) {
    auto found = readKey(candidate);
    if (!found) continue;
    if (!wanted || wanted->empty() || unicodeLowercased(*found) == *wanted) return Waiting{candidate.string(), *found};
  }
  return std::nullopt;
}

fs::path PlayKeyInbox::adopt(const fs::path& source, const TWPaths& paths) {
  const fs::path folder = paths.googlePlayKeysDirectory();
  makePrivateFolders(folder);
  (void)::chmod(folder.c_str(), 0700);

  int raw = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (raw < 0) fail(errno, "could not open " + source.string());
  FileDescriptor fd(raw);
  struct stat info {};
  if (::fstat(fd.fd, &info) != 0) fail(errno, "could not read " + source.string());
  if (!S_ISREG(info.st_mode)) fail(EINVAL, "not a regular file: " + source.string());

  const std::string name = source.filename().string();
  const std::string stem = source.stem().string();
  bool renameUnsupported = false, crossDevice = false;
  for (int counter = 1; counter < 100000; ++counter) {
    fs::path destination = folder / (counter == 1 ? name : stem + "-" + DomainText::decimal(counter) + ".json");
    Placed placed = Placed::unsupported;
    if (!crossDevice && !renameUnsupported) placed = renameNoReplace(source, destination);
    if (placed == Placed::unsupported) {
      renameUnsupported = true;
      placed = crossDevice ? Placed::crossDevice : linkThenUnlink(source, destination);
    }
    if (placed == Placed::crossDevice) {
      crossDevice = true;
      placed = copyThenUnlink(fd.fd, source, destination);
    }
    if (placed == Placed::taken) continue;
    if (crossDevice) return destination;  // created 0600
    // The open descriptor follows the moved file, so the mode lands on it and nothing else.
    if (::fchmod(fd.fd, 0600) != 0) fail(errno, "could not protect " + destination.string());
    return destination;
  }
  fail(EEXIST, "no free name for " + name + " in " + folder.string());
}

}  // namespace tw
