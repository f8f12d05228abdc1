#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/TestFiles.hpp"

namespace tw::testsupport {

// Runs the real git in `folder` and returns its standard output; throws when git fails, so a
// fixture that could not be built stops the test at once.
inline std::string git(const std::filesystem::path& folder, const std::string& arguments) {
  const std::string command = "cd '" + folder.string() + "' && GIT_TERMINAL_PROMPT=0 LC_ALL=C git " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen failed");
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = ::pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("git " + arguments + " failed: " + output);
  }
  return output;
}

// A work tree on branch "main" with a local identity, so commits need no global set-up.
inline void initRepository(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  git(folder, "init -q -b main");
  git(folder, "config user.name Tester");
  git(folder, "config user.email tester@example.com");
  git(folder, "config commit.gpgsign false");
}

inline void commitFile(const std::filesystem::path& repo, const std::string& path, const std::string& content,
                       const std::string& message) {
  writeText(repo / path, content);
  git(repo, "add -- '" + path + "'");
  git(repo, "commit -q -m '" + message + "'");
}

}  // namespace tw::testsupport
