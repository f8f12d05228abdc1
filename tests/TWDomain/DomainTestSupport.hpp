#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/TestFiles.hpp"
#include "tests/support/TestPaths.hpp"

namespace tw::test {

// A fresh folder under /tmp, removed with its content at the end of the test.
class TempDir : public testsupport::TempFolder {
 public:
  TempDir() : TempFolder("tw-domain") {}
};

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
  testsupport::writeText(path, content);
}
inline std::string readFile(const std::filesystem::path& path) { return testsupport::readText(path); }

// Copies a fixture project (tests/fixtures/<folder>/<name>) to `target`.
inline void copyFixtureFrom(const std::string& folder, const std::string& name, const std::filesystem::path& target) {
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy(std::filesystem::path(TW_FIXTURES_DIR) / folder / name, target,
                        std::filesystem::copy_options::recursive);
}

// Copies a fixture project (tests/fixtures/portfolio/<name>) to `target`.
inline void copyFixture(const std::string& name, const std::filesystem::path& target) {
  copyFixtureFrom("portfolio", name, target);
}

// Sets the modification time of a path, in whole seconds since 1970.
inline void setMtime(const std::filesystem::path& path, std::time_t seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Sets (or unsets) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Runs `body` in a forked child that has dropped to an unprivileged uid; returns the child's exit
// status (the body's result: 0 for success). CI runs as root, where permission bits do not bind.
inline int runUnprivileged(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::getuid() == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(90);
    }
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// German numbers and a Berlin time zone for one scope.
class GermanLocaleScope {
 public:
  GermanLocaleScope() {
    if (const char* old = std::setlocale(LC_ALL, nullptr)) oldLocale_ = old;
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (const char* tz = std::getenv("TZ")) oldTZ_ = tz;
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
  }
  ~GermanLocaleScope() {
    std::setlocale(LC_ALL, oldLocale_.c_str());
    if (oldTZ_) ::setenv("TZ", oldTZ_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::string oldLocale_ = "C";
  std::optional<std::string> oldTZ_;
};

}  // namespace tw::test
