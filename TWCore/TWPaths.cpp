#include "TWCore/TWPaths.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "TWCore/Brand.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWError.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

std::string homeDirectory() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

void throwFilesystem(const char* what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// chmod that never follows a link: a planted link must not redirect the change elsewhere.
int chmodNoFollow(const fs::path& folder, mode_t mode) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  int rc = ::fchmod(fd, mode) == 0 ? 0 : errno;
  ::close(fd);
  return rc;
}

// A missing folder is made with exactly 0700, whatever the umask; an existing one is left as it is.
void createPrivateFolder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) {
    (void)chmodNoFollow(folder, 0700);
    return;
  }
  const int error = errno;
  if (error != EEXIST) throwFilesystem("mkdir", folder, error);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) throwFilesystem("mkdir", folder, ENOTDIR);
}

std::string octal(mode_t mode) {
  std::string out;
  for (int shift = 9; shift >= 0; shift -= 3) out += static_cast<char>('0' + ((mode >> shift) & 7));
  return out;
}

}  // namespace

fs::path TWPaths::applicationSupportDirectory() {
  // XDG: a relative value is invalid and ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return fs::path(xdg);
  std::string home = homeDirectory();
  if (home.empty()) {
    throw TWError::ioFailed(TW_L("No home folder is known for this user, so there is no place for the data folder",
                                 "Error at start: neither HOME nor the user database names a home folder"));
  }
  return fs::path(home) / ".local" / "share";
}

TWPaths TWPaths::defaultRoot() { return TWPaths(applicationSupportDirectory() / Brand::appName); }

fs::path TWPaths::legacyToolDirectory() { return applicationSupportDirectory() / LegacyMarker::toolName; }

void TWPaths::ensureDirectories() const {
  if (!root_.parent_path().empty()) fs::create_directories(root_.parent_path());
  createPrivateFolder(root_);
  tightenRoot();

  const fs::path folders[] = {stateDirectory(), jobsDirectory(),        locksDirectory(),
                              cachesDirectory(), uploadsTempDirectory(), runDirectory()};
  for (const auto& folder : folders) createPrivateFolder(folder);

  // Only a folder of ours can be tightened; runDirectoryProblem reports what is left wrong.
  (void)chmodNoFollow(runDirectory(), 0700);
}

void TWPaths::tightenRoot() const {
  // A root reached through a link is still the user's choice of place, so the link is followed;
  // a folder of another user (a shared mount, a root run as someone else) is left alone.
  int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0700) (void)::fchmod(fd, 0700);
  ::close(fd);
}

std::optional<std::string> TWPaths::runDirectoryProblem() const {
  const fs::path run = runDirectory();
  struct stat st;
  if (::lstat(run.c_str(), &st) != 0) {
    return TW_L("The run folder cannot be read: ", "Agent socket folder problem; the system's reason follows") +
           std::string(std::strerror(errno)) + " (" + run.string() + ")";
  }
  if (S_ISLNK(st.st_mode)) {
    return TW_L("The run folder is a symbolic link: ", "Agent socket folder problem; the path follows") +
           run.string();
  }
  if (!S_ISDIR(st.st_mode)) {
    return TW_L("The run folder is not a folder: ", "Agent socket folder problem; the path follows") + run.string();
  }
  if (st.st_uid != ::geteuid()) {
    return TW_L("The run folder belongs to another user: ", "Agent socket folder problem; the path follows") +
           run.string();
  }
  if ((st.st_mode & 07777) != 0700) {
    return TW_L("The run folder is not private (mode ", "Agent socket folder problem; octal mode and path follow") +
           octal(st.st_mode & 07777) + "): " + run.string();
  }
  return std::nullopt;
}

void TWPaths::ensurePrivateDirectory(const fs::path& folder) const {
  fs::create_directories(folder);
  for (const fs::path& target : {keysDirectory(), folder}) {
    std::error_code ec;
    fs::permissions(target, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec) throw fs::filesystem_error("chmod", target, ec);
  }
}

fs::path TWPaths::ascKeysDirectory() const {
  fs::path folder = appStoreConnectKeysDirectory();
  ensurePrivateDirectory(folder);
  return folder;
}

fs::path TWPaths::ensureGooglePlayKeysDirectory() const {
  fs::path folder = googlePlayKeysDirectory();
  ensurePrivateDirectory(folder);
  return folder;
}

}  // namespace tw
