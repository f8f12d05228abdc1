#include "tw/AppLauncher.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace tw {

namespace {

// The spawn set-up of the application: its own session, no inherited terminal or descriptors.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

ssize_t readFully(int fd, void* buffer, std::size_t size) {
  ssize_t got;
  do {
    got = ::read(fd, buffer, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

}  // namespace

std::optional<std::filesystem::path> AppLauncher::applicationExecutable() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  std::filesystem::path folder = self.parent_path();
  for (const auto& candidate : {folder / "tidewell", folder.parent_path() / "Tidewell" / "tidewell"}) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

std::optional<LaunchedApplication> AppLauncher::launch(const std::filesystem::path& executable) {
  // Everything the intermediate child needs is made before the fork; it only spawns, writes the
  // pid and exits.
  SpawnSetup setup;
  std::string path = executable.string();
  std::vector<char*> argv{path.data(), nullptr};
  int channel[2];
  if (::pipe2(channel, O_CLOEXEC) != 0) return std::nullopt;

  pid_t intermediate = ::fork();
  if (intermediate < 0) {
    ::close(channel[0]);
    ::close(channel[1]);
    return std::nullopt;
  }
  if (intermediate == 0) {
    pid_t pid = 0;
    if (::posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes, argv.data(), environ) != 0) pid = -1;
    (void)!::write(channel[1], &pid, sizeof pid);
    ::_exit(0);
  }

  ::close(channel[1]);
  pid_t pid = -1;
  ssize_t got = readFully(channel[0], &pid, sizeof pid);
  ::close(channel[0]);
  // Reaped at once: the application is handed to the system, never left as our child.
  while (::waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (got != static_cast<ssize_t>(sizeof pid) || pid <= 0) return std::nullopt;
  return LaunchedApplication(pid);
}

}  // namespace tw
