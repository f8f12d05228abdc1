#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Platform/Trash.hpp"
#include "TWDomain/Developer/GitText.hpp"
#include "TWDomain/Developer/GitWorkbench.hpp"
#include "TWExecution/UUIDText.hpp"

namespace tw {

namespace {

std::optional<std::string> processEnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<Instant> fileModificationDate(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  auto since = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
  return Instant(std::chrono::duration_cast<Instant::duration>(since));
}

// At most `cap` bytes of a regular file, opened without blocking so a FIFO cannot hang the read.
std::optional<std::string> readRegularFilePrefix(const std::string& path, std::size_t cap) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  bytes.resize(cap);
  std::size_t filled = 0;
  while (filled < cap) {
    ssize_t n = ::read(fd, bytes.data() + filled, cap - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(filled);
  return bytes;
}

bool writeWholeFile(const std::string& path, std::string_view content, std::string& error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  std::size_t written = 0;
  while (written < content.size()) {
    ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      ::close(fd);
      ::unlink(path.c_str());
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return true;
}

}  // namespace

GitWorkbench::Deps GitWorkbench::Deps::live() {
  Deps deps;
  deps.run = [](const std::string& project, const std::vector<std::string>& arguments, double limit,
                std::size_t outputCap) { return runGit(project, arguments, limit, outputCap); };
  deps.fileExists = [](const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
  };
  deps.modificationDate = fileModificationDate;
  deps.trash = [](const std::filesystem::path& item) { Trash::moveToTrash(item); };
  deps.readFile = [](const std::string& path) { return readRegularFilePrefix(path, readFileCap); };
  return deps;
}

std::map<std::string, std::string> GitWorkbench::gitEnvironment() {
  std::map<std::string, std::string> environment{
      {"GIT_TERMINAL_PROMPT", "0"}, {"GIT_ASKPASS", "/bin/true"},   {"SSH_ASKPASS", "/bin/true"},
      // ssh asks the ask-pass program even with a terminal around, so no prompt can hang.
      {"SSH_ASKPASS_REQUIRE", "force"}, {"GIT_EDITOR", "true"}, {"GIT_SEQUENCE_EDITOR", "true"},
      {"GIT_PAGER", "cat"},             {"GIT_OPTIONAL_LOCKS", "0"}, {"LC_ALL", "C"},
  };
  auto path = processEnvironmentValue("PATH");
  std::string pathText = path && !path->empty() ? *path : "/usr/bin:/bin:/usr/sbin:/sbin";
  const auto parts = gittext::splitDroppingEmpty(pathText, ":");
  std::vector<std::string> present(parts.begin(), parts.end());
  for (const char* extra : {"/usr/local/bin", "/opt/homebrew/bin"}) {
    if (std::find(present.begin(), present.end(), extra) == present.end()) pathText += std::string(":") + extra;
  }
  environment["PATH"] = pathText;
  environment["HOME"] = processEnvironmentValue("HOME").value_or("");
  if (auto agent = processEnvironmentValue("SSH_AUTH_SOCK"); agent && !agent->empty()) {
    environment["SSH_AUTH_SOCK"] = *agent;
  }
  return environment;
}

GitStatusReader::Run GitWorkbench::runGit(const std::string& project, const std::vector<std::string>& arguments,
                                          double limit, std::size_t outputCap) {
  std::vector<std::string> full{"-C", project};
  full.insert(full.end(), arguments.begin(), arguments.end());
  return GitStatusReader::execute(GitStatusReader::gitExecutable, full, gitEnvironment(), limit, 2.0, outputCap);
}

GitStatusReader::Run GitWorkbench::runWithPathspecFile(const std::string& project, const std::vector<std::string>& base,
                                                       const std::vector<std::string>& paths, const Deps& deps,
                                                       double limit) {
  const auto file = (std::filesystem::temp_directory_path() / ("tw-git-pathspec-" + newUUIDUppercase())).string();
  std::string content;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) content.push_back('\0');
    content += ":(literal)" + paths[i];
  }
  std::string error;
  if (!writeWholeFile(file, content, error)) return {-1, "", "could not stage pathspec file: " + error};
  auto arguments = base;
  arguments.insert(arguments.end(), {"--pathspec-from-file", file, "--pathspec-file-nul"});
  auto run = deps.run(project, arguments, limit, 0);
  ::unlink(file.c_str());
  return run;
}

}  // namespace tw
